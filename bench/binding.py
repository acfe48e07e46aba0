#!/usr/bin/env python3
"""Times guideprint-pdf -f binding a package of generated guides, and measures its peak memory.

    bench/binding.py [--build DIR] [--sizes 500,2000] [--links 8] [--runs 3] [--cpu N] [--quick]

Makes packages of small guides (about 2 KB each, every one linking to --links others and to a
few files that are not there) four ways: all in one folder or in folders of 50, the links
written in the files' own case or in upper case. Runs guideprint-pdf -f on the first guide of
each, pinned to one processor, and prints the median CPU time (user + system) and the peak
resident memory of each, with the growth of each from the smallest package to the largest as
the exponent of a power law (1: linear). --quick makes one small package of each kind and runs
it once, to show that the benchmark works.
"""

import argparse
import math
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile


def make_package(folder, count, per_folder, upper, links, seed=29):
    """Writes `count` guides into `folder` (in subfolders of `per_folder` when set) and returns
    the path of the first. Each guide links to `links` others, its file names in upper case
    when `upper` says, and to one missing file."""
    rng = random.Random(seed)
    def place(n):
        return ("f%03d" % (n // per_folder), "g%05d.guide" % n) if per_folder else ("", "g%05d.guide" % n)
    for n in range(count):
        sub, name = place(n)
        os.makedirs(os.path.join(folder, sub), exist_ok=True)
        lines = ['@database "Guide %d"' % n, '@node main "Guide %d"' % n]
        for _ in range(links):
            other_sub, other = place(rng.randrange(count))
            target = other.upper() if upper else other
            if per_folder:
                target = "/%s/%s" % (other_sub, target)  # "/" is the parent folder
            lines.append('@{" to %s " link %s/main}' % (other, target))
        lines.append('@{" gone " link gone%d.guide/main}' % n)
        lines.append("@endnode")
        lines.append('@node more "More of %d"' % n)
        lines.extend("Some text of guide %d, line %d, to fill it out a little." % (n, i)
                     for i in range(18))
        lines.append("@endnode")
        with open(os.path.join(folder, sub, name), "w") as out:
            out.write("\n".join(lines) + "\n")
    sub, name = place(0)
    return os.path.join(folder, sub, name)


def run(program, first, cpu):
    """Runs guideprint-pdf -f on `first`; returns its CPU seconds and peak resident KiB."""
    output = os.path.join(os.path.dirname(first), "out.pdf")
    command = ["/usr/bin/time", "-f", "%M", program, "-f", "-o", output, first]
    if shutil.which("taskset"):
        command = ["taskset", "-c", str(cpu)] + command
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                             cwd=os.path.dirname(first))
    _, status, usage = os.wait4(child.pid, 0)
    errors = child.stderr.read().decode("latin-1").split()
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("guideprint-pdf failed: %s" % " ".join(errors))
    os.remove(output)
    return usage.ru_utime + usage.ru_stime, int(errors[-1])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build", help="folder holding guideprint-pdf")
    parser.add_argument("--sizes", default="500,2000", help="guides in each package")
    parser.add_argument("--links", type=int, default=8, help="links from each guide to others")
    parser.add_argument("--runs", type=int, default=3, help="runs of each package")
    parser.add_argument("--cpu", type=int, default=0, help="the processor to run on")
    parser.add_argument("--quick", action="store_true", help="small packages, one run")
    args = parser.parse_args()
    sizes = [int(size) for size in args.sizes.split(",")]
    if args.quick:
        sizes, args.runs = [20, 40], 1
    program = os.path.abspath(os.path.join(args.build, "guideprint-pdf"))
    if not os.access(program, os.X_OK):
        print("guideprint-pdf not timed: not built (libharu missing)")
        return
    if not os.access("/usr/bin/time", os.X_OK):
        sys.exit("no /usr/bin/time: install GNU time (Debian package time)")
    print("guideprint-pdf -f on packages of generated guides, %d links each, median of %d runs"
          % (args.links, args.runs))
    print("  %-32s %7s %9s %12s" % ("package", "guides", "CPU s", "peak KiB"))
    for per_folder in (0, 50):
        for upper in (False, True):
            kind = "%s, %s links" % ("one folder" if not per_folder else "folders of 50",
                                     "upper-case" if upper else "exact-case")
            figures = []
            for count in sizes:
                folder = tempfile.mkdtemp(prefix="guideprint-binding-")
                try:
                    first = make_package(folder, count, per_folder, upper, args.links)
                    results = [run(program, first, args.cpu) for _ in range(args.runs)]
                finally:
                    shutil.rmtree(folder)
                cpu = statistics.median(r[0] for r in results)
                peak = max(r[1] for r in results)
                figures.append((count, cpu, peak))
                print("  %-32s %7d %9.2f %12d" % (kind, count, cpu, peak))
            (small, cpu_small, peak_small), (large, cpu_large, peak_large) = figures[0], figures[-1]
            if cpu_small > 0 and large > small:
                print("  %-32s growth: CPU n^%.2f, memory n^%.2f" % (
                    "", math.log(cpu_large / cpu_small) / math.log(large / small),
                    math.log(peak_large / peak_small) / math.log(large / small)))


if __name__ == "__main__":
    main()
