#!/usr/bin/env bash
# Builds the fuzz targets of the preset reader, the settings store and the
# image loader (clang, libFuzzer, AddressSanitizer + UndefinedBehaviorSanitizer)
# into build/fuzz and runs each for as long as asked.
#
#   tools/fuzz.sh [--fixed] [libFuzzer options...] [preset|settings|loader...]
#
# Without options each target runs for 30 seconds; for example
#   tools/fuzz.sh -runs=1000000 settings
#   tools/fuzz.sh -max_total_time=3600 -fork=2 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 loader
# (the last goes on after a finding, and collects every one). Without -fork
# or -jobs every input is read one after another in one process, as OK's
# check reads a batch: what a reader leaves behind meets the next input.
# New inputs that add coverage go to build/fuzz/corpus-TARGET, and the next
# run starts from them and the seeds. --fixed makes a run whose length and
# seed are given (-runs=N -seed=N) go the same way every time, as the test
# command's do: it starts from the seeds alone (new inputs go to
# build/fuzz/fixed-TARGET, emptied first), and mutations follow coverage
# alone, not the values the code compares, some of which are addresses. The
# seeds of the preset and settings targets are in tests/fuzz/corpus; the
# loader's are written by build/fuzz/loader_seeds into build/fuzz/seeds-loader
# before each run. A failing input is written to build/fuzz/artifacts/ and the
# script stops with its report. It ends by naming every input the run wrote
# there (crash-, leak-, timeout-, oom- and slow-unit- files; those of earlier
# runs are left out), and fails when any but a slow one is among them:
# "Fuzz targets ran clean." only when none is. Leaks are looked for, but the
# one of FreeImage's PNG reader (tests/fuzz/leak_suppressions.txt). All a
# target's run prints is kept in build/fuzz/logs-TARGET/run.log.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
# (The writers of the loader's seeds are among the packages of common.sh.)
# The loader's FreeImage links its libraries with the flags pkg-config gives,
# and LibRaw's carry -fopenmp, which clang links against LLVM's OpenMP.
# The leak suppression names a source file, which only a symbolized stack
# holds: llvm-symbolizer (package llvm) gives sanitized runs their symbols.
zintra_install_packages clang libclang-rt-dev libomp-dev llvm

fixed=0
options=()
targets=()
for arg in "$@"; do
  case "$arg" in
    --fixed) fixed=1 ;;
    -*) options+=("$arg") ;;
    *) targets+=("$arg") ;;
  esac
done
[ ${#targets[@]} -gt 0 ] || targets=(preset settings loader)
[ ${#options[@]} -gt 0 ] || options=(-max_total_time=30)

build="$ZINTRA_ROOT/build/fuzz"
CXX=clang++ cmake -S "$ZINTRA_ROOT/tests/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$JOBS"

# Deep allocation stacks and freed-memory quarantine are what make ASan slow
# on this allocation-heavy code; a failing input is rerun for the full
# report. The stacks are kept deep enough for the leak suppressions to see
# FreeImage's PNG reader in them (TESTING.md says why its one leak is left).
ASAN_SYMBOLIZER_PATH="${ASAN_SYMBOLIZER_PATH:-$(command -v llvm-symbolizer)}"
export ASAN_SYMBOLIZER_PATH
export ASAN_OPTIONS="${ASAN_OPTIONS:-malloc_context_size=12:quarantine_size_mb=16:max_malloc_fill_size=0:detect_leaks=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$ZINTRA_ROOT/tests/fuzz/leak_suppressions.txt:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

mkdir -p "$build/artifacts"
# What this run writes is told from what earlier runs wrote by a stamp made
# before it.
stamp="$build/artifacts/.run-started"
touch "$stamp"
failed=""
for target in "${targets[@]}"; do
  seeds=("$ZINTRA_ROOT/tests/fuzz/corpus/$target")
  limits=()
  if [ "$target" = loader ]; then
    seeds=("$build/seeds-loader" "$build/seeds-writers")
    rm -rf "${seeds[0]}"
    # Leaks of the writers that make the seeds (FreeImage's PSD writer loses
    # a few rows) are not the loader's.
    ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0" "$build/loader_seeds" "${seeds[0]}"
    # An input that takes more than 10 seconds, or a gigabyte, fails: the
    # host refuses pictures above a megapixel, which load in well under a
    # second and a hundred megabytes. The options given come after these
    # and take their place.
    limits=(-timeout=10 -rss_limit_mb=1024 -malloc_limit_mb=512 -dict="$ZINTRA_ROOT/tests/fuzz/loader.dict")
  fi
  corpus="$build/corpus-$target"
  if [ "$fixed" = 1 ]; then
    corpus="$build/fixed-$target"
    rm -rf "$corpus"
    limits+=(-use_cmp=0 -use_memmem=0)
  fi
  echo "== fuzz_$target ${options[*]}"
  mkdir -p "$corpus" "$build/logs-$target"
  # -jobs writes one log per job into the current folder; -fork keeps its
  # jobs' logs in a temporary folder it removes, and prints that of a job
  # that failed: what the run prints is kept in run.log.
  if ! (cd "$build/logs-$target" &&
    "$build/fuzz_$target" "${limits[@]}" "${options[@]}" -print_final_stats=1 \
      -artifact_prefix="$build/artifacts/$target-" "$corpus" "${seeds[@]}" 2>&1 | tee run.log); then
    failed="fuzz_$target"
    break
  fi
done

mapfile -t written < <(find "$build/artifacts" -maxdepth 1 -type f -newer "$stamp" \
  \( -name '*-crash-*' -o -name '*-leak-*' -o -name '*-timeout-*' -o -name '*-oom-*' -o -name '*-slow-unit-*' \) |
  sort)
failing=0
if [ ${#written[@]} -gt 0 ]; then
  echo "Inputs this run wrote into $build/artifacts:"
  for path in "${written[@]}"; do
    echo "  ${path##*/}"
    [[ "${path##*/}" == *-slow-unit-* ]] || failing=$((failing + 1))
  done
fi
if [ "$failing" -gt 0 ]; then
  echo "Fuzz targets found $failing failing inputs (listed above)." >&2
  exit 1
fi
if [ -n "$failed" ]; then
  echo "$failed failed without writing a failing input." >&2
  exit 1
fi
echo "Fuzz targets ran clean (leaks looked for, but FreeImage's PNG reader's one)."
