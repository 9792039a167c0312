#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the Release
# build in full, then the unit tests under AddressSanitizer + UndefinedBehavior
# Sanitizer, the tests that start threads (ctest label "threads") under
# ThreadSanitizer, then each fuzz target for a fixed number of inputs. Builds
# and test runs use every processor there is; the sanitizer builds leave out
# the benchmarks, and the ThreadSanitizer build builds only the test programs.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
zintra_install_packages

# run_ctest DIR [ctest options...]; the words of $LAUNCH (if any) start ctest.
run_ctest() {
  local dir="$1"; shift
  (cd "$dir" && ${LAUNCH:-} ctest --output-on-failure --no-tests=error -j "$JOBS" --timeout 900 "$@")
}

echo "== Release"
# The run command and the benchmarks build this folder without the tests;
# the cache would keep that.
zintra_build "$ZINTRA_ROOT/build/release" -DCMAKE_BUILD_TYPE=Release -DZINTRA_BUILD_TESTS=ON
run_ctest "$ZINTRA_ROOT/build/release"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
zintra_build "$ZINTRA_ROOT/build/asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZINTRA_SANITIZE=address -DZINTRA_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_ctest "$ZINTRA_ROOT/build/asan"

echo "== ThreadSanitizer"
zintra_build "$ZINTRA_ROOT/build/tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZINTRA_SANITIZE=thread -DZINTRA_BUILD_BENCH=OFF \
  -- zintra_tests
# TSan's shadow memory does not fit every address-space layout; run without
# address randomisation.
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 LAUNCH="setarch $(uname -m) -R" \
  run_ctest "$ZINTRA_ROOT/build/tsan" -L threads
# Runs of fixed length and seed, which go the same way every time: about half
# a minute each for the preset reader and the settings store, and a minute or
# two for the image loader, on a machine of two processors.
echo "== Fuzz targets (preset reader, settings store, image loader)"
bash "$ZINTRA_ROOT/tools/fuzz.sh" --fixed -seed=1 -runs=5000 preset settings
bash "$ZINTRA_ROOT/tools/fuzz.sh" --fixed -seed=1 -runs=20000 loader
echo "All test runs passed."
