#!/usr/bin/env bash
# Regenerates the screenshots in docs/screenshots/: builds the program and runs it end to end on
# a virtual X display with openbox against the simulators (the end-to-end tests, the demo among
# them), writing there instead of the build folder.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build"
export CORVANTI_SCREENSHOTS="$root/docs/screenshots"
ctest --test-dir "$root/build" --output-on-failure -R '^GuiWidgetsEndToEnd\.'
echo "screenshots written to $CORVANTI_SCREENSHOTS"
