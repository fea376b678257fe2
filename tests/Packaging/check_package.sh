#!/usr/bin/env bash
# The installed layout and the client's Debian package, from a finished build:
#   cmake --install into a scratch prefix keeps the resource-folder rule;
#   CPack makes corvanti_<version>_amd64.deb with its dependencies, which dpkg installs into a
#   scratch root (as root; otherwise it is unpacked there); lintian finds no error in it.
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

# Removing the package keeps its system-wide logs and data; purging removes them, and nothing else.
check_purge() {   # <root> <command taking "remove" or "purge">
  local root="$1" folder
  shift
  for folder in var/log/corvanti var/lib/corvanti var/log/other; do
    mkdir -p "$root/$folder"
    : >"$root/$folder/file"
  done
  "$@" remove
  [ -f "$root/var/log/corvanti/file" ] && [ -f "$root/var/lib/corvanti/file" ] || fail "removing took the logs or data"
  "$@" purge
  [ ! -e "$root/var/log/corvanti" ] && [ ! -e "$root/var/lib/corvanti" ] || fail "purging left the logs or data"
  [ -f "$root/var/log/other/file" ] || fail "purging took another program's logs"
}

cmake --install "$build" --prefix "$work/prefix" >/dev/null
check_layout "$work/prefix" "$work/prefix" "$work/prefix"

(cd "$build" && cpack -G DEB -B "$work/out" >/dev/null)
deb="$work/out/corvanti_${version}_amd64.deb"
[ -f "$deb" ] || fail "no $deb"
[ "$(dpkg-deb -f "$deb" Package)" = corvanti ] || fail "wrong package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "wrong version"
# Debian's own checks of a package: an error among them fails (warnings are shown).
command -v lintian >/dev/null || fail "lintian is missing: scripts/setup.sh installs it"
lintian --fail-on error "$deb" >"$work/lintian.txt" 2>&1 || { cat "$work/lintian.txt" >&2; fail "lintian reports errors"; }
sed 's/^/lintian: /' "$work/lintian.txt"
depends="$(dpkg-deb -f "$deb" Depends)"
for needed in pkexec zip libqt6widgets6 libc6; do
  [[ "$depends" == *"$needed"* ]] || fail "Depends lacks $needed: $depends"
done

# Every library the package depends on is named in its copyright file with its licence.
check_copyright() {   # <copyright file>
  local text dependency words
  text="$(tr -s ' \n' '  ' <"$1")"
  for dependency in $(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//'); do
    case "$dependency" in
      pkexec|zip) continue ;;   # programs it runs
      libqt6*) words="Qt 6 (LGPL-3)" ;;
      libssl*) words="OpenSSL 3 (Apache-2.0)" ;;
      libboost*) words="Boost (BSL-1.0)" ;;
      libjsoncpp*) words="JsonCpp (MIT)" ;;
      zlib1g) words="zlib (Zlib)" ;;
      libspdlog*) words="spdlog (MIT)" ;;
      libfmt*) words="fmt (MIT)" ;;
      libsystemd*) words="libsystemd (LGPL-2.1+)" ;;
      libc6) words="GNU C library (LGPL-2.1+)" ;;
      libgcc-s*|libstdc++*) words="GCC Runtime Library Exception" ;;
      *) fail "the package depends on $dependency, unknown here: name it with its licence in the copyright file and here" ;;
    esac
    [[ "$text" == *"$words"* ]] || fail "the copyright file lacks '$words' (for $dependency)"
  done
}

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
check_copyright "$root/usr/share/doc/corvanti/copyright"
if [ "$(id -u)" -eq 0 ]; then
  # The scratch root has no shell to run the maintainer scripts in, so they run outside it.
  remove_package() { dpkg --root="$root" --force-script-chrootless "--$1" corvanti >/dev/null; }
  check_purge "$root" remove_package
else
  dpkg-deb -e "$deb" "$work/control"
  run_postrm() { DPKG_ROOT="$root" sh "$work/control/postrm" "$1"; }
  check_purge "$root" run_postrm
fi
echo "check_package: $deb is good"
