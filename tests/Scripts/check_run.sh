#!/usr/bin/env bash
# scripts/run.sh on a machine without a display: it says what it does before the setup, which is
# quiet and slow; the setup runs before the display is checked, so that the xvfb-run the message
# names is there. A copy of run.sh runs beside a setup that only notes that it ran, on the same
# standard error too.
set -euo pipefail
source_root="$1"
work="$(mktemp -d "${TMPDIR:-/tmp}/corvanti-run-XXXXXX")"
trap 'rm -rf "$work"' EXIT
fail() { echo "check_run: $*" >&2; exit 1; }

mkdir "$work/scripts"
cp "$source_root/scripts/run.sh" "$work/scripts/run.sh"
printf '#!/bin/sh\necho setup >>"%s/ran"\necho "stub setup ran" >&2\n' "$work" >"$work/scripts/setup.sh"
printf '#!/bin/sh\necho build >>"%s/ran"\nexit 1\n' "$work" >"$work/scripts/build.sh"
chmod +x "$work/scripts/setup.sh" "$work/scripts/build.sh"

status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM bash "$work/scripts/run.sh" 2>"$work/said" || status=$?
[ "$status" -ne 0 ] || fail "run.sh went on without a display"
grep -q "xvfb-run -a scripts/run.sh" "$work/said" || fail "no word of xvfb-run: $(cat "$work/said")"
first="$(head -n 1 "$work/said")"
case "$first" in
  "run.sh: setting up"*) ;;
  *) fail "the first line is not what run.sh is doing: '$first'" ;;
esac
[ "$(sed -n 2p "$work/said")" = "stub setup ran" ] || fail "the setup did not run right after the first line: $(cat "$work/said")"
[ "$(cat "$work/ran" 2>/dev/null)" = setup ] || fail "ran before the display check: '$(cat "$work/ran" 2>/dev/null)' (the setup alone expected)"
echo "check_run: run.sh says what it does, then the setup runs before the display check"
