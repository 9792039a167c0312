#!/usr/bin/env bash
# The real program from the command line, on a virtual display (run inside
# xvfb-run by the test command): CASE ZINTRA PROBE SCREENSHOT-TOOL OUT-FOLDER.
# Each case starts the program as a user or a photo manager would, drives it
# with xdotool where it opens a window, and checks its files and exit status.
set -uo pipefail
case_name="$1" zintra="$2" probe="$3" screenshot="$4" out="$5"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
sample="$(dirname "$zintra")/sample.jpg"
fail() { echo "FAILED: $*"; exit 1; }

# Starts the program in the background and waits for its window.
start() {
  "$zintra" "$@" >"$work/out.txt" 2>&1 &
  app=$!
  window="$(timeout 60 xdotool search --sync --name '^Zintra$' | head -n 1)"
  [ -n "$window" ] || fail "no window"
  xdotool mousemove --window "$window" 300 300
}
# Waits for the program's end; the exit status in $status.
finish() {
  status=0
  timeout 120 tail --pid="$app" -f /dev/null
  wait "$app" || status=$?
}

case "$case_name" in
help)
  "$zintra" --help >"$work/out.txt" 2>&1
  status=$?
  [ "$status" -eq 0 ] || fail "--help exited $status"
  grep -q "Usage" "$work/out.txt" || fail "no usage text: $(cat "$work/out.txt")"
  grep -q "image files" "$work/out.txt" || fail "the parameter is not described"
  ;;
no-display)
  # A start-up that fails is reported and ends with a non-zero status, never
  # with a crash.
  env -u DISPLAY -u WAYLAND_DISPLAY "$zintra" "$sample" >"$work/out.txt" 2>&1
  status=$?
  [ "$status" -eq 1 ] || fail "a start-up without a display exited $status: $(cat "$work/out.txt")"
  grep -q "DISPLAY" "$work/out.txt" || fail "no message: $(cat "$work/out.txt")"
  ;;
bad-option)
  "$zintra" --no-such-option >"$work/out.txt" 2>&1
  status=$?
  [ "$status" -eq 2 ] || fail "a refused command line exited $status"
  ;;
ok-renders-once)
  # "--" admits a file whose name starts with "-"; the same file named twice
  # is rendered once, exactly as the final render of the probe does it.
  cp "$sample" "$work/-x.jpg"
  cp "$sample" "$work/expected.jpg"
  "$probe" RenderFile "$sample" "$work/expected.jpg" >/dev/null || fail "probe"
  cd "$work"
  start -- -x.jpg ./-x.jpg
  sleep 2
  "$screenshot" "$out/zintra-ok.png" || true
  xdotool key --clearmodifiers alt+o
  finish
  [ "$status" -eq 0 ] || fail "OK exited $status: $(cat "$work/out.txt")"
  cmp -s "$work/-x.jpg" "$work/expected.jpg" || fail "the file is not the one render of the sample"
  ;;
exit-key | cancel-key)
  cp "$sample" "$work/a.jpg"
  start "$work/a.jpg"
  sleep 2
  if [ "$case_name" = exit-key ]; then xdotool key --clearmodifiers ctrl+q; else xdotool key --clearmodifiers alt+c; fi
  finish
  [ "$status" -eq 0 ] || fail "exited $status"
  cmp -s "$work/a.jpg" "$sample" || fail "the file changed"
  ;;
*)
  fail "unknown case $case_name"
  ;;
esac
echo "passed: $case_name"
