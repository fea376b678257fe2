#!/usr/bin/env bash
# Sets up the machine, builds the application (with its administrator helper; its resources are
# put in place when the build is configured) and starts it; the tests and benchmarks are left to
# scripts/test.sh. When nothing answers at the local service's address ("gui_host":"gui_port" of
# the global settings), it plays the demo account with the simulators of tests/sim instead
# (scripts/demo.sh).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
python=/usr/bin/python3

# The setup first: it installs xvfb-run, which the message below names. It is quiet and takes a
# while, so the user learns first what is going on.
echo "run.sh: setting up the machine (packages), then building and starting the application; this takes a while" >&2
"$root/scripts/setup.sh"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != "offscreen" ]; then
  echo "run.sh: no display (DISPLAY and WAYLAND_DISPLAY are unset); start it on a virtual one: xvfb-run -a scripts/run.sh" >&2
  exit 1
fi
"$root/scripts/build.sh" --target corvanti --target corvanti-admin "$root/build"
app="$root/build/bin/corvanti"

# The local service's address, read as the global settings read it: the domain's file in
# CORVANTI_PREFERENCES_DIR (else /etc/corvanti), else "GlobalSettingsDefaults" of Info.json.
read -r host port < <("$python" - "$root/build/share/corvanti/Info.json" <<'PY'
import json, os, sys
info = json.load(open(sys.argv[1]))
folder = os.environ.get("CORVANTI_PREFERENCES_DIR") or "/etc/corvanti"
try:
    stored = json.load(open(os.path.join(folder, info["GlobalSettingsDomain"] + ".json")))
    stored = stored if isinstance(stored, dict) else {}
except (OSError, ValueError):
    stored = {}
fallback = info.get("GlobalSettingsDefaults", {})
def get(key, default):
    if key in stored:
        return stored[key] if isinstance(stored[key], str) else default
    return fallback[key] if isinstance(fallback.get(key), str) else default
print(get("gui_host", "127.0.0.1"), get("gui_port", "11235"))
PY
)

if "$python" -c 'import socket, sys; socket.create_connection((sys.argv[1], int(sys.argv[2])), 2).close()' \
     "$host" "$port" 2>/dev/null; then
  exec "$app" "$@"
fi

# No local service: the demo account, played by the simulators.
exec "$root/scripts/demo.sh" "$app" "$@"
