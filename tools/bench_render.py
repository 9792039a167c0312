#!/usr/bin/python3
"""The final render of a 12-megapixel JPEG, file to file, against G'MIC.

Makes a 4000 x 3000 JPEG from the sample image, then times, on copies of
that very file:
  - ours: zintra-probe RenderFile (load, prepare pass, 1024-pixel tiles, mix
    with the original, save) with the default settings;
  - G'MIC's comic filter at its default settings:
    gmic INPUT cartoon 3,150,20,0.25,1.5,8 output OUTPUT
and prints the wall-time ratio (goal: G'MIC's time at least 6 times ours) and
our peak resident memory over the decoded RGBA picture (4000 x 3000 x 4
bytes; goal at most 3). --set NAME=VALUE (repeatable) renders another look
than the defaults, e.g. --set Marker=on; --ours-only leaves G'MIC out. Each time is the best of the runs; the peak memory is
the largest of them. Run with Debian's python3 (its OpenCV makes the picture);
tools/bench.sh installs gmic.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WIDTH, HEIGHT = 4000, 3000
TIME_GOAL = 6.0
MEMORY_GOAL = 3.0


PICTURE_SCRIPT = """
import sys, cv2
root, path, width, height = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
sample = cv2.imread(root + "/data/sample.jpg", cv2.IMREAD_COLOR)
if sample is None:
    sys.exit("cannot read data/sample.jpg")
big = cv2.resize(sample, (width, height), interpolation=cv2.INTER_CUBIC)
if not cv2.imwrite(path, big, [cv2.IMWRITE_JPEG_QUALITY, 92]):
    sys.exit("cannot write " + path)
"""


def make_picture(path):
    # In a process of its own: a child forked from this one starts with this
    # process's resident pages in its peak, so OpenCV and the picture must
    # never be loaded here.
    subprocess.run([sys.executable, "-c", PICTURE_SCRIPT, ROOT, path, str(WIDTH), str(HEIGHT)], check=True)


def run(cmd):
    """Wall time in seconds and peak resident memory in bytes of one run."""
    start = time.monotonic()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.monotonic() - start
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    if status != 0:
        sys.exit("failed: %s\n%s" % (" ".join(cmd), err))
    return wall, usage.ru_maxrss * 1024


def best_of(runs, make_cmd):
    times, peaks = [], []
    for i in range(runs):
        wall, peak = run(make_cmd(i))
        times.append(wall)
        peaks.append(peak)
    return min(times), max(peaks)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--probe", default=os.path.join(ROOT, "build", "release", "bench", "probe",
                                                        "zintra-probe"))
    parser.add_argument("--bench", help="not used (the benchmark program; given by tools/bench.sh)")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--gmic-runs", type=int, default=1)
    parser.add_argument("--set", action="append", default=[], metavar="NAME=VALUE",
                        help="an effect parameter of our render, by its name")
    parser.add_argument("--ours-only", action="store_true", help="time our render alone, without G'MIC")
    args = parser.parse_args()
    gmic = shutil.which("gmic")
    if not gmic and not args.ours_only:
        sys.exit("gmic is not installed (tools/bench.sh installs the Debian package)")

    with tempfile.TemporaryDirectory(prefix="zintra-bench-render-") as tmp:
        source = os.path.join(tmp, "picture.jpg")
        make_picture(source)

        def ours(i):
            return [args.probe, "RenderFile", source, os.path.join(tmp, "ours-%d.jpg" % i)] + args.set

        def theirs(i):
            return [gmic, source, "cartoon", "3,150,20,0.25,1.5,8", "output",
                    os.path.join(tmp, "gmic-%d.jpg" % i)]

        our_time, our_peak = best_of(args.runs, ours)
        if not args.ours_only:
            gmic_time, gmic_peak = best_of(args.gmic_runs, theirs)

    decoded = WIDTH * HEIGHT * 4
    memory = our_peak / decoded
    print("RenderFile %d x %d JPEG%s: %.2f s, peak %.0f MB" % (WIDTH, HEIGHT, "".join(" " + a for a in args.set),
                                                              our_time, our_peak / 2**20))
    if args.ours_only:
        print("peak memory / decoded RGBA (%.0f MB): %.2f (goal <= %.0f) %s" %
              (decoded / 2**20, memory, MEMORY_GOAL, "met" if memory <= MEMORY_GOAL else "NOT met"))
        return
    speed = gmic_time / our_time
    print("gmic cartoon 3,150,20,0.25,1.5,8: %.2f s, peak %.0f MB" % (gmic_time, gmic_peak / 2**20))
    print("wall time, gmic / ours: %.2f (goal >= %.0f) %s" % (speed, TIME_GOAL, "met" if speed >= TIME_GOAL
                                                                       else "NOT met"))
    print("peak memory / decoded RGBA (%.0f MB): %.2f (goal <= %.0f) %s" %
          (decoded / 2**20, memory, MEMORY_GOAL, "met" if memory <= MEMORY_GOAL else "NOT met"))


if __name__ == "__main__":
    main()
