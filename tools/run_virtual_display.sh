#!/usr/bin/env bash
# Run by tools/run.sh inside xvfb-run: BUILD COPY SCREENSHOT. Opens the
# application on COPY, waits until the window and its preview stand still,
# saves the screen to SCREENSHOT, presses OK and waits for the render and the
# program's end.
set -euo pipefail
build="$1" copy="$2" shot="$3"
# The toolkit's warnings go to a log beside the build.
"$build/app/main/zintra" "$copy" 2>"$build/sample-run.log" &
app=$!
trap 'kill "$app" 2>/dev/null || true' EXIT

# The frame itself (the toolkit also makes a small hidden window of that name).
window="$(timeout 60 xdotool search --sync --onlyvisible --name '^Zintra$' | head -n 1)"
# The preview renders in the background: the picture is taken once two
# screens a second apart are the same.
previous="$shot.previous.png"
rm -f "$previous"
for _ in $(seq 1 120); do
  sleep 1
  "$build/tools/screenshot/zintra-screenshot" "$shot"
  if [ -f "$previous" ] && cmp -s "$shot" "$previous"; then break; fi
  cp "$shot" "$previous"
done
rm -f "$previous"

# OK through its mnemonic, with the keyboard focus given to the window (a
# virtual display has no window manager to give it) and the pointer over it.
xdotool mousemove --window "$window" 200 200
for _ in $(seq 1 100); do
  xdotool windowfocus "$window" 2>/dev/null || true
  [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ] && break
  sleep 0.1
done
xdotool key --clearmodifiers alt+o
# The render takes seconds; a program still running long after is ended and
# the run fails, rather than waiting for ever.
deadline=$((SECONDS + 600))
while kill -0 "$app" 2>/dev/null; do
  if [ "$SECONDS" -ge "$deadline" ]; then
    echo "zintra had not ended 600 s after OK was pressed; its messages are in $build/sample-run.log" >&2
    exit 1
  fi
  sleep 0.2
done
status=0
wait "$app" || status=$?
trap - EXIT
if [ "$status" -ne 0 ]; then
  echo "zintra ended with status $status; its messages are in $build/sample-run.log" >&2
  exit "$status"
fi
