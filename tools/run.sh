#!/usr/bin/env bash
# Installs what is missing, builds the Release build and opens the application
# on a copy of the bundled sample image, as a user does it: tune the picture
# in the window, then OK writes the rendered picture back over the copy
# (Cancel leaves it as it was).
#
# On a machine without a display the same run is shown on a virtual one
# (Xvfb): the window with its rendered preview is saved as a screenshot beside
# the build, then OK is pressed and the copy is rendered. The script prints
# where it wrote both. ZINTRA_VIRTUAL_DISPLAY=1 takes that road even where a
# display exists.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
zintra_install_packages
build="$ZINTRA_ROOT/build/release"
zintra_build "$build" -DCMAKE_BUILD_TYPE=Release -DZINTRA_BUILD_TESTS=OFF
copy="$build/sample-run.jpg"
cp "$ZINTRA_ROOT/data/sample.jpg" "$copy"
chmod u+w "$copy"

if [ -n "${DISPLAY:-}" ] && [ -z "${ZINTRA_VIRTUAL_DISPLAY:-}" ]; then
  "$build/app/main/zintra" "$copy"
  echo "Picture: $copy"
  exit 0
fi

shot="$build/sample-run-window.png"
xvfb-run -a -s "-screen 0 1600x1000x24" \
  bash "$ZINTRA_ROOT/tools/run_virtual_display.sh" "$build" "$copy" "$shot"
echo "Screenshot: $shot"
echo "Result: $copy"
