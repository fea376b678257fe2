#!/usr/bin/env bash
# The installed layout and the client's Debian package, from a finished build:
#   cmake --install into a scratch prefix keeps the resource-folder rule;
#   CPack makes corvanti_<version>_amd64.deb with its dependencies, which dpkg installs into a
#   scratch root (as root; otherwise it is unpacked there).
set -euo pipefail
build="$1"
version="$2"
work="$(mktemp -d "${TMPDIR:-/tmp}/corvanti-package-XXXXXX")"
trap 'rm -rf "$work"' EXIT
fail() { echo "check_package: $*" >&2; exit 1; }

check_layout() {   # <prefix>
  local prefix="$1"
  for program in corvanti corvanti-admin; do
    [ -x "$prefix/bin/$program" ] || fail "$prefix/bin/$program missing"
  done
  # <folder of the executable>/../share/corvanti/
  local resources; resources="$(dirname "$prefix/bin/corvanti")/../share/corvanti"
  for file in Info.json Corvanti.defaults.json en.lproj/Localizable.json en.lproj/MainMenu.json; do
    [ -f "$resources/$file" ] || fail "$resources/$file missing"
  done
  grep -q "<annotate key=\"org.freedesktop.policykit.exec.path\">$3/bin/corvanti-admin</annotate>" \
    "$prefix/share/polkit-1/actions/com.norwyn.corvanti.admin.policy" || fail "polkit action does not name $3/bin/corvanti-admin"
}

cmake --install "$build" --prefix "$work/prefix" >/dev/null
check_layout "$work/prefix" "$work/prefix" "$work/prefix"

(cd "$build" && cpack -G DEB -B "$work/out" >/dev/null)
deb="$work/out/corvanti_${version}_amd64.deb"
[ -f "$deb" ] || fail "no $deb"
[ "$(dpkg-deb -f "$deb" Package)" = corvanti ] || fail "wrong package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "wrong version"
depends="$(dpkg-deb -f "$deb" Depends)"
for needed in pkexec zip libqt6widgets6 libc6; do
  [[ "$depends" == *"$needed"* ]] || fail "Depends lacks $needed: $depends"
done

root="$work/root"
if [ "$(id -u)" -eq 0 ]; then
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
  : >"$root/var/lib/dpkg/status"
  # The scratch root holds none of the libraries the package depends on.
  dpkg --root="$root" --force-depends -i "$deb" >/dev/null
  dpkg-query --root="$root" -W -f '${Status} ${Version}' corvanti | grep -qx "install ok installed $version" \
    || fail "not installed in the scratch root"
  # The installed helper runs and refuses to do anything without a subcommand.
  status=0
  out="$("$root/usr/bin/corvanti-admin" 2>&1)" || status=$?
  [ "$status" -eq 125 ] && [[ "$out" == "corvanti-admin: authorised"* ]] || fail "helper: $status $out"
else
  dpkg-deb -x "$deb" "$root"
fi
check_layout "$root/usr" "$root/usr" /usr
echo "check_package: $deb is good"
