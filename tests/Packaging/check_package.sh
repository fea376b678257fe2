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
  check_desktop_files "$prefix"
  grep -q "<annotate key=\"org.freedesktop.policykit.exec.path\">$3/bin/corvanti-admin</annotate>" \
    "$prefix/share/polkit-1/actions/com.norwyn.corvanti.admin.policy" || fail "polkit action does not name $3/bin/corvanti-admin"
}

check_desktop_files() {   # <prefix>
  local share="$1/share" id=com.norwyn.corvanti
  desktop-file-validate "$share/applications/$id.desktop" || fail "launcher $id.desktop is not valid"
  grep -qx "Icon=$id" "$share/applications/$id.desktop" || fail "launcher names another icon"
  [ -f "$share/icons/hicolor/scalable/apps/$id.svg" ] || fail "no scalable icon"
  local size
  for size in 48 256; do
    file "$share/icons/hicolor/${size}x${size}/apps/$id.png" | grep -q "PNG image data, $size x $size" \
      || fail "no ${size}px icon"
  done
  appstreamcli validate --no-net "$share/metainfo/$id.metainfo.xml" >/dev/null || fail "metainfo is not valid"
  grep -q "<release version=\"$version\"" "$share/metainfo/$id.metainfo.xml" || fail "metainfo names another version"
  grep -q "^Copyright: " "$share/doc/corvanti/copyright" || fail "no copyright file"
  # The product version of the information dictionary is the package's.
  local info_version
  info_version="$(python3 -c 'import json,sys; i=json.load(open(sys.argv[1])); print(i["CFBundleShortVersionString"] + "." + i["CFBundleVersion"])' "$share/corvanti/Info.json")"
  [ "$info_version" = "$version" ] || fail "Info.json says $info_version, the package $version"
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
