#!/usr/bin/env bash
# with_display.sh WIDTHxHEIGHT COMMAND [ARGS...]: runs COMMAND on a virtual
# display (Xvfb) of its own, WIDTH x HEIGHT at 24 bits, and ends the server
# after it. The server picks a free display number itself (-displayfd), so
# any number of these run at once beside other X servers, whatever their
# lock files say; COMMAND's exit status is returned.
set -u
size="$1"
shift
dir="$(mktemp -d)"
xvfb=""
cleanup() {
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
  fi
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 143' TERM INT

Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$dir/display" 2>"$dir/log" &
xvfb=$!
# The number is written once the server takes connections.
for _ in $(seq 1 600); do
  grep -q . "$dir/display" 2>/dev/null && break
  if ! kill -0 "$xvfb" 2>/dev/null; then
    echo "FAILED: the virtual display did not start: $(cat "$dir/log")"
    exit 1
  fi
  sleep 0.1
done
number="$(head -n 1 "$dir/display")"
if [ -z "$number" ]; then
  echo "FAILED: the virtual display gave no number within 60 s: $(cat "$dir/log")"
  exit 1
fi
DISPLAY=":$number" "$@"
