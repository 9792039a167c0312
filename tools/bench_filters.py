#!/usr/bin/python3
"""Window kernels against OpenCV on the same 24-megapixel grey plane.

Runs zintra-bench (which writes its grey plane to a PGM file first), times
OpenCV's medianBlur, dilate, erode and blur on that very plane with 8 threads,
and prints each speed goal of the window kernels as a ratio with its verdict.
Run with Debian's python3 (its python3-opencv): /usr/bin/python3.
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
    import numpy as np
except ImportError:
    sys.exit("bench_filters.py needs Debian's python3-opencv: run it with /usr/bin/python3")

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

OURS = [
    "BM_MedianFilter/10/1", "BM_MedianFilter/10/8", "BM_MedianFilter/2/8", "BM_MedianFilter/8/8",
    "BM_MedianFilter/32/8", "BM_MedianFilter/64/8", "BM_MaxFilter/10/8", "BM_MinFilter/10/8",
    "BM_BoxMeanFilter/10/8",
]


def run_ours(bench, pgm, repetitions):
    pattern = "^(" + "|".join(name.replace("/", "/") for name in OURS) + ")/real_time$"
    env = dict(os.environ, ZINTRA_BENCH_GREY_PGM=pgm)
    out = subprocess.run([bench, "--benchmark_filter=" + pattern, "--benchmark_format=json",
                          "--benchmark_repetitions=%d" % repetitions],
                         env=env, check=True, stdout=subprocess.PIPE).stdout
    best = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type", "iteration") != "iteration":
            continue
        name = b.get("run_name", b["name"]).replace("/real_time", "")
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
        best[name] = min(best.get(name, float("inf")), b["real_time"] * scale)
    missing = [n for n in OURS if n not in best]
    if missing:
        sys.exit("zintra-bench gave no result for " + ", ".join(missing))
    return best


def time_cv(fn, repetitions):
    fn()
    best = float("inf")
    for _ in range(repetitions):
        t = time.perf_counter()
        fn()
        best = min(best, (time.perf_counter() - t) * 1e3)
    return best


def check_interior(probe, pgm, grey, tmp):
    """Our results equal OpenCV's away from the borders (OpenCV pads, ours clip)."""
    if not probe or not os.path.exists(probe):
        return
    rect = cv2.getStructuringElement(cv2.MORPH_RECT, (21, 21))
    cases = [("MedianFilter", cv2.medianBlur(grey, 21)), ("MaxFilter", cv2.dilate(grey, rect)),
             ("MinFilter", cv2.erode(grey, rect))]
    for op, theirs in cases:
        path = os.path.join(tmp, op + ".png")
        subprocess.run([probe, op, pgm, path, "radius=10"], check=True, stdout=subprocess.DEVNULL)
        ours = cv2.imread(path, cv2.IMREAD_GRAYSCALE)
        same = np.array_equal(ours[10:-10, 10:-10], theirs[10:-10, 10:-10])
        print("  interior of %-12s equals OpenCV's: %s" % (op, "yes" if same else "NO"))


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--bench", default=os.path.join(ROOT, "build/release/bench/benchmarks/zintra-bench"))
    ap.add_argument("--probe", default=os.path.join(ROOT, "build/release/bench/probe/zintra-probe"))
    ap.add_argument("--repetitions", type=int, default=5)
    args = ap.parse_args()

    with tempfile.TemporaryDirectory() as tmp:
        pgm = os.path.join(tmp, "grey24.pgm")
        ours = run_ours(args.bench, pgm, args.repetitions)
        grey = cv2.imread(pgm, cv2.IMREAD_GRAYSCALE)
        if grey is None:
            sys.exit("zintra-bench did not write its grey plane")
        cv2.setNumThreads(8)
        rect = cv2.getStructuringElement(cv2.MORPH_RECT, (21, 21))
        cv = {
            "medianBlur": time_cv(lambda: cv2.medianBlur(grey, 21), args.repetitions),
            "dilate": time_cv(lambda: cv2.dilate(grey, rect), 2 * args.repetitions),
            "erode": time_cv(lambda: cv2.erode(grey, rect), 2 * args.repetitions),
            "blur": time_cv(lambda: cv2.blur(grey, (21, 21)), 2 * args.repetitions),
        }

        print("Window kernels on a %d x %d grey plane (best of %d; OpenCV %s, 8 threads)"
              % (grey.shape[1], grey.shape[0], args.repetitions, cv2.__version__))
        for name in OURS:
            print("  %-24s %9.1f ms" % (name, ours[name]))
        for name, t in cv.items():
            print("  OpenCV %-17s %9.1f ms" % (name, t))

        rows = []
        # (what, ratio, goal text, met)
        r = cv["medianBlur"] / ours["BM_MedianFilter/10/8"]
        rows.append(("MedianFilter r10, 8 threads vs medianBlur 21: speed-up", r, ">= 4", r >= 4))
        for ours_name, cv_name in (("BM_MaxFilter/10/8", "dilate"), ("BM_MinFilter/10/8", "erode"),
                                   ("BM_BoxMeanFilter/10/8", "blur")):
            r = ours[ours_name] / cv[cv_name]
            rows.append(("%s r10, 8 threads vs %s 21x21: time ratio" % (ours_name[3:].split("/")[0], cv_name),
                         r, "<= 3", r <= 3))
        r = ours["BM_MedianFilter/10/1"] / ours["BM_MedianFilter/10/8"]
        rows.append(("MedianFilter r10: 8 threads vs 1 thread: speed-up", r, ">= 5", r >= 5))
        radii = [2, 8, 32, 64]
        for a, b in zip(radii, radii[1:]):
            r = ours["BM_MedianFilter/%d/8" % b] / ours["BM_MedianFilter/%d/8" % a]
            rows.append(("MedianFilter cost r%d / r%d (at most linear)" % (b, a), r, "<= %g" % (b / a), r <= b / a))
        print("Goals:")
        for what, ratio, goal, met in rows:
            print("  %-62s %6.2f  goal %-5s %s" % (what, ratio, goal, "met" if met else "NOT MET"))
        check_interior(args.probe, pgm, grey, tmp)


if __name__ == "__main__":
    main()
