#!/usr/bin/env bash
# The real program from the command line, on a virtual display of its own
# (the test command runs this under tests/support/with_display.sh):
# CASE ZINTRA PROBE SCREENSHOT-TOOL ARTEFACTS (the folder for screenshots).
# Each case starts the program as a user or a photo manager would, drives it
# with xdotool where it opens a window, and checks its files and exit status.
#
# Nothing waits a fixed time: every step waits for a state it can see (the
# window shown, the keyboard focus in it, the screen at rest, the program
# gone), polling up to a generous deadline; past it the program started here
# is killed by its process id and the case fails, saying what it waited for.
set -uo pipefail
case_name="$1" zintra="$2" probe="$3" screenshot="$4" artefacts="$5"
# Seconds for the window to come up and take the focus, and for the program
# to end once told to (a render of the sample under a sanitizer on a busy
# machine included).
show_deadline=60 end_deadline=180
work="$(mktemp -d)"
app=""
cleanup() {
  [ -n "$app" ] && kill -KILL "$app" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
sample="$(dirname "$zintra")/sample.jpg"
said() { cat "$work/out.txt" 2>/dev/null; }
fail() {
  echo "FAILED: $*"
  exit 1
}

# wait_for SECONDS WHAT COMMAND...: polls COMMAND until it succeeds; fails
# naming WHAT after SECONDS, or at once when the program ends meanwhile.
wait_for() {
  local seconds="$1" what="$2"
  shift 2
  local end=$((SECONDS + seconds))
  until "$@"; do
    kill -0 "$app" 2>/dev/null || fail "the program ended while waiting for $what: $(said)"
    [ "$SECONDS" -lt "$end" ] || fail "waited $seconds s for $what"
    sleep 0.1
  done
}
window_shown() {
  window="$(xdotool search --onlyvisible --name '^Zintra$' 2>/dev/null | head -n 1)"
  [ -n "$window" ]
}
# A virtual display has no window manager: the focus is given directly, and
# the pointer put over the window as well.
window_focused() {
  xdotool windowfocus "$window" 2>/dev/null
  [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ]
}
# The screen the same as a second before: the preview has been drawn. The
# last screenshot is left in $work/now.png.
screen_at_rest() {
  [ -f "$work/now.png" ] && mv "$work/now.png" "$work/before.png"
  "$screenshot" "$work/now.png" >/dev/null 2>&1 || return 1
  [ -f "$work/before.png" ] && cmp -s "$work/now.png" "$work/before.png" && return 0
  sleep 1
  return 1
}

# Starts the program in the background and waits until its window is shown
# and has the keyboard focus.
start() {
  "$zintra" "$@" >"$work/out.txt" 2>&1 &
  app=$!
  wait_for "$show_deadline" "the window to be shown" window_shown
  xdotool mousemove --window "$window" 300 300
  wait_for "$show_deadline" "the keyboard focus in the window" window_focused
}
# finish WHAT [COMMAND...]: waits for the program's end after WHAT, running
# COMMAND (if any) at each look; the exit status in $status. Past the
# deadline the program is killed and the case fails.
finish() {
  local what="$1"
  shift
  local end=$((SECONDS + end_deadline))
  while kill -0 "$app" 2>/dev/null; do
    if [ "$SECONDS" -ge "$end" ]; then
      kill -KILL "$app" 2>/dev/null
      wait "$app" 2>/dev/null
      app=""
      fail "the program did not end within $end_deadline s after $what: $(said)"
    fi
    [ $# -eq 0 ] || "$@"
    sleep 0.1
  done
  status=0
  wait "$app" || status=$?
  app=""
}
# run_bounded COMMAND...: a run in the foreground, killed after the deadline;
# the exit status in $status.
run_bounded() {
  status=0
  timeout -s KILL "$end_deadline" "$@" >"$work/out.txt" 2>&1 || status=$?
  [ "$status" -ne 137 ] || fail "$* did not end within $end_deadline s: $(said)"
}

case "$case_name" in
help)
  run_bounded "$zintra" --help
  [ "$status" -eq 0 ] || fail "--help exited $status"
  grep -q "Usage" "$work/out.txt" || fail "no usage text: $(said)"
  grep -q "image files" "$work/out.txt" || fail "the parameter is not described"
  ;;
help-no-display)
  # The usage needs no display: it is answered before the toolkit starts.
  run_bounded env -u DISPLAY -u WAYLAND_DISPLAY "$zintra" --help
  [ "$status" -eq 0 ] || fail "--help without a display exited $status: $(said)"
  grep -q "Usage: zintra" "$work/out.txt" || fail "no usage text: $(said)"
  grep -q "image files" "$work/out.txt" || fail "the parameter is not described: $(said)"
  ! grep -q "GTK" "$work/out.txt" || fail "the toolkit was started: $(said)"
  ;;
