#!/usr/bin/env bash
# Builds the Release build and runs the benchmarks: the Google Benchmark
# program on a 24-megapixel picture made from the sample image, then every
# comparison script (tools/bench_*.py, run with Debian's python3 and its
# OpenCV, installed here when missing). Extra arguments go to zintra-bench.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
zintra_install_packages python3-opencv gmic
zintra_build "$ZINTRA_ROOT/build/release" -DCMAKE_BUILD_TYPE=Release -DZINTRA_BUILD_TESTS=OFF
BENCH="$ZINTRA_ROOT/build/release/bench/benchmarks/zintra-bench"
"$BENCH" "$@"
for script in "$ZINTRA_ROOT"/tools/bench_*.py; do
  [ -e "$script" ] || continue
  echo "== $(basename "$script")"
  /usr/bin/python3 "$script" --bench "$BENCH" --probe "$ZINTRA_ROOT/build/release/bench/probe/zintra-probe"
done
