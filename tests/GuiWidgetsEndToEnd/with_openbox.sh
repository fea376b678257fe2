#!/bin/sh
# Runs a command on the X display of $DISPLAY with openbox managing the windows, as on a desktop:
# openbox first, the command once openbox manages the screen, and openbox ends with the command.
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
tries=0
until xdotool get_num_desktops >/dev/null 2>&1; do
  tries=$((tries + 1))
  if [ "$tries" -gt 300 ] || ! kill -0 "$wm" 2>/dev/null; then
    echo "with_openbox.sh: openbox did not start" >&2
    kill "$wm" 2>/dev/null
    exit 1
  fi
  sleep 0.1
done
status=0
"$@" || status=$?
kill "$wm"
wait "$wm"
exit "$status"