bad-option-no-display)
  run_bounded env -u DISPLAY -u WAYLAND_DISPLAY "$zintra" --no-such-option
  [ "$status" -eq 2 ] || fail "a refused command line without a display exited $status: $(said)"
  grep -q "no-such-option" "$work/out.txt" || fail "the refusal does not name the option: $(said)"
  grep -q "Usage: zintra" "$work/out.txt" || fail "no usage text: $(said)"
  ;;
no-display)
  # A start-up that fails is reported and ends with a non-zero status, never
  # with a crash.
  run_bounded env -u DISPLAY -u WAYLAND_DISPLAY "$zintra" "$sample"
  [ "$status" -eq 1 ] || fail "a start-up without a display exited $status: $(said)"
  grep -q "DISPLAY" "$work/out.txt" || fail "no message: $(said)"
  ;;
bad-option)
  run_bounded "$zintra" --no-such-option
  [ "$status" -eq 2 ] || fail "a refused command line exited $status"
  ;;
not-utf8)
  # A name the toolkit cannot take as text is refused, naming the argument,
  # before anything opens; the file is left as it was. Started by a photo
  # manager, no terminal shows the text: a box says it too.
  cp "$sample" "$work/a.jpg"
  cp "$sample" "$work/caf"$'\xe9'".jpg"
  "$zintra" "$work/a.jpg" "$work/caf"$'\xe9'".jpg" >"$work/out.txt" 2>&1 &
  app=$!
  box_shown() {
    window="$(xdotool search --all --onlyvisible --pid "$app" --name '^Error$' 2>/dev/null | head -n 1)"
    [ -n "$window" ]
  }
  # The box answered again while it stays: a key pressed as it came or went
  # may be lost. xdotool is killed should the box go while it waits on it.
  answer_box() {
    box_shown || return 0
    timeout -s KILL 10 xdotool windowactivate --sync "$window" key --clearmodifiers Return >/dev/null 2>&1
    sleep 1
  }
  wait_for "$show_deadline" "a box saying why the command line was refused" box_shown
  wait_for "$show_deadline" "the keyboard focus in the box" window_focused
  wait_for "$end_deadline" "the box drawn (the screen at rest)" screen_at_rest
  mkdir -p "$artefacts" && cp "$work/now.png" "$artefacts/not-utf8-box.png"
  ! window_shown || fail "the main window opened beside the box"
  xdotool key --clearmodifiers Return
  finish "Return (OK) in the box" answer_box
  [ "$status" -eq 2 ] || fail "a name that is not UTF-8 exited $status: $(said)"
  grep -q 'argument 2 (".*caf\\xE9.jpg") cannot be opened' "$work/out.txt" || fail "no message: $(said)"
  cmp -s "$work/a.jpg" "$sample" || fail "a file changed"
  ;;
not-utf8-no-display)
  # Without a display the terminal alone says it, at once.
  cp "$sample" "$work/caf"$'\xe9'".jpg"
  run_bounded env -u DISPLAY -u WAYLAND_DISPLAY "$zintra" "$work/caf"$'\xe9'".jpg"
  [ "$status" -eq 2 ] || fail "a name that is not UTF-8 without a display exited $status: $(said)"
  grep -q 'argument 1 (".*caf\\xE9.jpg") cannot be opened' "$work/out.txt" || fail "no message: $(said)"
  ;;
ok-renders-once)
  # "--" admits a file whose name starts with "-"; the same file named twice
  # is rendered once, exactly as the final render of the probe does it.
  cp "$sample" "$work/-x.jpg"
  cp "$sample" "$work/expected.jpg"
  "$probe" RenderFile "$sample" "$work/expected.jpg" >/dev/null || fail "probe"
  cd "$work"
  start -- -x.jpg ./-x.jpg
  # The screenshot, for a person to look at, once the preview is drawn.
  wait_for "$end_deadline" "the preview to be drawn (the screen at rest)" screen_at_rest
  mkdir -p "$artefacts" && cp "$work/now.png" "$artefacts/zintra-ok.png"
  xdotool key --clearmodifiers alt+o
  finish "Alt+O (OK) with the window focused"
  [ "$status" -eq 0 ] || fail "OK exited $status: $(said)"
  cmp -s "$work/-x.jpg" "$work/expected.jpg" || fail "the file is not the one render of the sample"
  ;;
exit-key | cancel-key)
  cp "$sample" "$work/a.jpg"
  start "$work/a.jpg"
  if [ "$case_name" = exit-key ]; then
    key=ctrl+q what="Ctrl+Q (File > Exit)"
  else
    key=alt+c what="Alt+C (Cancel)"
  fi
  xdotool key --clearmodifiers "$key"
  finish "$what with the window focused"
  [ "$status" -eq 0 ] || fail "exited $status: $(said)"
  cmp -s "$work/a.jpg" "$sample" || fail "the file changed"
  # Every control got the room GTK needs for it.
  if grep -q "Negative content width" "$work/out.txt"; then
    fail "GTK could not fit a control: $(grep -m 1 "Negative content width" "$work/out.txt")"
  fi
  ;;
