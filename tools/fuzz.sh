#!/usr/bin/env bash
# Builds the fuzz targets of the preset reader and the settings store (clang,
# libFuzzer, AddressSanitizer + UndefinedBehaviorSanitizer) into build/fuzz
# and runs each for as long as asked.
#
#   tools/fuzz.sh [libFuzzer options...] [preset|settings...]
#
# Without options each target runs for 30 seconds; for example
#   tools/fuzz.sh -runs=1000000 settings
#   tools/fuzz.sh -max_total_time=3600 -jobs=3 -workers=3
# New inputs that add coverage go to build/fuzz/corpus-TARGET (the seeds in
# tests/fuzz/corpus/TARGET are only read); a failing input is written to
# build/fuzz/artifacts/ and the script stops with its report.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
zintra_install_packages clang libclang-rt-dev

options=()
targets=()
for arg in "$@"; do
  case "$arg" in
    -*) options+=("$arg") ;;
    *) targets+=("$arg") ;;
  esac
done
[ ${#targets[@]} -gt 0 ] || targets=(preset settings)
[ ${#options[@]} -gt 0 ] || options=(-max_total_time=30)

build="$ZINTRA_ROOT/build/fuzz"
CXX=clang++ cmake -S "$ZINTRA_ROOT/tests/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$JOBS"

# Allocation stacks and freed-memory quarantine are what make ASan slow on
# this allocation-heavy code; a failing input is rerun for the full report.
export ASAN_OPTIONS="${ASAN_OPTIONS:-malloc_context_size=0:quarantine_size_mb=16:max_malloc_fill_size=0:detect_leaks=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

mkdir -p "$build/artifacts"
for target in "${targets[@]}"; do
  echo "== fuzz_$target ${options[*]}"
  mkdir -p "$build/corpus-$target" "$build/logs-$target"
  # -jobs writes one log per job into the current folder.
  (cd "$build/logs-$target" &&
    "$build/fuzz_$target" "${options[@]}" -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
      "$build/corpus-$target" "$ZINTRA_ROOT/tests/fuzz/corpus/$target")
done
echo "Fuzz targets ran clean."
