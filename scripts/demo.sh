#!/usr/bin/env bash
# Plays the demo account: starts the local-service and web-service simulators of tests/sim with
# tests/sim/demo_account.json on free loopback ports, runs the program given (with "--no-setup"
# and the further arguments) against them through a private global-settings folder, and stops
# them when it exits. scripts/run.sh uses it when no local service answers.
#   scripts/demo.sh PROGRAM [ARGUMENTS...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
python=/usr/bin/python3
sim="$root/tests/sim"
account="$sim/demo_account.json"
app="${1:?usage: demo.sh PROGRAM [ARGUMENTS...]}"
shift

work="$(mktemp -d "${TMPDIR:-/tmp}/corvanti-simulators-XXXXXX")"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The first line of a simulator's output, once it is there: "" when it ended or did not write
# it within 30 s.
first_line() {
  local out="$1" pid="$2"
  for _ in $(seq 300); do
    if [ -s "$out" ]; then
      head -n 1 "$out"
      return
    fi
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
}

# The web service issues node certificates from an authority of the demo's own, which the
# program trusts through "ca_file".
"$python" "$root/tests/support/make_test_pki.py" "$work" >/dev/null
signing_key="corvanti-demo-$$"

"$python" "$sim/local_service.py" --demo "$account" </dev/null >"$work/local.out" 2>"$work/local.err" &
pids+=($!)
"$python" "$sim/webservice.py" --demo "$account" --ca "$work" --signing-key "$signing_key" \
  </dev/null >"$work/web.out" 2>"$work/web.err" &
pids+=($!)
local_port="$(first_line "$work/local.out" "${pids[0]}" | sed -n 's/^{"event": "ready", "port": \([0-9]*\)}$/\1/p')"
web_port="$(first_line "$work/web.out" "${pids[1]}" | sed -n 's/^{"port": \([0-9]*\)}$/\1/p')"
if [ -z "$local_port" ] || [ -z "$web_port" ]; then
  echo "demo.sh: the simulators did not start:" >&2
  cat "$work/local.err" "$work/web.err" >&2
  exit 1
fi

read -r email password < <("$python" -c 'import json, sys; a = json.load(open(sys.argv[1])); print(a["email"], a["password"])' "$account")
mkdir -p "$work/preferences"
"$python" - "$root/resources/Info.json" "$work/preferences" <<PY
import json, os, sys
domain = json.load(open(sys.argv[1]))["GlobalSettingsDomain"]
json.dump({"gui_host": "127.0.0.1", "gui_port": "$local_port", "web_host": "localhost", "web_port": "$web_port",
           "web_signing_key": "$signing_key", "ca_file": "$work/ca.pem"},
          open(os.path.join(sys.argv[2], domain + ".json"), "w"))
PY
# The program's console output (its log lines and the events) goes to a file, so that the line
# with the e-mail and password stays the last one on the terminal; on a failure its end is shown.
console="$work/console.log"
echo "demo.sh: the simulators of tests/sim play a demo account (local service 127.0.0.1:$local_port, web service localhost:$web_port, --no-setup); the program's console output goes to $console; to sign in again after Log Out: $email, password $password"
status=0
CORVANTI_PREFERENCES_DIR="$work/preferences" "$app" --no-setup "$@" >"$console" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  echo "demo.sh: the program ended with status $status; the end of its console output:" >&2
  tail -n 30 "$console" >&2
fi
exit "$status"
