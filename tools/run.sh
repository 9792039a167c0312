#!/usr/bin/env bash
# Installs what is missing, builds the Release build and runs the main job on
# the bundled sample image: the final render of one file (load, prepare pass,
# 1024-pixel tiles, mix with the original, save) with the default settings,
# on a copy of the sample beside the build.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
zintra_install_packages
zintra_build "$ZINTRA_ROOT/build/release" -DCMAKE_BUILD_TYPE=Release -DZINTRA_BUILD_TESTS=OFF
out="$ZINTRA_ROOT/build/release/sample-result.jpg"
"$ZINTRA_ROOT/build/release/bench/probe/zintra-probe" RenderFile "$ZINTRA_ROOT/data/sample.jpg" "$out"
echo "Result: $out"
