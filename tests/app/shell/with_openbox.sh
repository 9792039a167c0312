#!/usr/bin/env bash
# Runs a command on the display (a virtual one from xvfb-run) with openbox as
# its window manager, as a user's desktop has one: windows are maximized,
# decorated and given the keyboard by the window manager. The exit status is
# the command's.
set -u
home="$(mktemp -d)"
ready="$home/ready"
# A home of its own: openbox reads and writes its session files there.
HOME="$home" openbox --sm-disable --startup "touch $ready" >"$home/openbox.log" 2>&1 &
wm=$!
for _ in $(seq 600); do
  [ -e "$ready" ] && break
  kill -0 "$wm" 2>/dev/null || break
  sleep 0.1
done
if [ ! -e "$ready" ]; then
  echo "FAILED: openbox did not start: $(cat "$home/openbox.log")"
  kill "$wm" 2>/dev/null
  rm -rf "$home"
  exit 1
fi
"$@"
status=$?
kill "$wm" 2>/dev/null
wait "$wm" 2>/dev/null
rm -rf "$home"
exit "$status"
