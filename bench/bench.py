#!/usr/bin/env python3
"""Times guideprint against tr -d '\\r' and cat on one processor, and measures its peak memory.

Then times guideprint-pdf on the guides of the folder repeated to about 20 MB (--pdf-mb), with
its CPU time, peak memory and PDF size; where the CUPS text filter texttopdf is installed, also
the pipelines it replaces (guideprint, iconv to UTF-8, then texttopdf at 17 characters per
inch, with the generic PDF printer's PPD and without one), in the same run, for comparison.

Makes two inputs of the same size: a deterministic generated guide that looks like real ones,
and the real guides of a folder (--guides; by default the project's own sample guides) repeated.
On each it runs guideprint, guideprintASC, tr -d '\\r' and cat in turns, every one pinned to
the same processor (taskset, where present), and prints for each the median CPU time
(user + system) and wall time, and both as ratios to tr. Then it runs guideprint on three inputs
(a small guide, a large guide, and one line of the large size without any LF) and prints the
peak resident memory of each run.

    bench/bench.py [--build DIR] [--guides DIR] [--size-mb N] [--memory-mb N] [--pdf-mb N]
                   [--runs N] [--cpu N] [--quick]

The large files live in a temporary folder that is removed at the end. --quick uses small
inputs and one run, to show that the benchmark works (CI runs it so).
"""

import argparse
import glob
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

WORDS = (
    "the a of to and in is it that for on with as by this be are from or at an which disk "
    "drive floppy signal motor program guide node page printer screen window file directory "
    "option menu amiga system memory chip version author please note before after connect "
    "switch cable pin ready index select press button text"
).split()


def sentence(rng):
    words = [rng.choice(WORDS) for _ in range(rng.randint(5, 14))]
    roll = rng.random()
    if roll < 0.08:
        at = rng.randrange(len(words))
        words[at] = "@{b}" + words[at] + "@{ub}"
    elif roll < 0.14:
        at = rng.randrange(len(words))
        words[at] = "@{i}" + words[at] + "@{ui}"
    elif roll < 0.17:
        at = rng.randrange(len(words))
        words[at] = "@{fg highlight}" + words[at] + "@{fg text}"
    elif roll < 0.19:
        words.append("user%d@example.com" % rng.randrange(100))
    elif roll < 0.20:
        words.append("\\@ and \\\\")
    return " ".join(words)


def node(rng, number, line_end):
    lines = ['@node n%d "Node %d: %s"' % (number, number, rng.choice(WORDS).title())]
    lines.append("@toc Main")
    lines.append("@next n%d" % (number + 1))
    bold_node = rng.random() < 0.05
    if bold_node:
        lines.append("@{b}")
    for _ in range(rng.randint(2, 12)):
        for _ in range(rng.randint(1, 8)):
            lines.append(sentence(rng))
        if rng.random() < 0.3:
            label = rng.choice(WORDS).title()
            lines.append('   @{" %s " link n%d 0}  %s' % (label, rng.randrange(1000), sentence(rng)))
        lines.append("")
    if rng.random() < 0.02:
        lines.append(" ".join(sentence(rng) for _ in range(40)))  # a very long line
    if bold_node:
        lines.append("@{ub}")
    lines.append("@endnode")
    lines.append("")
    return line_end.join(lines) + line_end


def make_guide(path, size, seed=1994):
    """Writes a guide of about `size` bytes: a few MB of generated nodes, repeated."""
    rng = random.Random(seed)
    parts = ['@database "benchmark.guide"\n@author "guideprint bench"\n@remark -*-\n'
             '@remark generated\n@remark -*-\n']
    length, number = len(parts[0]), 0
    while length < min(size, 4 << 20):
        number += 1
        text = node(rng, number, "\r\n" if number % 4 == 0 else "\n")
        parts.append(text)
        length += len(text)
    chunk = "".join(parts).encode("latin-1")
    with open(path, "wb") as out:
        written = 0
        while written < size:
            out.write(chunk)
            written += len(chunk)
    return os.path.getsize(path)