same-place)
  # Two starts, each left at rest: the window and its bottom row (Reset,
  # Cancel, OK, read off the screen) stand at the same place both times.
  cp "$sample" "$work/a.jpg"
  for run in 1 2; do
    start "$work/a.jpg"
    wait_for "$end_deadline" "the preview to be drawn (the screen at rest)" screen_at_rest
    read -r x y width height < <(xwininfo -id "$window" |
      awk -F: '/Absolute upper-left X/ {x = $2} /Absolute upper-left Y/ {y = $2}
               /Width/ {w = $2} /Height/ {h = $2} END {print x + 0, y + 0, w + 0, h + 0}')
    echo "$x $y $width $height" >"$work/place$run.txt"
    # The bottom row and the lower edge of the effect pages above it.
    "$screenshot" "$work/bottom$run.png" "$x" "$((y + height - 90))" "$width" 90 || fail "no screenshot"
    xdotool key --clearmodifiers ctrl+q
    finish "Ctrl+Q (File > Exit) with the window focused"
    [ "$status" -eq 0 ] || fail "exited $status: $(said)"
    rm -f "$work/now.png" "$work/before.png"
  done
  cmp -s "$work/place1.txt" "$work/place2.txt" ||
    fail "the window stood at $(cat "$work/place1.txt"), then at $(cat "$work/place2.txt") (x y width height)"
  if ! cmp -s "$work/bottom1.png" "$work/bottom2.png"; then
    mkdir -p "$artefacts" && cp "$work/bottom1.png" "$artefacts/same-place-1.png" &&
      cp "$work/bottom2.png" "$artefacts/same-place-2.png"
    fail "the bottom row moved between two starts (same-place-1.png and -2.png among the artefacts)"
  fi
  ;;
restore-on-screen)
  # With more presets than the list shows, a double click on the title bar
  # of the maximized window gives back a window the screen holds whole (the
  # window manager once put it from the screen's centre on, half off it).
  mkdir -p "$XDG_DATA_HOME/Quorvel/Zintra/Presets"
  for name in Alpha Beta Gamma Delta Epsilon; do
    printf 'Plugin Name: Zintra\r\nVersion Number: 3.0\r\n' >"$XDG_DATA_HOME/Quorvel/Zintra/Presets/$name.txt"
    cp "$sample" "$XDG_DATA_HOME/Quorvel/Zintra/Presets/$name.png"
  done
  cp "$sample" "$work/a.jpg"
  start "$work/a.jpg"
  wait_for "$end_deadline" "the preview to be drawn (the screen at rest)" screen_at_rest
  place() {
    xwininfo -id "$window" | awk -F: '/Absolute upper-left X/ {x = $2} /Absolute upper-left Y/ {y = $2}
      /Width/ {w = $2} /Height/ {h = $2} END {print x + 0, y + 0, w + 0, h + 0}'
  }
  read -r screen_width screen_height < <(xdotool getdisplaygeometry)
  read -r x y width height < <(place)
  [ "$width" -ge "$screen_width" ] || fail "the window started at $width x $height, not maximized"
  xdotool mousemove --sync "$((screen_width / 2))" "$((y > 8 ? y - 8 : 4))" click --repeat 2 --delay 80 1
  restored() {
    read -r x y width height < <(place)
    [ "$width" -lt "$screen_width" ]
  }
  wait_for "$show_deadline" "the window to be un-maximized by a double click on its title bar" restored
  wait_for "$end_deadline" "the window at rest" screen_at_rest
  read -r x y width height < <(place)
  mkdir -p "$artefacts" && cp "$work/now.png" "$artefacts/restore-on-screen.png"
  if [ "$x" -lt 0 ] || [ "$y" -lt 0 ] || [ "$((x + width))" -gt "$screen_width" ] ||
    [ "$((y + height))" -gt "$screen_height" ]; then
    fail "the un-maximized window stands at $x,$y ($width x $height) off the $screen_width x $screen_height screen"
  fi
  xdotool key --clearmodifiers ctrl+q
  finish "Ctrl+Q (File > Exit) with the window focused"
  [ "$status" -eq 0 ] || fail "exited $status: $(said)"
  ;;
readme-run)
  # The README's run on a machine without a display: the window with its
  # preview saved as a screenshot, OK pressed, the copy rendered.
  cp "$sample" "$work/a.jpg"
  build="$(cd "$(dirname "$zintra")/../.." && pwd)"
  bash "$(dirname "$0")/../../../tools/run_virtual_display.sh" "$build" "$work/a.jpg" "$work/window.png" \
    >"$work/run.txt" 2>&1 || fail "the run ended with status $?: $(cat "$work/run.txt")"
  [ -s "$work/window.png" ] || fail "no screenshot of the window"
  mkdir -p "$artefacts" && cp "$work/window.png" "$artefacts/readme-run-window.png"
  cmp -s "$sample" "$work/a.jpg" && fail "the copy was not rendered"
  ;;
*)
  fail "unknown case $case_name"
  ;;
esac
echo "passed: $case_name"
