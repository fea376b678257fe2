#!/usr/bin/env bash
# The installed administrator helper and its polkit action, from a finished build installed into a
# scratch prefix: polkit never lets the helper run without an administrator's password, and the
# installed helper takes no scratch places and follows no link put at its fixed places (as root).
set -euo pipefail
build="$1"
work="$(mktemp -d "${TMPDIR:-/tmp}/corvanti-admin-XXXXXX")"
trap 'rm -rf "$work"' EXIT
fail() { echo "check_admin: $*" >&2; exit 1; }

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
policy="$prefix/share/polkit-1/actions/com.norwyn.corvanti.admin.policy"
for key in allow_any allow_inactive allow_active; do
  value="$(sed -n "s|.*<$key>\(.*\)</$key>.*|\1|p" "$policy")"
  case "$value" in
    auth_admin|auth_admin_keep|no) ;;
    *) fail "polkit default $key is '$value'" ;;
  esac
done

if [ "$(id -u)" -ne 0 ]; then
  echo "check_admin: the helper's refusals need root; only the policy was checked"
  exit 0
fi
helper="$prefix/bin/corvanti-admin"
resources="$prefix/share/corvanti"
# The package file that the application carries.
package="$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["Installers"]["daemon"]["name"])' "$resources/Info.json").deb"
secret="$work/secret"
echo 'root:SECRET-HASH:19000:0:99999:7:::' >"$secret"
chmod 600 "$secret"
mkdir -p "$work/root"
refused() {   # <expected words> <helper arguments...>
  local words="$1" status=0 out
  shift
  out="$("$helper" "$@" 2>&1)" || status=$?
  [ "$status" -eq 125 ] || fail "$* was not refused ($status): $out"
  [[ "$out" == *"$words"* ]] || fail "$*: no '$words' in: $out"
  [[ "$out" != *SECRET-HASH* ]] || fail "$*: the secret reached the caller"
}
refused "install-package takes" install-package --root "$work/root" "$resources/$package"
refused "remove-client takes no arguments" remove-client --root "$work/root"
refused "uninstall-service takes no arguments" uninstall-service --root "$work/root"
refused "remove-driver takes no arguments" remove-driver "$work/x/uninstall_dornix2_kext.sh"
# Links put at the fixed places are not followed.
ln -sfn "$secret" "$resources/uninstall_dornix2_kext.sh"
refused "uninstall_dornix2_kext.sh: a symbolic link" remove-driver
ln -sfn "$secret" "$resources/$package"
refused "$package: a symbolic link" install-package "$resources/$package"
refused "not in the application's resource folder" install-package "$work/$package"
echo "check_admin: the helper and its polkit action are good"