def make_repeated(path, sources, size):
    """Writes the guides `sources` one after the other, over and over, to about `size` bytes."""
    chunk = b"".join(open(source, "rb").read() for source in sources)
    with open(path, "wb") as out:
        for _ in range(max(1, size // len(chunk))):
            out.write(chunk)
    return os.path.getsize(path)


def make_single_line(path, size):
    piece = b"x" * (1 << 20)
    with open(path, "wb") as out:
        for _ in range(size // len(piece)):
            out.write(piece)


def pinned(command, cpu):
    """The command bound to processor `cpu` where taskset is present: the figure that counts for
    a filter is its work on one processor."""
    taskset = shutil.which("taskset")
    return [taskset, "-c", str(cpu)] + command if taskset else command


def run(command, input_path):
    """Runs `command` on the file, output to /dev/null; returns the wall time and the CPU time
    (user and system) of the run."""
    with open(input_path, "rb") as source, open(os.devnull, "wb") as sink:
        start = time.perf_counter()
        child = subprocess.Popen(command, stdin=source, stdout=sink)
        _, status, usage = os.wait4(child.pid, 0)
        elapsed = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    if code not in (0, 1):
        sys.exit("%s failed with status %d" % (" ".join(command), code))
    return elapsed, usage.ru_utime + usage.ru_stime


def peak_memory(program, input_path):
    """The peak resident memory (KiB) of one run of `program` on the file. GNU time measures
    it: the child it starts is forked from time itself, not from this large Python process,
    whose size would otherwise count as the child's peak."""
    with open(input_path, "rb") as source, open(os.devnull, "wb") as sink:
        report = subprocess.run(["/usr/bin/time", "-f", "%M", program], stdin=source,
                                stdout=sink, stderr=subprocess.PIPE, check=False)
    return int(report.stderr.split()[-1])


TEXTTOPDF = "/usr/lib/cups/filter/texttopdf"
TEXTTOPDF_PPD = "/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd"


def time_pdf(build, folder, sources, size_mb, runs, cpu):
    """Times guideprint-pdf on the guides `sources` repeated to `size_mb`, and where the CUPS
    filter texttopdf is installed the pipelines it replaces (and guideprint-pdf -P, the
    printer's pages against its reading layout): guideprint's document turned into
    UTF-8 and set by texttopdf, with the generic PDF printer's PPD and without one (then Letter
    paper only; texttopdf without CHARSET stops at the first byte that is not UTF-8). Prints
    each command, its median CPU time on one processor, its ratio to guideprint-pdf's, and the
    PDF's size and sheets; then guideprint-pdf's peak memory."""
    program = os.path.abspath(os.path.join(build, "guideprint-pdf"))
    if not os.access(program, os.X_OK):
        print("guideprint-pdf not timed: not built (libharu missing)")
        return
    guide = os.path.join(folder, "pdf.guide")
    make_repeated(guide, sources, size_mb << 20)
    output = os.path.join(folder, "out.pdf")
    filter_program = os.path.abspath(os.path.join(build, "guideprint"))
    setting = "cpi=17 lpi=6 page-top=0 page-bottom=0 page-left=18 page-right=18"
    commands = [("guideprint-pdf", "%s -p letter -o %s %s" % (program, output, guide)),
                ("guideprint-pdf -P", "%s -P -p letter -o %s %s" % (program, output, guide))]
    if os.access(TEXTTOPDF, os.X_OK) and os.path.exists(TEXTTOPDF_PPD):
        commands.append(("texttopdf, UTF-8 and PPD",
                         "%s < %s | iconv -f ISO-8859-1 -t UTF-8 | CHARSET=utf-8 PPD=%s %s 1 bench "
                         "guide 1 'PageSize=Letter %s' > %s 2>/dev/null" % (
                             filter_program, guide, TEXTTOPDF_PPD, TEXTTOPDF, setting, output)))
        commands.append(("texttopdf, UTF-8, no PPD",
                         "%s < %s | iconv -f ISO-8859-1 -t UTF-8 | CHARSET=utf-8 %s 1 bench guide "
                         "1 '%s' > %s 2>/dev/null" % (
                             filter_program, guide, TEXTTOPDF, setting, output)))
    else:
        print("the texttopdf pipelines not timed: cups-filters is not installed")
    cpus = {name: [] for name, _ in commands}
    sizes = {}
    for _ in range(runs):
        for name, command in commands:
            with open(os.devnull, "rb") as source:
                child = subprocess.Popen(pinned(["sh", "-c", command], cpu), stdin=source)
                _, status, usage = os.wait4(child.pid, 0)
            if os.waitstatus_to_exitcode(status) != 0:
                sys.exit("%s failed" % name)
            cpus[name].append(usage.ru_utime + usage.ru_stime)
            sizes[name] = os.path.getsize(output)
    peak = subprocess.run(["/usr/bin/time", "-f", "%M", program, "-o", output, guide],
                          stderr=subprocess.PIPE, check=False).stderr.split()[-1]
    print("PDF of %d guides repeated: %.1f MB, median of %d runs each" % (
        len(sources), os.path.getsize(guide) / 1e6, runs))
    ours = statistics.median(cpus["guideprint-pdf"])
    print("  %-26s %8s %8s %10s" % ("command", "CPU s", "CPU/ours", "PDF MB"))
    for name, _ in commands:
        cpu_time = statistics.median(cpus[name])
        print("  %-26s %8.2f %8.2f %10.1f" % (name, cpu_time, cpu_time / ours, sizes[name] / 1e6))
    print("  guideprint-pdf peak resident memory: %d KiB" % int(peak))
    print("  the commands (GUIDE is the repeated guide, OUT the PDF):")
    for name, command in commands:
        print("    %s: %s" % (name, command.replace(guide, "GUIDE").replace(output, "OUT")))
    os.remove(guide)
    os.remove(output)


def time_commands(label, guide, commands, runs):
    """Runs the commands on `guide` in turns and prints the table of their medians."""
    size = os.path.getsize(guide)
    walls = {name: [] for name, _ in commands}
    cpus = {name: [] for name, _ in commands}
    for _ in range(runs):
        for name, command in commands:  # in turns, so that drift hits all alike
            wall, cpu = run(command, guide)
            walls[name].append(wall)
            cpus[name].append(cpu)
    wall = {name: statistics.median(values) for name, values in walls.items()}
    cpu = {name: statistics.median(values) for name, values in cpus.items()}
    tr = "tr -d '\\r'"
    print("%s: %.1f MB, median of %d runs each" % (label, size / 1e6, runs))
    print("  %-15s %8s %8s %8s %9s" % ("command", "CPU s", "CPU/tr", "wall s", "wall/tr"))
    for name, _ in commands:
        print("  %-15s %8.3f %8.2f %8.3f %9.2f" % (
            name, cpu[name], cpu[name] / cpu[tr], wall[name], wall[name] / wall[tr]))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    own_guides = os.path.normpath(os.path.join(here, "..", "examples"))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build", help="folder holding guideprint")
    parser.add_argument("--guides", default=own_guides,
                        help="folder of real guides (*.guide) to repeat for the second input")
    parser.add_argument("--size-mb", type=int, default=200, help="size of the timed inputs")
    parser.add_argument("--memory-mb", type=int, default=1024, help="size of the large inputs")
    parser.add_argument("--pdf-mb", type=int, default=20, help="size of the guide made a PDF")
    parser.add_argument("--runs", type=int, default=7, help="runs of each command")
    parser.add_argument("--cpu", type=int, default=0, help="the processor to run on")
    parser.add_argument("--quick", action="store_true", help="small inputs, one run")
    args = parser.parse_args()
    if args.quick:
        args.size_mb, args.memory_mb, args.pdf_mb, args.runs = 4, 8, 1, 1

    program = os.path.abspath(os.path.join(args.build, "guideprint"))
    plain = os.path.abspath(os.path.join(args.build, "guideprintASC"))
    if not os.access("/usr/bin/time", os.X_OK):
        sys.exit("no /usr/bin/time: install GNU time (Debian package time)")
    for path in (program, plain):
        if not os.access(path, os.X_OK):
            sys.exit("no %s: build first (cmake -B build && cmake --build build)" % path)
    real_guides = sorted(glob.glob(os.path.join(args.guides, "*.guide")))
    if not real_guides:
        sys.exit("no *.guide in %s" % args.guides)

    folder = tempfile.mkdtemp(prefix="guideprint-bench-")
    try:
        commands = [
            ("guideprint", pinned([program], args.cpu)),
            ("guideprintASC", pinned([plain], args.cpu)),
            ("tr -d '\\r'", pinned(["tr", "-d", "\r"], args.cpu)),
            ("cat", pinned(["cat"], args.cpu)),
        ]
        print("%s on processor %d" % ("pinned" if shutil.which("taskset") else "not pinned (no taskset)",
                                     args.cpu))
        generated = os.path.join(folder, "generated.guide")
        make_guide(generated, args.size_mb << 20)
        time_commands("generated guide", generated, commands, args.runs)
        repeated = os.path.join(folder, "real.guide")
        make_repeated(repeated, real_guides, args.size_mb << 20)
        time_commands("%d guides of %s, repeated" % (len(real_guides), args.guides), repeated,
                      commands, args.runs)
        os.remove(generated)
        os.remove(repeated)

        small = os.path.join(folder, "small.guide")
        make_guide(small, 1 << 20)
        large = os.path.join(folder, "large.guide")
        make_guide(large, args.memory_mb << 20)
        line = os.path.join(folder, "line.guide")
        make_single_line(line, args.memory_mb << 20)
        print("peak resident memory of one run (KiB):")
        for label, path in (("1 MB guide", small), ("%d MB guide" % args.memory_mb, large),
                            ("%d MB, no LF" % args.memory_mb, line)):
            peaks = [peak_memory(executable, path) for executable in (program, plain)]
            print("  %-16s guideprint %6d   guideprintASC %6d" % (label, peaks[0], peaks[1]))
        time_pdf(args.build, folder, real_guides, args.pdf_mb, min(args.runs, 3), args.cpu)
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
