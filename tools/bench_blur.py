#!/usr/bin/python3
"""Blur stage benchmarks against their goals.

Runs the blur benchmarks of zintra-bench (which also writes the 24-megapixel
picture's grey plane to a file) and times OpenCV's bilateralFilter on that very
plane, then prints:
  - BlurGaussianHighLuma (radius 8, threshold 15, 8 threads) over OpenCV's
    bilateralFilter (d 17, sigmaColor 30, sigmaSpace 8, 8 threads): goal <= 2;
  - for every driver, its 1-thread time over its 8-thread time: goal >= 5;
  - SupersmartApplyRGB at its default radii, 8 and 1 threads: reported.
Each time is the best of the repetitions. Run with Debian's python3, whose
OpenCV is the yardstick.
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DRIVERS = [
    "BlurGaussianHighLuma", "BlurGaussianHighRGB", "BlurGaussianFastLuma", "BlurGaussianFastRGB",
    "BlurBoxHighLuma", "BlurBoxHighRGB", "BlurBoxFastLuma", "BlurBoxFastRGB",
]
BILATERAL_GOAL = 2.0
SCALING_GOAL = 5.0
THREADS = 8


def run_benchmarks(bench, grey_path, repetitions):
    # Separate runs rather than back-to-back repetitions, so that a burst of
    # other work on the machine spoils one run of a benchmark, not all of them.
    env = dict(os.environ, ZINTRA_BENCH_GREY_PGM=grey_path)
    cmd = [bench, "--benchmark_filter=^BM_(Blur|Supersmart)", "--benchmark_format=json"]
    best = {}
    for _ in range(repetitions):
        out = subprocess.run(cmd, env=env, check=True, stdout=subprocess.PIPE).stdout
        for b in json.loads(out)["benchmarks"]:
            if b.get("run_type", "iteration") != "iteration":
                continue
            # "BM_BlurBoxFastLuma/8/real_time" -> ("BlurBoxFastLuma", 8)
            parts = b["name"].split("/")
            key = (parts[0][3:], int(parts[1]))
            ms = b["real_time"] * {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
            best[key] = min(ms, best.get(key, float("inf")))
    return best


def time_bilateral(grey_path, repetitions):
    import cv2
    cv2.setNumThreads(THREADS)
    grey = cv2.imread(grey_path, cv2.IMREAD_GRAYSCALE)
    if grey is None:
        sys.exit("cannot read the grey plane " + grey_path)
    cv2.bilateralFilter(grey, 17, 30, 8)  # warm-up
    best = float("inf")
    for _ in range(max(3, repetitions)):
        t0 = time.perf_counter()
        cv2.bilateralFilter(grey, 17, 30, 8)
        best = min(best, (time.perf_counter() - t0) * 1e3)
    return best, grey.shape


def verdict(ok):
    return "met" if ok else "NOT MET"


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--bench", default=os.path.join(ROOT, "build/release/bench/benchmarks/zintra-bench"))
    ap.add_argument("--probe", help="unused; accepted for tools/bench.sh")
    ap.add_argument("--repetitions", type=int, default=2)
    args = ap.parse_args()

    print("Blur stages: %d processors, load average %.1f before the run"
          % (os.cpu_count(), os.getloadavg()[0]))
    with tempfile.TemporaryDirectory() as tmp:
        grey_path = os.path.join(tmp, "grey24.pgm")
        ours = run_benchmarks(args.bench, grey_path, args.repetitions)
        cv_ms, shape = time_bilateral(grey_path, args.repetitions)

    print("picture %d x %d; times are the best of %d runs" % (shape[1], shape[0], args.repetitions))
    failed = 0
    gauss = ours[("BlurGaussianHighLuma", THREADS)]
    ratio = gauss / cv_ms
    ok = ratio <= BILATERAL_GOAL
    failed += not ok
    print("\nBlurGaussianHighLuma r8 t15, %d threads: %.0f ms; OpenCV bilateralFilter d17 sc30 ss8, %d threads: "
          "%.0f ms" % (THREADS, gauss, THREADS, cv_ms))
    print("  ratio %.2f (goal <= %.1f): %s" % (ratio, BILATERAL_GOAL, verdict(ok)))

    print("\nScaling, 1 thread over %d threads (goal >= %.0f):" % (THREADS, SCALING_GOAL))
    for d in DRIVERS:
        one, many = ours[(d, 1)], ours[(d, THREADS)]
        ok = one / many >= SCALING_GOAL
        failed += not ok
        print("  %-22s %7.0f ms / %6.0f ms = %5.2f  %s" % (d, one, many, one / many, verdict(ok)))

    one, many = ours[("SupersmartApplyRGB", 1)], ours[("SupersmartApplyRGB", THREADS)]
    print("\nSupersmartApplyRGB (test 5, blur 10, blurring 0.25): %d threads %.0f ms, 1 thread %.0f ms "
          "(x%.2f), reported" % (THREADS, many, one, one / many))
    print("\n%d goal(s) not met" % failed if failed else "\nall goals met")


if __name__ == "__main__":
    main()
