#!/usr/bin/python3
"""Brush-chain painting kinds and Resize against their goals.

Runs the BM_Paint* and BM_Resize benchmarks of zintra-bench (which also writes
its 24-megapixel picture to a file) and times OpenCV's resize on that very
picture, then prints:
  - Gouache and Bristle, High and Fast, brush 3 and 10: the 1-thread time over
    the 8-thread time (goal >= 5);
  - Resize bilinear and bicubic, doubling and halving the picture, 8 threads,
    over cv2.resize with INTER_LINEAR and INTER_CUBIC, 8 threads (goal <= 2).
Each time is the best of the runs. Run with Debian's python3 (its
python3-opencv): /usr/bin/python3.
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import time

try:
    import cv2
except ImportError:
    sys.exit("bench_paint_brush.py needs Debian's python3-opencv: run it with /usr/bin/python3")

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
KINDS = ["PaintGouacheHigh", "PaintGouacheFast", "PaintBristleHigh", "PaintBristleFast"]
BRUSHES = [3, 10]
SAMPLERS = [(100, "bilinear", cv2.INTER_LINEAR, "INTER_LINEAR"), (101, "bicubic", cv2.INTER_CUBIC, "INTER_CUBIC")]
SCALES = [(200, "doubling", 2.0), (50, "halving", 0.5)]
THREADS = 8
SCALING_GOAL = 5.0
RESIZE_GOAL = 2.0


def run_ours(bench, ppm, runs, pattern):
    # Separate runs rather than back-to-back repetitions, so that a burst of
    # other work on the machine spoils one run of a benchmark, not all of them.
    env = dict(os.environ, ZINTRA_BENCH_RGB_PPM=ppm)
    best = {}
    for _ in range(runs):
        out = subprocess.run([bench, "--benchmark_filter=" + pattern, "--benchmark_format=json"],
                             env=env, check=True, stdout=subprocess.PIPE).stdout
        for b in json.loads(out)["benchmarks"]:
            if b.get("run_type", "iteration") != "iteration":
                continue
            # "BM_Resize/100/200/8/real_time" -> ("Resize", 100, 200, 8)
            parts = b["name"].replace("/real_time", "").split("/")
            key = (parts[0][3:],) + tuple(int(p) for p in parts[1:])
            ms = b["real_time"] * {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
            best[key] = min(ms, best.get(key, float("inf")))
    return best


def time_cv(fn, runs):
    fn()  # warm-up
    best = float("inf")
    for _ in range(max(3, runs)):
        t = time.perf_counter()
        fn()
        best = min(best, (time.perf_counter() - t) * 1e3)
    return best


def verdict(ok):
    return "met" if ok else "NOT MET"


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--bench", default=os.path.join(ROOT, "build/release/bench/benchmarks/zintra-bench"))
    ap.add_argument("--probe", help="unused; accepted for tools/bench.sh")
    ap.add_argument("--runs", type=int, default=2)
    ap.add_argument("--resize-only", action="store_true", help="skip the painting kinds (minutes per run)")
    args = ap.parse_args()

    print("Brush chain and Resize: %d processors, load average %.1f before the run"
          % (os.cpu_count(), os.getloadavg()[0]))
    pattern = "^BM_Resize/" if args.resize_only else "^BM_(Paint(Gouache|Bristle)(High|Fast)|Resize)/"
    with tempfile.TemporaryDirectory() as tmp:
        ppm = os.path.join(tmp, "rgb24.ppm")
        ours = run_ours(args.bench, ppm, args.runs, pattern)
        picture = cv2.imread(ppm, cv2.IMREAD_COLOR)
    if picture is None:
        sys.exit("zintra-bench did not write its picture")
    height, width = picture.shape[:2]
    cv2.setNumThreads(THREADS)
    print("picture %d x %d; times are the best of %d runs (OpenCV %s)" % (width, height, args.runs, cv2.__version__))

    failed = 0
    if not args.resize_only:
        print("\nPainting kinds, 1 thread over %d threads (goal >= %.0f):" % (THREADS, SCALING_GOAL))
        for kind in KINDS:
            for brush in BRUSHES:
                one, many = ours[(kind, brush, 1)], ours[(kind, brush, THREADS)]
                ok = one / many >= SCALING_GOAL
                failed += not ok
                print("  %-18s brush %2d %8.0f ms / %7.0f ms = %5.2f  %s"
                      % (kind, brush, one, many, one / many, verdict(ok)))

    print("\nResize, %d threads, over cv2.resize, %d threads (goal <= %.0f):" % (THREADS, THREADS, RESIZE_GOAL))
    for code, name, interpolation, cv_name in SAMPLERS:
        for percent, scale_name, factor in SCALES:
            size = (int(width * factor), int(height * factor))
            cv_ms = time_cv(lambda: cv2.resize(picture, size, interpolation=interpolation), 2 * args.runs)
            one, many = ours[("Resize", code, percent, 1)], ours[("Resize", code, percent, THREADS)]
            ok = many / cv_ms <= RESIZE_GOAL
            failed += not ok
            print("  %-8s %-8s ours %7.1f ms (1 thread %7.1f ms), %-12s %7.1f ms: ratio %5.2f  %s"
                  % (name, scale_name, many, one, cv_name, cv_ms, many / cv_ms, verdict(ok)))
    print("\n%d goal(s) not met" % failed if failed else "\nall goals met")


if __name__ == "__main__":
    main()
