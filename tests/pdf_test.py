#!/usr/bin/env python3
"""guideprint-pdf as a user runs it, its PDF read back with qpdf and poppler-utils.

    tests/pdf_test.py SOURCE_DIR BUILD_DIR

Checks: one sheet per form feed of guideprint's document, the sheet size on both papers chosen
each way, landscape for wide guides with every word inside the margins, the text of each sheet
against the plain document's page, the outline, the links over their labels and where they
go, the page labels, title and author, UTF-8 guides, a guide of 40,000 nodes, the viewer's
reading (macros, titles, layout commands, pens drawn with their contrast, every button and
address a link), every error path
with its status and message, and -o: no partial file (a signal while drawing included),
permissions kept, links followed, devices written directly.
"""

import base64
import bisect
import json
import os
import pty
import resource
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

SOURCE, BUILD = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
PDF = os.path.join(BUILD, "guideprint-pdf")
PLAIN = os.path.join(BUILD, "guideprintASC")
DEMO = os.path.join(SOURCE, "examples", "demo.guide")
LETTER, A4 = (612, 792), (595, 842)
MARGIN = 36  # half an inch

failures = []
for tool in ("qpdf", "pdfinfo", "pdftotext"):
    if not any(os.access(os.path.join(d, tool), os.X_OK) for d in os.environ["PATH"].split(":")):
        print("skipped: %s is missing (Debian packages qpdf, poppler-utils)" % tool)
        sys.exit(77)


def check(what, condition, detail=""):
    if not isinstance(detail, str):
        detail = repr(detail)
    if not condition:
        failures.append(what + (": " + detail if detail else ""))
        print("FAILED: " + what + (": " + str(detail) if detail else ""))


def run(arguments, stdin=None, env=None, cwd=None):
    """Runs guideprint-pdf; returns (status, stdout bytes, stderr text)."""
    # No paper from this machine's own settings unless a check gives one.
    environment = {k: v for k, v in os.environ.items() if k not in ("PAPERSIZE", "PAPERCONF")}
    environment["PAPERCONF"] = "/nonexistent/papersize"
    environment.update(env or {})
    with open(stdin, "rb") if stdin else open(os.devnull, "rb") as source:
        done = subprocess.run([PDF] + arguments, stdin=source, capture_output=True,
                              env=environment, cwd=cwd)
    return done.returncode, done.stdout, done.stderr.decode("latin-1")


def plain_pages(guide):
    """The plain document of a guide, split into its sheets (text before each form feed)."""
    with open(guide, "rb") as source:
        document = subprocess.run([PLAIN], stdin=source, capture_output=True).stdout
    return document.decode("cp1252", "replace").replace("\r\n", "\n").split("\f")[:-1]


def limited(limit, size):
    """What a child runs before the program: the limit `limit` set to `size`."""
    def apply():
        resource.setrlimit(limit, (size, size))
    return apply


def is_pdf(path):
    with open(path, "rb") as made:
        return made.read(5) == b"%PDF-"


def pdf_info(path):
    text = subprocess.run(["pdfinfo", path], capture_output=True, text=True).stdout
    return dict(line.split(":", 1) for line in text.splitlines() if ":" in line)


def sheet_count(path):
    return int(pdf_info(path)["Pages"])


def sheet_sizes(path):
    """Each sheet's width and height in points, rounded, as its media box gives them."""
    document = qpdf_json(path)
    objects = objects_of(document)
    sizes = []
    for page in document["pages"]:
        box = objects[page["object"]]["/MediaBox"]
        sizes.append((round(box[2] - box[0]), round(box[3] - box[1])))
    return sizes


def qpdf_json(path):
    return json.loads(subprocess.run(["qpdf", "--json", path], capture_output=True).stdout)


def objects_of(document):
    """The objects of qpdf's JSON (version 2), by reference ("12 0 R")."""
    found = {}
    for key, value in document["qpdf"][1].items():
        if key.startswith("obj:"):
            found[key[4:]] = value.get("value", value)
    return found


def words_of(path, page):
    """The words of a sheet with their boxes, (text, x_min, y_min, x_max, y_max), y downwards."""
    html = subprocess.run(["pdftotext", "-bbox", "-f", str(page), "-l", str(page), path, "-"],
                          capture_output=True, text=True).stdout
    pattern = r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>'
    return [(w[4], float(w[0]), float(w[1]), float(w[2]), float(w[3]))
            for w in re.findall(pattern, html)]


def sheet_text(path, page):
    return subprocess.run(["pdftotext", "-layout", "-f", str(page), "-l", str(page), path, "-"],
                          capture_output=True, text=True).stdout


def unescape(text):
    return text.replace("&amp;", "&").replace("&lt;", "<").replace("&gt;", ">").replace(
        "&quot;", '"')


def drawn(path, sheet):
    """What a sheet's content stream draws: its type size, its text as (font, text) runs, and
    its rules as (x, y, width, height)."""
    document = qpdf_json(path)
    objects = objects_of(document)
    page = objects[document["pages"][sheet - 1]["object"]]
    fonts = {name: objects[reference]["/BaseFont"]
             for name, reference in page["/Resources"]["/Font"].items()}
    number = page["/Contents"].split()[0]
    content = subprocess.run(["qpdf", "--show-object=" + number, "--filtered-stream-data", path],
                             capture_output=True).stdout.decode("latin-1")
    size = float(re.search(r"([\d.]+) TL", content).group(1))
    runs, font = [], None
    for line in content.splitlines():
        chosen = re.match(r"(/F\d+) [\d.]+ Tf", line)
        if chosen:
            font = fonts[chosen.group(1)]
        shown = re.match(r"\((.*)\) (?:Tj|')", line)
        if shown:
            runs.append((font, shown.group(1)))
        coded = re.match(r"<([0-9a-fA-F]*)> (?:Tj|')", line)  # an embedded font's UTF-16
        if coded:
            runs.append((font, bytes.fromhex(coded.group(1)).decode("utf-16-be")))
    rules = [tuple(float(v) for v in r)  # filled: a button's frame is stroked
             for r in re.findall(r"([\d.]+) ([\d.]+) ([\d.]+) ([\d.]+) re\nf", content)]
    return size, runs, rules


def annotations_of(path):
    """The links of a PDF to its sheets: (sheet, rectangle, destination sheet, border), sheets
    from 1."""
    document = qpdf_json(path)
    objects = objects_of(document)
    page_of = {p["object"]: p["pageposfrom1"] for p in document["pages"]}
    found = []
    for page in document["pages"]:
        for reference in objects[page["object"]].get("/Annots", []):
            annotation = objects[reference]
            if "/Dest" not in annotation:
                continue  # an address's link
            destination = annotation["/Dest"]
            if isinstance(destination, str):
                destination = objects[destination]
            found.append((page["pageposfrom1"], annotation["/Rect"], page_of[destination[0]],
                          annotation.get("/Border")))
    return found


def words_under(path, sheet, rect):
    """The words whose middle lies inside `rect` on `sheet`."""
    height = sheet_sizes(path)[sheet - 1][1]
    return [unescape(w[0]) for w in words_of(path, sheet)
            if rect[0] - 0.5 <= (w[1] + w[3]) / 2 <= rect[2] + 0.5 and
            rect[1] - 0.5 <= height - (w[2] + w[4]) / 2 <= rect[3] + 0.5]


def page_labels_of(path):
    """The label of each sheet, as a reader shows it."""
    def roman(n):
        digits = [(10, "x"), (9, "ix"), (5, "v"), (4, "iv"), (1, "i")]
        text = ""
        for value, letters in digits:
            while n >= value:
                text, n = text + letters, n - value
        return text
    document = qpdf_json(path)
    ranges = document["pagelabels"]
    starts = [r["index"] for r in ranges]
    labels = []
    for sheet in range(len(document["pages"])):
        start = ranges[bisect.bisect_right(starts, sheet) - 1]
        number = start["label"].get("/St", 1) + sheet - start["index"]
        prefix = start["label"].get("/P", "u:")[2:]
        labels.append(prefix + (roman(number) if start["label"].get("/S") == "/r" else str(number)))
    return labels

def write_guide(path, text, encoding="latin-1"):
    with open(path, "wb") as out:
        out.write(text.encode(encoding))
    return path


work = tempfile.mkdtemp(prefix="guideprint-pdf-test-")

# Guides made for the checks: a node of full pages, one of wide lines, one with links.
full = write_guide(os.path.join(work, "full.guide"), '@database "Full"\n@node full "Full pages"\n' +
                   "".join("line %03d %s\n" % (n, "x" * 60) for n in range(130)))
wide = write_guide(os.path.join(work, "wide.guide"), '@node wide "Wide"\n' +
                   "".join("%03d %s end\n" % (n, " ".join(["word"] * 29)) for n in range(100)))
links = write_guide(os.path.join(work, "links.guide"), "\n".join([
    '@database "Caf\xe9 links"', '@author "A. Writer"',
    '@node Main "Main page"', 'Go @{" Second " link second 0} or @{"Third" ALINK "Third"} .',
    '@{"elsewhere" link other.guide/Main} @{"nowhere" link Missing} @{"" link second}',
    "\tTabbed @{\"Back\" link MAIN}", "x" * 149 + ' @{"cut by the piece" link Main}', '@endnode',
    '@node second', 'See @{"main" link Main} again.', '@endnode',
    '@node "Third" "Third title"', '\f', 'After a form feed @{"Main" link main}', '@endnode', ""]))

# One sheet per form feed, of the paper asked for, every way of asking; upright for 79 columns
# of full pages and for short ones, the wide node's sheets on their side (the title page's
# stay upright).
paper_file = os.path.join(work, "papersize")
with open(paper_file, "w") as out:
    out.write("# the paper of this machine\n\n  A4  \n")
for guide, landscape in ((full, False), (wide, True), (DEMO, False)):
    sheets = len(plain_pages(guide))
    for paper, arguments, env, stdin in (
            (LETTER, [guide], {}, None), (A4, ["-p", "a4", guide], {}, None),
            (A4, ["-pA4", "-"], {}, guide), (LETTER, ["-p", "Letter", "-o", "-", guide], {}, None),
            (A4, [guide], {"PAPERSIZE": "a4"}, None), (A4, [guide], {"PAPERCONF": paper_file}, None),
            (LETTER, [guide], {"PAPERCONF": paper_file, "PAPERSIZE": "letter"}, None)):
        name = "%s %s %s" % (os.path.basename(guide), arguments, env)
        status, pdf, errors = run(arguments, stdin, env)
        check(name + ": status 0, nothing said", status == 0 and errors == "", errors)
        target = os.path.join(work, "out.pdf")
        with open(target, "wb") as out:
            out.write(pdf)
        check(name + ": one sheet per form feed", sheet_count(target) == sheets,
              "%d sheets for %d form feeds" % (sheet_count(target), sheets))
        node = (paper[1], paper[0]) if landscape else paper
        expected = [paper, paper] + [node] * (sheets - 2)
        check(name + ": the title page's sheets %dx%d, the node's %dx%d" % (paper + node),
              sheet_sizes(target) == expected, str(sheet_sizes(target)[:4]))
        box = qpdf_json(target)
        rotated = [objects_of(box)[p["object"]].get("/Rotate") for p in box["pages"]]
        check(name + ": no /Rotate", all(r in (None, 0) for r in rotated))

# With -P, the text of each sheet is that of the plain document's page, and every word stands
# inside the half-inch margins, the wide guide's on its side too; so it is without -P for the
# guides whose lines all fit the printer's.
for guide, arguments in ((full, []), (wide, []), (DEMO, []), (full, ["-P"]), (wide, ["-P"]),
                         (DEMO, ["-P"]), (links, ["--printer-pages"])):
    target = os.path.join(work, "text.pdf")
    status, _, errors = run(arguments + ["-p", "a4", "-o", target, guide])
    pages = plain_pages(guide)
    check("%s %s: a sheet per page of the plain document" % (os.path.basename(guide), arguments),
          status == 0 and sheet_count(target) == len(pages), errors)
    for number, page in enumerate(pages, 1):
        width, height = sheet_sizes(target)[number - 1]
        shown = sheet_text(target, number).split()
        check("%s %s sheet %d: the plain page's words" % (os.path.basename(guide), arguments, number),
              shown == page.split(), "%s against %s" % (shown[:8], page.split()[:8]))
        outside = [w for w in words_of(target, number)
                   if w[1] < MARGIN or w[2] < MARGIN or w[3] > width - MARGIN or
                   w[4] > height - MARGIN]
        check("%s sheet %d: every word inside the margins" % (os.path.basename(guide), number),
              not outside, str(outside[:3]))
    # A row's words stand in their columns: the header's number ends at the text's right edge.

# Type size and orientation per node: a wide node lies on its side alone, the others print
# upright at the size of 79 columns ((612 - 80) / (0.6 * 79) points on Letter), each block's
# first row at the top margin.
mixed = write_guide(os.path.join(work, "mixed.guide"), "".join([
    '@node a "Narrow"\nshort text\n', '@node b "Wide"\n' + "w" * 130 + "\n",
    '@node c "Narrow again"\n' + "line\n" * 70]))
target = os.path.join(work, "mixed.pdf")
status, _, errors = run(["-o", target, mixed])
check("mixed guide: status 0", status == 0, errors)
check("mixed guide: only the wide node's sheet on its side",
      sheet_sizes(target) == [LETTER, LETTER, LETTER, (792, 612), LETTER, LETTER],
      str(sheet_sizes(target)))
for sheet in (3, 5, 6):
    size, _, _ = drawn(target, sheet)
    check("mixed guide sheet %d: the 79-column size" % sheet, abs(size - 532 / 47.4) < 0.001,
          str(size))
    header = words_of(target, sheet)[0]
    check("mixed guide sheet %d: the header on the block's second row, from the top margin"
          % sheet, 40 + size - 1 <= header[2] <= 40 + 2 * size, str(header))
for arguments, sizes in ((["-r"], [(792, 612)] * 6), (["--portrait"], [LETTER] * 6)):
    status, _, errors = run(arguments + ["-o", target, mixed])
    check("mixed guide %s: every sheet that way" % arguments,
          status == 0 and sheet_sizes(target) == sizes, str(sheet_sizes(target)))
status, _, errors = run(["-o", target, DEMO], env={"PAPERSIZE": "legal"})
check("PAPERSIZE=legal: every sheet 612x1008", status == 0 and
      set(sheet_sizes(target)) == {(612, 1008)}, "%s %s" % (errors, sheet_sizes(target)[:2]))
status, _, errors = run(["-p", "A5", "-o", target, DEMO])
check("-p A5: every sheet 420x595", status == 0 and set(sheet_sizes(target)) == {(420, 595)},
      "%s %s" % (errors, sheet_sizes(target)[:2]))

# The outline and the information hold every letter of the guide, even those the page must show
# as "?", without blanks at either end; a node with neither title nor name is its page.
cyrillic = write_guide(os.path.join(work, "cyrillic.guide"), "".join([
    '@database "  \u0421\u043f\u0440\u0430\u0432\u043a\u0430   "\n@author "\u0410\u0432\u0442\u043e\u0440"\n',
    '@node one "\u041f\u0435\u0440\u0432\u044b\u0439 \u2603 "\ntext\n',
    '@node  ""\nno name\n', '@node two "  "\nblank title\n']), "utf-8")
status, _, errors = run(["-o", target, cyrillic])
outline = [o["title"] for o in qpdf_json(target)["outlines"]]
check("UTF-8 with Cyrillic: the bookmarks' letters, blanks trimmed, a node without a name",
      status == 0 and outline == ["\u041f\u0435\u0440\u0432\u044b\u0439 \u2603", "Page 2", "two"],
      "%s %s" % (outline, errors))
info = pdf_info(target)
check("UTF-8 with Cyrillic: title and author",
      info.get("Title", "").strip() == "\u0421\u043f\u0440\u0430\u0432\u043a\u0430" and
      info.get("Author", "").strip() == "\u0410\u0432\u0442\u043e\u0440", str(info))
status, _, errors = run(["-e", "latin1", "-o", target, links])
check("trailing blanks of a Latin-1 title go too",
      pdf_info(target).get("Title", "") .strip() == "Caf\xe9 links", errors)

# Every letter of the guide on the page: guides in Polish, Russian and Greek, in the Amiga's
# Polish set, KOI8-R and UTF-8, print their letters in an embedded subset of DejaVu Sans Mono;
# a Latin-1 guide in the built-in Courier, nothing embedded. pdftotext gives the letters back.
def fonts_of(path):
    """(name, embedded, subset) of each font pdffonts lists."""
    lines = subprocess.run(["pdffonts", path], capture_output=True, text=True).stdout.splitlines()
    found = []
    for line in lines[2:]:
        fields = line.split()
        found.append((fields[0], fields[-5] == "yes", fields[-4] == "yes"))
    return found


polish = "Je\u017celi chcesz zg\u0142\u0119bi\u0107 swoj\u0105 wiedz\u0119: \u0104\u0106\u0118\u0141\u0143\u00d3\u015a\u0179\u017b \u0105\u0107\u0119\u0142\u0144\u00f3\u015b\u017a\u017c"
amiga_pl = {"\u0104": "\xc2", "\u0106": "\xca", "\u0118": "\xcb", "\u0141": "\xce", "\u0143": "\xcf",
            "\u00d3": "\xd3", "\u015a": "\xd4", "\u0179": "\xda", "\u017b": "\xdb", "\u0105": "\xe2",
            "\u0107": "\xea", "\u0119": "\xeb", "\u0142": "\xee", "\u0144": "\xef", "\u00f3": "\xf3",
            "\u015b": "\xf4", "\u017a": "\xfa", "\u017c": "\xfb"}
russian = "\u041f\u0440\u0438\u0432\u0435\u0442, \u043c\u0438\u0440! \u0401\u0436 \u044d\u0442\u043e"
greek = "\u039a\u03b1\u03bb\u03b7\u03bc\u03ad\u03c1\u03b1 \u03ba\u03cc\u03c3\u03bc\u03b5 \u03a9"
scripts = [
    ("Polish, amiga-pl", ["-e", "amiga-pl"], polish, "".join(amiga_pl.get(c, c) for c in polish),
     "latin-1"),
    ("Polish, UTF-8", [], polish, polish, "utf-8"),
    ("Russian, KOI8-R", ["-e", "koi8-r"], russian, russian, "koi8-r"),
    ("Greek, UTF-8", [], greek, greek, "utf-8"),
]
for name, arguments, text, written, encoding in scripts:
    guide = write_guide(os.path.join(work, "script.guide"),
                        '@node main "%s"\n%s\n@{b}%s@{ub}\n' % (written, written, written), encoding)
    status, _, errors = run(arguments + ["-o", target, guide])
    shown = sheet_text(target, 3)
    check(name + ": status 0, nothing said", status == 0 and errors == "", errors)
    check(name + ": every letter on the page, none as ?",
          shown.count(text) >= 3 and "?" not in shown, shown)
    check(name + ": the bookmark's letters",
          [o["title"] for o in qpdf_json(target)["outlines"]] == [text])
    check(name + ": DejaVu Sans Mono and its bold, embedded subsets",
          sorted(f[0].split("+")[-1] for f in fonts_of(target)) ==
          ["DejaVuSansMono,Book", "DejaVuSansMono-Bold,Bold"] and
          all(f[1] and f[2] for f in fonts_of(target)), str(fonts_of(target)))
    size, runs, _ = drawn(target, 3)
    check(name + ": the text in DejaVu Sans Mono, the bold in its Bold, at the size of its own "
          "advance for 79 columns",
          any(font.endswith("+DejaVuSansMono,Book") and shown_text == text
              for font, shown_text in runs) and
          any(font.endswith("+DejaVuSansMono-Bold,Bold") and shown_text == text
              for font, shown_text in runs) and abs(size - 532 / (0.602 * 79)) < 0.001,
          "%s %s" % (size, runs))
    said = "".join(subprocess.run(reader + [target], capture_output=True, text=True).stderr
                   for reader in (["pdftotext"], ["pdffonts"], ["pdfinfo"], ["qpdf", "--check"]))
    check(name + ": pdftotext, pdffonts, pdfinfo and qpdf --check read it without a warning",
          said == "" and "No syntax or stream encoding errors" in subprocess.run(
              ["qpdf", "--check", target], capture_output=True, text=True).stdout, said[:300])
# A package of a Latin-1 and a Cyrillic guide, in either order: each in its own fonts.
latin_part = write_guide(os.path.join(work, "latin-part.guide"), '@node main "L"\nCaf\xe9\n')
cyrillic_part = write_guide(os.path.join(work, "cyrillic-part.guide"),
                            '@node main "C"\n%s\n' % russian, "utf-8")
for order in ((latin_part, cyrillic_part), (cyrillic_part, latin_part)):
    status, _, errors = run(["-o", target] + list(order))
    faces = [sorted(set(font.split("+")[-1] for font, _ in drawn(target, sheet)[1]))
             for sheet in (3, 6)]
    expected = [["/Courier", "/Courier-Bold"] if guide == latin_part else
                ["DejaVuSansMono,Book", "DejaVuSansMono-Bold,Bold"] for guide in order]
    check("a Latin-1 and a Cyrillic guide bound, %s first: each in its own font" %
          os.path.basename(order[0]), status == 0 and faces == expected, "%s %s" % (errors, faces))
latin = write_guide(os.path.join(work, "latin.guide"), '@node main "Caf\xe9"\nna\xefve \xc4rger\n')
latin_utf8 = write_guide(os.path.join(work, "latin-utf8.guide"),
                         '@node main "Caf\xe9"\nna\xefve \xc4rger\n', "utf-8")
sizes = []
for guide in (latin, latin_utf8):
    status, _, errors = run(["-o", target, guide])
    check("a Latin-1 guide: Courier, nothing embedded",
          status == 0 and sorted(f[0] for f in fonts_of(target)) == ["Courier", "Courier-Bold"] and
          not any(f[1] for f in fonts_of(target)), str(fonts_of(target)))
    sizes.append(os.path.getsize(target))
check("a guide of Latin-1 letters, in Latin-1 or in UTF-8: the same PDF, as large",
      abs(sizes[0] - sizes[1]) <= 8, str(sizes))
# Without the fonts the letters print as "?", and one line says what to install.
empty_fonts = os.path.join(work, "no-fonts.conf")
with open(empty_fonts, "w") as out:
    out.write('<?xml version="1.0"?>\n<fontconfig></fontconfig>\n')
guide = write_guide(os.path.join(work, "script.guide"), '@node main "G"\n%s\n' % greek, "utf-8")
status, _, errors = run(["-o", target, guide], env={"FONTCONFIG_FILE": empty_fonts})
check("fontconfig without the fonts: the package's files embedded, nothing said",
      status == 0 and errors == "" and "????????" not in sheet_text(target, 3) and
      any("DejaVuSansMono" in f[0] for f in fonts_of(target)), errors)
# The files themselves missing: hidden in a mount namespace of the run's own, where it can be.
hidden = os.path.join(work, "no-font-files")
os.makedirs(hidden)
done = subprocess.run(["unshare", "-m", "sh", "-c",
                       'mount --bind "$0" /usr/share/fonts/truetype/dejavu && '
                       'FONTCONFIG_FILE="$1" PAPERCONF=/nonexistent exec "$2" -o "$3" "$4"',
                       hidden, empty_fonts, PDF, target, guide], capture_output=True)
if done.returncode != 0 and b"guideprint-pdf" not in done.stderr:
    print("skipped: the fonts' files hidden (needs unshare and mount): %s" % done.stderr[:80])
else:
    errors = done.stderr.decode("latin-1")
    check("without the fonts: the Greek letters as ?, one line naming fonts-dejavu-core",
          done.returncode == 0 and errors.count("\n") == 1 and "fonts-dejavu-core" in errors and
          "????????" in sheet_text(target, 3) and
          sorted(f[0] for f in fonts_of(target)) == ["Courier", "Courier-Bold"], errors)
    # One guide given, the Greek one bound by -f: the line speaks of the guides.
    linking = write_guide(os.path.join(work, "to-script.guide"),
                          '@database "L"\n@node main "L"\n@{"g" link script.guide/main}\n')
    done = subprocess.run(["unshare", "-m", "sh", "-c",
                           'mount --bind "$0" /usr/share/fonts/truetype/dejavu && '
                           'FONTCONFIG_FILE="$1" PAPERCONF=/nonexistent exec "$2" -f -o "$3" "$4"',
                           hidden, empty_fonts, PDF, target, linking], capture_output=True)
    check("without the fonts, a guide bound by -f: the line names the guides, not the one given",
          done.returncode == 0 and b"of the guides beyond Windows-1252" in done.stderr, done.stderr)
# Runs short of memory never leave fontconfig a cache worse than they found it: with a cache
# folder of its own, empty at first, fontconfig still finds the faces after each of them.
if os.access("/usr/bin/fc-match", os.X_OK) and os.environ.get("GUIDEPRINT_SANITIZED") != "ON":
    cache_setup = os.path.join(work, "low-memory-fonts")
    os.makedirs(cache_setup)
    cache_conf = os.path.join(cache_setup, "fonts.conf")
    with open(cache_conf, "w") as out:
        out.write('<?xml version="1.0"?>\n<fontconfig><dir>/usr/share/fonts/truetype/dejavu'
                  '</dir><cachedir>%s/cache</cachedir></fontconfig>\n' % cache_setup)
    outcomes, spoilt = set(), []
    for limit in range(8 * 1024, 14 * 1024, 256):  # KB of address space
        shutil.rmtree(os.path.join(cache_setup, "cache"), ignore_errors=True)  # none to start
        done = subprocess.run([PDF, "-o", target, guide], capture_output=True,
                              env={"FONTCONFIG_FILE": cache_conf, "PAPERCONF": "/nonexistent",
                                   "PATH": os.environ["PATH"]},
                              preexec_fn=limited(resource.RLIMIT_AS, limit * 1024))
        if done.returncode == 127 and not done.stderr.startswith(b"guideprint-pdf: "):
            continue  # too little for the loader to start the program at all
        outcomes.add(done.returncode)
        found = subprocess.run(["fc-match", "-f", "%{file}", "DejaVu Sans Mono"],
                               capture_output=True, env={"FONTCONFIG_FILE": cache_conf}).stdout
        if not found.endswith(b"DejaVuSansMono.ttf"):
            spoilt.append((limit, found))
    check("runs short of memory: status 0 or 5, and fontconfig's cache never spoilt",
          outcomes <= {0, 5} and not spoilt, "%s %s" % (outcomes, spoilt[:3]))
# Short of memory at start-up and while drawing, at limits a few apart, in a set iconv reads:
# status 0, or 5 with one line, never a crash.
if os.environ.get("GUIDEPRINT_SANITIZED") != "ON":
    drawn_guide = write_guide(os.path.join(work, "memory.guide"), "".join(
        '@node n%d "N%d"\n%s\n' % (n, n, "\xe1\xe2\xf7 " * 40) for n in range(2000)))
    endings = set()
    limits = list(range(8 * 1024, 10 * 1024, 32)) + list(range(40 * 1024, 121 * 1024, 8 * 1024))
    for limit in limits:
        done = subprocess.run([PDF, "-e", "koi8-r", "-o", target, drawn_guide], capture_output=True,
                              env={"PAPERCONF": "/nonexistent", "PATH": os.environ["PATH"]},
                              preexec_fn=limited(resource.RLIMIT_AS, limit * 1024))
        if done.returncode == 127 and not done.stderr.startswith(b"guideprint-pdf: "):
            continue  # too little for the loader to start the program at all
        lines = done.stderr.count(b"\n")
        endings.add((done.returncode, lines if done.returncode == 5 else 0))
    check("short of memory anywhere: status 0, or 5 and one line",
          endings <= {(0, 0), (5, 1)}, str(endings))

# Outline, links, page labels and information, on the guide with links.
target = os.path.join(work, "links.pdf")
status, _, errors = run(["-o", target, links])
check("links guide: status 0", status == 0, errors)
document = qpdf_json(target)
objects = objects_of(document)
page_of = {p["object"]: p["pageposfrom1"] for p in document["pages"]}
outline = [(o["title"], o["destpageposfrom1"]) for o in document["outlines"]]
check("outline: a bookmark per node, titled, going to its first page",
      outline == [("Main page", 3), ("second", 4), ("Third title", 5)], str(outline))
check("the PDF opens showing the outline",
      any(v.get("/PageMode") == "/UseOutlines" for v in objects.values() if isinstance(v, dict)))
labels = [l["label"] for l in document["pagelabels"]]
check("page labels: i, ii for the title page, then the page numbers, 3.1 after a form feed",
      [l.get("/S") for l in labels] == ["/r", "/D", "/D"] and
      labels[1].get("/St") == 1 and labels[2].get("/P") == "u:3." and
      [l["index"] for l in document["pagelabels"]] == [0, 2, 5], str(document["pagelabels"]))
info = pdf_info(target)
check("title and author as the title page prints them",
      info.get("Title", "").strip() == "Caf\xe9 links" and
      info.get("Author", "").strip() == "A. Writer", str(info))
check("the creator names guideprint-pdf", info.get("Creator", "").strip().startswith("guideprint-pdf "))
found = []
for sheet, rect, goes_to, border in annotations_of(target):
    found.append((sheet, " ".join(words_under(target, sheet, rect)), goes_to))
    check("link on sheet %d has no border" % sheet, border == [0, 0, 0], str(border))
check("a link over each label that goes to a node of the guide, and to its first page; the "
      "label that a line wider than 159 columns folds has a box on each of its rows",
      sorted(found) == sorted([(3, "Second", 4), (3, "Third", 5), (3, "Back", 3), (4, "main", 3),
                               (6, "Main", 3), (3, "cut by", 3), (3, "the piece", 3)]),
      str(found))
status, _, errors = run(["-P", "-o", target, links])
found = sorted((sheet, " ".join(words_under(target, sheet, rect)), goes_to)
               for sheet, rect, goes_to, _ in annotations_of(target))
check("-P: no link for the label whose brace the 159-character piece cut off",
      status == 0 and found == sorted([(3, "Second", 4), (3, "Third", 5), (3, "Back", 3),
                                       (4, "main", 3), (6, "Main", 3)]), str(found))

# The demo's links, those of its "Table of Contents" too, whose labels print bare.
target = os.path.join(work, "demo.pdf")
run(["-o", target, DEMO])
document = qpdf_json(target)
objects = objects_of(document)
check("the demo: links on the sheets of its three nodes, the table of contents' too, and one "
      "that opens its e-mail address",
      [len(objects[p["object"]].get("/Annots", [])) for p in document["pages"]] == [0, 0, 2, 2, 2])

# UTF-8 guides: read as UTF-8, letters right in the text and the outline; letters Windows-1252
# lacks print as "?", and one line says how many.
utf8 = write_guide(os.path.join(work, "utf8.guide"),
                   '\ufeff@remark UTF-8\n@node Main "Caf\xe9 \u20ac"\nNa\xefve \u4e2d\u6587 \u201cquoted\u201d\n',
                   "utf-8")
target = os.path.join(work, "utf8.pdf")
status, _, errors = run(["-o", target, utf8])
check("UTF-8: status 0 and one line about two characters",
      status == 0 and errors == "guideprint-pdf: 2 characters of %s have no letter in "
      "windows-1252: printed as ?\n" % utf8, errors)
one_lost = write_guide(os.path.join(work, "one-lost.guide"), '@node Main\nNa\xefve \u4e2d\n',
                       "utf-8")
status, _, errors = run(["-o", os.path.join(work, "one-lost.pdf"), one_lost])
check("UTF-8: one line about one character",
      status == 0 and errors == "guideprint-pdf: 1 character of %s has no letter in "
      "windows-1252: printed as ?\n" % one_lost, errors)
text = sheet_text(target, 3)
check("UTF-8: the letters come out right", "Na\xefve ?? \u201cquoted\u201d" in text and
      "Caf\xe9 \u20ac" in text, text)
check("UTF-8: the outline too",
      [o["title"] for o in qpdf_json(target)["outlines"]] == ["Caf\xe9 \u20ac"])
status, _, errors = run(["-e", "latin1", "-o", target, utf8])
check("-e latin1 reads UTF-8 bytes as Latin-1", status == 0 and errors == "" and
      "Caf\xc3\xa9" in sheet_text(target, 3), errors)
latin1 = write_guide(os.path.join(work, "latin1.guide"), '@node Main "Caf\xe9"\nna\xefve\n')
status, _, errors = run(["-e", "utf-8", "-o", target, latin1])
check("-e utf-8 on Latin-1: status 0, the invalid bytes counted",
      status == 0 and " 2 characters" in errors, errors)

# More pages than one node of libharu's page tree holds.
many = os.path.join(work, "many.guide")
with open(many, "w") as out:
    for node in range(40000):
        out.write('@node n%d "Node %d"\nText of node %d, see @{"next" link n%d}.\n@endnode\n'
                  % (node, node, node, node + 1))
target = os.path.join(work, "many.pdf")
status, _, errors = run(["-o", target, many])
check("40,000 nodes: status 0", status == 0, errors)
check("40,000 nodes: 40,002 sheets", status == 0 and sheet_count(target) == 40002)
if status == 0:
    check("40,000 nodes: 40,000 bookmarks", len(qpdf_json(target)["outlines"]) == 40000)


def longest_array(path):
    """The most elements of any array of the PDF."""
    def longest(value):
        if isinstance(value, list):
            return max([len(value)] + [longest(v) for v in value])
        if isinstance(value, dict):
            return max([0] + [longest(v) for v in value.values()])
        return 0
    return max(longest(v) for k, v in qpdf_json(path)["qpdf"][1].items() if k.startswith("obj:"))


# 20,000 nodes that each hold a form feed: 40,001 page labels, in a number tree whose arrays
# stay below the 8,191 elements libharu writes in one.
feeds = write_guide(os.path.join(work, "feeds.guide"),
                    "".join('@node n%d "N%d"\nx\n\f\ny\n' % (n, n) for n in range(20000)))
status, _, errors = run(["-o", target, feeds])
labels = page_labels_of(target) if status == 0 else []
check("20,000 form-feed nodes: 40,002 sheets, each labelled, no array of 8,191 elements",
      status == 0 and len(labels) == 40002 and labels[:5] == ["i", "ii", "1", "1.1", "2"] and
      labels[-2:] == ["20000", "20000.1"] and longest_array(target) < 8191,
      "%s %s" % (errors, labels[-3:]))

# Errors: a status and one line, and no PDF left behind.
no_node = write_guide(os.path.join(work, "no-node.guide"), '@database "no nodes"\n')
write_guide(os.path.join(work, "bad-papersize"), "# a paper no one knows\nfolio2\n")
os.mkdir(os.path.join(work, "folder"))
usage = ("usage: guideprint-pdf [-f [--root DIR]] [-v] [-P] [-T] [-r | -R] [-p paper] "
         "[-e encoding] [-o out.pdf] [guide ...]")
for name, status_wanted, message, arguments, env, stdin in (
        ("an unknown option", 2, "unknown option -x; " + usage, ["-x", DEMO], {}, None),
        ("a missing value", 2, "option -p needs a value", [DEMO, "-p"], {}, None),
        ("an unknown paper", 2, "unknown paper 'legalese' (from -p)",
         ["-p", "legalese", DEMO], {}, None),
        ("an unknown paper from the environment", 2, "unknown paper 'b55' (from PAPERSIZE)",
         [DEMO], {"PAPERSIZE": "b55"}, None),
        ("an unknown paper from the paper file", 2,
         "unknown paper 'folio2' (from %s)" % os.path.join(work, "bad-papersize"),
         [DEMO], {"PAPERCONF": os.path.join(work, "bad-papersize")}, None),
        ("an unknown character set", 2, "character set 'ebcdic-x' is not known",
         ["-e", "ebcdic-x", DEMO], {}, None),
        ("a character set of more than one byte a letter", 2,
         "character set 'shift_jis' takes more than one byte for a letter", ["-e", "shift_jis", DEMO],
         {}, None),
        ("a missing guide", 3, "cannot read nowhere.guide: No such file or directory",
         ["nowhere.guide"], {}, None),
        ("a folder", 3, "cannot read folder: Is a directory", ["folder"], {}, None),
        ("no node", 1, "no-node.guide has no @node line: nothing to print", ["no-node.guide"],
         {}, None),
        ("no node on standard input", 1, "standard input has no @node line", [], {}, no_node),
        ("a folder that does not exist", 5, "cannot write missing/out.pdf: No such file",
         ["-o", "missing/out.pdf", DEMO], {}, None),
        ("a full device", 5, "cannot write /dev/full: No space left on device",
         ["-o", "/dev/full", DEMO], {}, None),
        ("an unknown option with an escape byte", 2, "unknown option -?]0;x; ",
         ["-\x1b]0;x", DEMO], {}, None),
        ("an unknown character set with an escape byte", 2, "character set 'k?oi' is not known",
         ["-e", "k\x1boi", DEMO], {}, None),
        ("a --root that does not exist", 2, "--root nowhere: No such file or directory",
         ["--root", "nowhere", "-f", DEMO], {}, None),
        ("a --root that is a file", 2, "--root no-node.guide: not a folder",
         ["--root", "no-node.guide", "-f", DEMO], {}, None),
        ("a name ending in / for a file", 5, "cannot write no-node.guide/: Is a directory",
         ["-o", "no-node.guide/", DEMO], {}, None),
        ("a name ending in / in a missing folder", 5,
         "cannot write missing/new.pdf/: No such file or directory",
         ["-o", "missing/new.pdf/", DEMO], {}, None)):
    for leftover in os.listdir(work):
        if leftover.startswith(".out.pdf") or leftover == "out.pdf":
            os.remove(os.path.join(work, leftover))
    status, pdf, errors = run(arguments if "-o" in arguments else ["-o", "out.pdf"] + arguments,
                              stdin, env, cwd=work)
    check(name + ": status %d" % status_wanted, status == status_wanted, "%d: %s" % (status, errors))
    check(name + ": one line saying '%s'" % message,
          errors.startswith("guideprint-pdf: ") and message in errors and errors.count("\n") == 1,
          errors)
    check(name + ": no PDF left", not os.path.exists(os.path.join(work, "out.pdf")) and
          not any(f.startswith(".out.pdf") for f in os.listdir(work)))
done = subprocess.run(["sh", "-c", 'exec "$0" "$1" >&-', PDF, DEMO], capture_output=True)
check("standard output closed: said so, status 5, the guide not taken for it",
      done.returncode == 5 and done.stderr == b"guideprint-pdf: cannot write standard output: it "
      b"is closed\n", done.stderr)
status, pdf, _ = run(["-h"])
lines = pdf.decode().splitlines()
check("-h shows the usage and a line for every option", status == 0 and lines[0] == usage and
      all(any(line.lstrip().startswith(option) for line in lines)
          for option in ("-f, --follow", "--root DIR", "-v, --verbose", "-P, --printer-pages", "-T, --no-title-pages", "-p, --paper", "-e, --encoding", "-o, --output", "-r, --landscape",
                         "-R, --portrait", "-h, --help", "--version")), pdf)
status, pdf, _ = run(["--version"])
check("--version names the program and its version",
      status == 0 and re.fullmatch(rb"guideprint-pdf \d+\.\d+\.\d+\n", pdf), pdf)
if os.geteuid() != 0:
    locked = write_guide(os.path.join(work, "locked.guide"), "@node a\n")
    os.chmod(locked, 0)
    status, _, errors = run([locked])
    check("an unreadable guide: status 3", status == 3 and "Permission denied" in errors, errors)
with open(DEMO, "rb") as source:
    demo_bytes = source.read()
appended = write_guide(os.path.join(work, "appended.guide"), demo_bytes.decode("latin-1"))
with open(appended, "ab") as appending:
    done = subprocess.run([PDF, appended], stdout=appending, stderr=subprocess.PIPE)
with open(appended, "rb") as kept:
    check("standard output opened to append to the guide itself: refused, the guide whole",
          done.returncode == 2 and b"is the guide" in done.stderr and kept.read() == demo_bytes,
          done.stderr)
with open("/dev/full", "wb") as full_device:
    done = subprocess.run([PDF, DEMO], stdout=full_device, capture_output=False,
                          stderr=subprocess.PIPE)
check("standard output on a full device: status 5", done.returncode == 5 and
      b"cannot write standard output: No space left on device" in done.stderr, done.stderr)

# -o: an existing file is replaced whole and keeps its permissions; a failure leaves it as it
# was; a symbolic link is followed; a device and a FIFO are written directly.
existing = os.path.join(work, "existing.pdf")
with open(existing, "w") as out:
    out.write("old")
os.chmod(existing, 0o640)
status, _, _ = run(["-o", existing, DEMO])
check("-o an existing file: replaced, permissions kept",
      status == 0 and stat.S_IMODE(os.stat(existing).st_mode) == 0o640 and
      sheet_count(existing) == 5)
status, _, _ = run(["-o", existing, no_node])
check("-o and a failure: the file as it was", status == 1 and sheet_count(existing) == 5)
link = os.path.join(work, "link.pdf")
os.symlink("existing.pdf", link)
status, _, _ = run(["-o", link, full])
check("-o a symbolic link: still a link, the file it names replaced",
      status == 0 and os.path.islink(link) and sheet_count(existing) == len(plain_pages(full)))
fresh = os.path.join(work, "fresh.pdf")
old_mask = os.umask(0o027)
status, _, _ = run(["-o", fresh, DEMO])
os.umask(old_mask)
check("-o a new file: the permissions of a new file, 0666 less the umask",
      status == 0 and stat.S_IMODE(os.stat(fresh).st_mode) == 0o640,
      oct(stat.S_IMODE(os.stat(fresh).st_mode)))
status, _, errors = run(["-o", "/dev/null", DEMO])
check("-o /dev/null: written directly", status == 0 and os.path.exists("/dev/null") and
      stat.S_ISCHR(os.stat("/dev/null").st_mode), errors)
fifo = os.path.join(work, "fifo")
os.mkfifo(fifo)
reader = subprocess.Popen(["cat", fifo], stdout=subprocess.PIPE)
status, _, errors = run(["-o", fifo, DEMO])
received = reader.communicate()[0]
check("-o a FIFO: written through it", status == 0 and received.startswith(b"%PDF"), errors)
piped = subprocess.run("%s -o /dev/stdout %s | cat" % (PDF, DEMO), shell=True,
                       capture_output=True)
check("-o /dev/stdout into a pipe: written through it",
      piped.returncode == 0 and piped.stdout.startswith(b"%PDF") and piped.stderr == b"",
      piped.stderr)
status, _, errors = run(["-o", os.path.join(work, "new.pdf") + "/", DEMO])
check("-o new.pdf/: status 5 and the shell's reason", status == 5 and
      errors.endswith("new.pdf/: Is a directory\n") and errors.count("\n") == 1, errors)
# A file replaced keeps its extended attributes and its ACL (setfacl, where installed); its
# group gains nothing through the ACL's mask.
attributed = os.path.join(work, "attributed.pdf")
with open(attributed, "w") as out:
    out.write("old")
os.chmod(attributed, 0o600)
try:
    os.setxattr(attributed, "user.origin", b"disk 5")
    has_attributes = True
except OSError:
    has_attributes = False
has_acl = has_attributes and subprocess.run(
    ["setfacl", "-m", "u:65534:rw,m::r", attributed], capture_output=True).returncode == 0 \
    if shutil.which("setfacl") else False
if has_attributes:
    before = stat.S_IMODE(os.stat(attributed).st_mode)
    acl = subprocess.run(["getfacl", "-c", attributed], capture_output=True, text=True).stdout \
        if has_acl else ""
    status, _, errors = run(["-o", attributed, DEMO])
    check("-o a file with an extended attribute: replaced, the attribute and the mode kept",
          status == 0 and is_pdf(attributed) and
          os.getxattr(attributed, "user.origin") == b"disk 5" and
          stat.S_IMODE(os.stat(attributed).st_mode) == before, errors)
    if has_acl:
        check("-o a file with an ACL: the ACL kept, the group's bits still its mask",
              subprocess.run(["getfacl", "-c", attributed], capture_output=True,
                             text=True).stdout == acl, acl)
    else:
        print("skipped: the ACL of a replaced file (setfacl is not installed)")
else:
    print("skipped: extended attributes (the file system keeps none)")


# --- A package of guides in one PDF: the links between them, found as a viewer finds them. ---
package = os.path.join(work, "package")
for folder in ("news", "info", "mag5", "gfx"):
    os.makedirs(os.path.join(package, folder))
write_guide(os.path.join(package, "Main.guide"), "".join([
    '@database "Main disk"\n@author "The editors"\n@node main "Main"\n',
    '@{"News" link news/Today.guide/main}\n',            # from its own folder
    '@{"Prices" link INFO/prices.guide/Table}\n',         # names in another case
    '@{"Review" link DC5:Mag5/Review.guide/main}\n',      # a volume; "main" is its first node
    '@{"Sound" link gfx/beep.8svx/main}\n@{"Text" link readme.txt/main}\n',
    '@{"Missing" link gone.guide/main}\n']))
write_guide(os.path.join(package, "news", "Today.guide"), "".join([
    '@database "Today"\n@node main "Today"\n',
    '@{"Back" link /Main.guide/main}\n',                  # "/" is the parent folder
    '@{"Local prices" link info/prices.guide/table}\n',   # from the first guide's folder
    '@{"By name" link review.guide/main}\n',              # the one bound guide of that name
    '@{"Nowhere" link Main.guide/nosuchnode}\n']))
write_guide(os.path.join(package, "info", "Prices.guide"),
            '@database ""\n@node table "Table"\nprices\n@node second "Second"\nmore\n')
write_guide(os.path.join(package, "mag5", "Review.guide"), '@database "Review"\n@node intro "Intro"\nx\n')
with open(os.path.join(package, "gfx", "beep.8svx"), "wb") as out:
    out.write(b"FORM\0\0\0\x10" b"8SVXVHDR")
write_guide(os.path.join(package, "readme.txt"), "Read me first.\n")
given = ["Main.guide", "news/Today.guide", "info/Prices.guide", "mag5/Review.guide"]
# Sheets: Main 1-3, Today 4-6, Prices 7-10 (two nodes), Review 11-13; with -f the text the
# main guide links to, readme.txt, 14.
given_said = ("guideprint-pdf: 4 links lead nowhere: 1 to a file not found, 1 to a file that is "
              "neither a guide nor text, 1 to a file not bound (-f binds it), 1 to a node that "
              "does not exist (-v lists them)\n")
followed_said = ("guideprint-pdf: 3 links lead nowhere: 1 to a file not found, 1 to a file that "
                 "is neither a guide nor text, 1 to a node that does not exist (-v lists them)\n")
for arguments, said, text_bound in ((given, given_said, False),
                                    (["-f", "Main.guide"], followed_said, True),
                                    (["--follow", "Main.guide", "./Main.guide"], followed_said,
                                     True)):
    target = os.path.join(work, "package.pdf")
    status, _, errors = run(["-o", target] + arguments, cwd=package)
    name = "package %s" % arguments
    check(name + ": status 0, one line counting the links that lead nowhere, by why",
          status == 0 and errors == said, errors)
    if status != 0:
        continue
    sheets = 14 if text_bound else 13
    check(name + ": %d sheets" % sheets, sheet_count(target) == sheets, str(sheet_count(target)))
    found = sorted((sheet, " ".join(words_under(target, sheet, rect)), goes_to)
                   for sheet, rect, goes_to, _ in annotations_of(target))
    check(name + ": each link over its label, to its node's first sheet in whichever guide",
          found == sorted([(3, "News", 6), (3, "Prices", 9), (3, "Review", 13), (6, "Back", 3),
                           (6, "By name", 13), (6, "Local prices", 9)] +
                          ([(3, "Text", 14)] if text_bound else [])), str(found))
    document = qpdf_json(target)
    # An entry without kids is neither open nor closed.
    tree = [(o["title"], o["destpageposfrom1"], o.get("open") and bool(o["kids"]),
             [(k["title"], k["destpageposfrom1"]) for k in o["kids"]]) for o in document["outlines"]]
    check(name + ": an outline entry for each guide, closed, its nodes below it",
          tree == [("Main disk", 1, False, [("Main", 3)]), ("Today", 4, False, [("Today", 6)]),
                   ("Prices.guide", 7, False, [("Table", 9), ("Second", 10)]),
                   ("Review", 11, False, [("Intro", 13)])] +
          ([("readme.txt", 14, False, [])] if text_bound else []), str(tree))
    check(name + ": each guide's sheets labelled by its file name, the text's by its own",
          page_labels_of(target) == ["Main i", "Main ii", "Main 1", "Today i", "Today ii",
                                     "Today 1", "Prices i", "Prices ii", "Prices 1", "Prices 2",
                                     "Review i", "Review ii", "Review 1"] +
          (["readme.txt 1"] if text_bound else []),
          str(page_labels_of(target)))
    if text_bound:
        check(name + ": the text as it stands, under its file name",
              sheet_text(target, 14).split() == ["readme.txt", "1", "r", "e", "a", "d", "m", "e",
                                                 ".", "t", "x", "t", "_" * 79, "Read", "me",
                                                 "first."],
              sheet_text(target, 14))
    info = pdf_info(target)
    check(name + ": title and author from the first guide",
          info.get("Title", "").strip() == "Main disk" and
          info.get("Author", "").strip() == "The editors", str(info))
status, _, errors = run(["-v", "-f", "-o", target, "Main.guide"], cwd=package)
check("package -v: a line for each link that leads nowhere, where it stands and why",
      status == 0 and errors.splitlines() == [
          'Main.guide:7: "Sound" -> gfx/beep.8svx/main: not a guide or text',
          'Main.guide:9: "Missing" -> gone.guide/main: no such file',
          'news/Today.guide:6: "Nowhere" -> Main.guide/nosuchnode: no node nosuchnode in '
          'Main.guide', followed_said.strip()[:-len(" (-v lists them)")]], errors)
for arguments, status_wanted, message in (
        (["Main.guide", "nothere.guide"], 3, "cannot read nothere.guide: No such file"),
        (["Main.guide", "gfx/beep.8svx"], 1, "gfx/beep.8svx is neither a guide nor text")):
    target = os.path.join(work, "package.pdf")
    if os.path.exists(target):
        os.remove(target)
    status, _, errors = run(["-o", target] + arguments, cwd=package)
    check("package %s: status %d, one line, nothing written" % (arguments, status_wanted),
          status == status_wanted and message in errors and errors.count("\n") == 1 and
          not os.path.exists(target), errors)

# --- A hostile disk: -f reaches no further than the package, binds thousands of guides under
# a low limit of open files, leaves out stubs, and prints names safely. ---
hostile_disk = os.path.join(work, "hostile-disk")
secret_folder = os.path.join(work, "elsewhere")
os.makedirs(os.path.join(hostile_disk, "disk"))
os.makedirs(secret_folder)
write_guide(os.path.join(secret_folder, "secret.guide"), '@database "secret"\n@node main "Secret"\n')
write_guide(os.path.join(hostile_disk, "above.guide"), '@database "x"\n@node main\n')
os.symlink(os.path.join(secret_folder, "secret.guide"),
           os.path.join(hostile_disk, "disk", "link.guide"))
escape = "\x1b]0;owned\x07"
write_guide(os.path.join(hostile_disk, "disk", "Index.guide"), "".join([
    '@database "Index"\n@node main "Index"\n',
    '@{"slashes" link %s%s/main}\n' % ("/" * 12, os.path.join(secret_folder, "secret.guide")[1:]),
    '@{"volume" link DH0:%s/main}\n' % os.path.join(secret_folder, "secret.guide")[1:],
    '@{"dots" link ../../elsewhere/secret.guide/main}\n',
    '@{"symlink" link link.guide/main}\n',
    '@{"kernel" link SYS:proc/self/status/main}\n',
    '@{"stub" link stub.guide/main}\n',
    '@{"escape" link %s.guide/main}\n' % escape,
    '@{"up" link /above.guide/main}\n']))
write_guide(os.path.join(hostile_disk, "disk", "stub.guide"), '@database "stub"\nno node\n')
target = os.path.join(work, "hostile-disk.pdf")
status, _, errors = run(["-v", "-f", "-o", target, "disk/Index.guide"], cwd=hostile_disk)
lines = errors.splitlines()
check("a hostile disk: status 0, only the package's guide bound", status == 0 and
      [o["title"] for o in qpdf_json(target)["outlines"]] == ["Index", "x"], errors)
check("a hostile disk: -v says which links lead out of the package, a stub has no node, names "
      "with their control codes as ?",
      lines[:-1] == [
          'disk/Index.guide:3: "slashes" -> %s%s/main: outside the package folder (--root)'
          % ("/" * 12, os.path.join(secret_folder, "secret.guide")[1:]),
          'disk/Index.guide:4: "volume" -> DH0:%s/main: no such file'
          % os.path.join(secret_folder, "secret.guide")[1:],
          'disk/Index.guide:5: "dots" -> ../../elsewhere/secret.guide/main: outside the package '
          'folder (--root)',
          'disk/Index.guide:6: "symlink" -> link.guide/main: outside the package folder (--root)',
          'disk/Index.guide:7: "kernel" -> SYS:proc/self/status/main: no such file',
          'disk/Index.guide:8: "stub" -> stub.guide/main: no node main in stub.guide',
          'disk/Index.guide:9: "escape" -> ?]0;owned?.guide/main: no such file'] and
      "\x1b" not in errors and "\x07" not in errors, errors)
os.symlink(work, os.path.join(work, "..", os.path.basename(work) + "-alias"))
for root in (work, "..", work + "-alias"):  # the folder by its name, from here, by a link
    status, _, errors = run(["-v", "-f", "--root", root, "-o", target, "disk/Index.guide"],
                            cwd=hostile_disk)
    check("--root %s: the package folder named, the guides in it bound through the links, a "
          "symbolic link to one of them going to it" % root,
          status == 0 and sorted(o["title"] for o in qpdf_json(target)["outlines"]) ==
          ["Index", "secret", "x"] and "symlink" not in errors and "slashes" not in errors,
          errors)
# 1,500 guides that link one to the next, under a limit of 64 open files: every one bound.
chain = os.path.join(work, "chain")
os.makedirs(chain)
for n in range(1500):
    write_guide(os.path.join(chain, "g%04d.guide" % n), '@database "G%d"\n@node main "M"\n'
                '@{"next" link G%04d.GUIDE/main}\n' % (n, (n + 1) % 1500))
done = subprocess.run([PDF, "-f", "-o", target, "g0000.guide"], capture_output=True, cwd=chain,
                      preexec_fn=limited(resource.RLIMIT_NOFILE, 64))
check("1,500 linked guides, 64 open files at most: every guide bound, nothing said",
      done.returncode == 0 and done.stderr == b"" and sheet_count(target) == 3 * 1500,
      done.stderr)
names = sorted(f for f in os.listdir(chain) if f.endswith(".guide"))
done = subprocess.run([PDF, "-o", target] + names, capture_output=True, cwd=chain,
                      preexec_fn=limited(resource.RLIMIT_NOFILE, 64))
check("1,500 guides named on the command line, 64 open files at most: every one bound",
      done.returncode == 0 and sheet_count(target) == 3 * 1500, done.stderr)
# -f while standard input is the first guide's file: that guide is bound once.
with open(os.path.join(chain, "g0000.guide"), "rb") as first:
    done = subprocess.run([PDF, "-f", "-o", target, "-"], stdin=first, capture_output=True,
                          cwd=chain)
check("-f from standard input that is the guide's file: every guide once",
      done.returncode == 0 and sheet_count(target) == 3 * 1500, done.stderr)

# --- The reading layout: lines whole, wrapped where the guide asks, on a small package. ---

def guide_words(text):
    """The words a reader of the guide sees: its text with the commands taken out, link labels
    kept, split at blanks (the no-break space among them)."""
    words = set()
    for line in text.split("\n"):
        line = re.sub(r'@\{"([^"]*)"[^}]*\}', r"\1", line)
        line = re.sub(r"@\{[^}]*\}", "", line)
        words.update(line.replace('"', " ").split())
    return words


reading = os.path.join(work, "reading")
os.makedirs(reading)
prefix = " ".join(["abcdefgh"] * 8) + " abcdefg"  # 79 columns: a label after it folds inside
paragraph = " ".join("word%02d" % n for n in range(21))  # 146 columns: rows of 83 and 62
main_text = "".join([
    '@database "Reading"\n@author "R. Eader"\n@wordwrap\n@node main "Main"\n',
    paragraph + "\n",
    prefix + ' @{"two words" link chapter.guide/main} after\n',
    "".join("short line %02d\n" % n for n in range(52)),
    "@{b}" + paragraph + "@{ub}\n", "@endnode\n"])
chapter_text = "".join([
    '@database "Chapter"\n@node main "Chapter"\n@smartwrap\n',
    "".join("joined%02d\n" % n for n in range(8)), "\n",
    'second paragraph @{"back" link main.guide/main} here\n', "@endnode\n",
    '@node wide "Wide"\n',
    "@{i}" + "x" * 100 + "@{ui} @{b}" + "y" * 40 + '@{ub} @{"z" link main}' + " " * 30 + "\n",
    " ".join("long%03d" % n for n in range(40)) + "\n"])
write_guide(os.path.join(reading, "main.guide"), main_text)
write_guide(os.path.join(reading, "chapter.guide"), chapter_text)
target = os.path.join(work, "reading.pdf")
status, _, errors = run(["-f", "-o", target, "main.guide"], cwd=reading)
check("reading layout: status 0, nothing said", status == 0 and errors == "", errors)
# main: title page, its back, the node's two pages; chapter: title page, back, two nodes.
sizes = sheet_sizes(target)
check("reading layout: 8 sheets, only the wide node's on its side",
      sizes == [LETTER] * 7 + [(792, 612)], str(sizes))
for sheet, columns in ((3, 83), (4, 83), (7, 79)):
    size, _, _ = drawn(target, sheet)
    check("reading layout sheet %d: wrapped text upright, sized for its widest row of %d columns"
          % (sheet, columns), abs(size - 532 / (0.6 * columns)) < 0.001, str(size))
text = subprocess.run(["pdftotext", "-layout", target, "-"], capture_output=True,
                      text=True).stdout
check("reading layout: no piece of a command on the sheets",
      "@{" not in text and "}" not in text and " link " not in text, text[:300])
known = guide_words(main_text) | guide_words(chapter_text)
strange = [w for w in text.split() if w not in known and not re.fullmatch(r"\d+|_+|.", w)]
check("reading layout: every word on the sheets a word of the guides", not strange, str(strange))
rows = [line.strip() for line in sheet_text(target, 3).splitlines() if line.strip()]
check("reading layout: the paragraph in two rows, the label folded after its first word",
      rows[3:6] == [" ".join("word%02d" % n for n in range(12)),
                    " ".join("word%02d" % n for n in range(12, 21)), prefix + " two"] and
      rows[6] == "words after", str(rows[:8]))
check("reading layout: the header of the node's second page numbers it 2",
      sheet_text(target, 4).split()[:2] == ["2", "Main"], sheet_text(target, 4)[:80])
check("reading layout: the smartwrap paragraph joined in one row",
      " ".join("joined%02d" % n for n in range(8)) in sheet_text(target, 7), sheet_text(target, 7))
boxes = [(sheet, rect, goes_to) for sheet, rect, goes_to, _ in annotations_of(target)
         if sheet == 3]
check("reading layout: a box on each row of the folded label, both to the chapter's node",
      len(boxes) == 2 and all(b[2] == 7 for b in boxes) and
      words_under(target, 3, boxes[0][1]) + words_under(target, 3, boxes[1][1]) in
      (["two", "words"], ["words", "two"]) and abs(boxes[0][1][1] - boxes[1][1][1]) > 5,
      str(boxes))
check("reading layout: the labels of each guide's sheets count the reading layout's pages",
      page_labels_of(target) == ["main i", "main ii", "main 1", "main 2", "chapter i",
                                 "chapter ii", "chapter 1", "chapter 2"],
      str(page_labels_of(target)))
printer_sheets = len(plain_pages(os.path.join(reading, "main.guide"))) + len(
    plain_pages(os.path.join(reading, "chapter.guide")))
status, _, errors = run(["-f", "-P", "-o", target, "main.guide"], cwd=reading)
check("-P: one sheet per form feed of guideprint's documents (7, the main node on one page)",
      status == 0 and printer_sheets == 7 and sheet_count(target) == printer_sheets,
      "%s %d %d" % (errors, printer_sheets, sheet_count(target)))
status, _, errors = run(["-f", "-T", "-o", target, "main.guide"], cwd=reading)
document = qpdf_json(target)
tree = [(o["title"], o["destpageposfrom1"]) for o in document["outlines"]]
check("-T: no title pages; each guide's outline entry goes to its first node",
      status == 0 and sheet_count(target) == 4 and
      tree == [("Reading", 1), ("Chapter", 3)] and
      page_labels_of(target) == ["main 1", "main 2", "chapter 1", "chapter 2"],
      "%s %s %s" % (errors, tree, page_labels_of(target)))
found = sorted((sheet, " ".join(words_under(target, sheet, rect)), goes_to)
               for sheet, rect, goes_to, _ in annotations_of(target))
check("-T: the links go where they did, among the sheets left",
      found == [(1, "two", 3), (1, "words", 3), (3, "back", 1), (4, "z", 3)], str(found))
long_line = write_guide(os.path.join(work, "long-line.guide"),
                        '@node n "N"\n' + "x" * 10000000 + "\n@node m \"M\"\n" + "y " * 1000000)
# Its peak memory as GNU time tells it, where time is installed and no sanitizer inflates it.
measured = os.access("/usr/bin/time", os.X_OK) and os.environ.get("GUIDEPRINT_SANITIZED") != "ON"
peak_file = os.path.join(work, "peak")
done = subprocess.run((["/usr/bin/time", "-f", "%M", "-o", peak_file] if measured else []) +
                      [PDF, "-o", target, long_line], capture_output=True)
peak = int(open(peak_file).read().split()[-1]) if measured else 0
# 62,894 rows of x (56 on the node's first page, 59 on each after) and 12,500 of "y y ...".
check("a line of 10 MB without a blank: folded every 159 columns, in memory as for its bytes",
      done.returncode == 0 and sheet_count(target) == 2 + 1067 + 212 and peak < 200 * 1024,
      "%d sheets, %d KB" % (sheet_count(target), peak))

# --- The viewer's reading: commands by name, macros, titles, layout, pens and every button. ---

def uri_links_of(path):
    """The links of a PDF that open an address: (sheet, rectangle, URI)."""
    document = qpdf_json(path)
    objects = objects_of(document)
    found = []
    for page in document["pages"]:
        for reference in objects[page["object"]].get("/Annots", []):
            action = objects[reference].get("/A")
            if isinstance(action, str):
                action = objects[action]
            if action and action.get("/S") == "/URI":
                found.append((page["pageposfrom1"], objects[reference]["/Rect"],
                              action["/URI"][2:]))
    return found


def rendered(path, sheet, dpi):
    """A sheet drawn at `dpi` without smoothing: (width, height, rows of (r, g, b) pixels)."""
    pixels = subprocess.run(["pdftoppm", "-r", str(dpi), "-aa", "no", "-aaVector", "no",
                             "-f", str(sheet), "-l", str(sheet), path], capture_output=True).stdout
    fields = pixels.split(maxsplit=4)  # P6 width height 255 data
    width, height = int(fields[1]), int(fields[2])
    data = fields[4]
    return width, height, [[tuple(data[(y * width + x) * 3:(y * width + x) * 3 + 3])
                            for x in range(width)] for y in range(height)]


def luminance(colour):
    parts = [c / 255 for c in colour]
    linear = [p / 12.92 if p <= 0.04045 else ((p + 0.055) / 1.055) ** 2.4 for p in parts]
    return 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2]


def contrast(first, second):
    a, b = luminance(first), luminance(second)
    return (max(a, b) + 0.05) / (min(a, b) + 0.05)


viewer_folder = os.path.join(work, "viewer")
os.makedirs(viewer_folder)
pen_rows = "".join(
    "@{bpen %d}" % background + " ".join("@{apen %d}F%dB%d" % (pen, pen, background)
                                         for pen in range(4)) + "@{bpen 0}@{apen 1}\n"
    for background in range(4))
viewer_text = "".join([
    '@database "Viewer"\n@wordwrap\n@macro head "@{b}$1@{ub}"\n',
    '@node main "Contents"\n@toc main\n@next second\n@{head "Macro heading"} @{i}slanted@{ui}\n',
    "Write to angel@saug.org\n@{u}or see http://example.org/page.@{uu}\n",
    "@{jcenter}Centred\n@{jright}Right\n@{jleft}@{lindent 10}Indented\n@{pard}",
    "@{fg shine}Shine@{fg text} @{bg text}@{fg back}Inverse@{bg back}@{fg text} "
    "@{bg shine}boxed@{bg back}\n",
    pen_rows,
    '@{" " link second} @{"Second" link second} @{"ab}c" link second} @{"Go " link second}\n',
    "one@{par}two@{line}three\n@endnode\n",
    '@node second\n@title "Titled second"\n@{code}\n',
    "".join('@{"Item %d" link main}\n' % n for n in range(3)), "@{body}\n@endnode\n"])
viewer_guide = write_guide(os.path.join(viewer_folder, "viewer.guide"), viewer_text)
target = os.path.join(work, "viewer.pdf")
status, _, errors = run(["-o", target, viewer_guide])
check("viewer: status 0, nothing said", status == 0 and errors == "", errors)
main_words = words_of(target, 3)
main_text = [unescape(w[0]) for w in main_words]
check("viewer: the macro's text, the address whole, no node command, no piece of a command",
      "Macro heading" in " ".join(main_text) and "angel@saug.org" in main_text and
      not any(w.startswith("@") or "{" in w or "main" == w for w in main_text), str(main_text))
width = sheet_sizes(target)[2][0]
where = {unescape(w[0]): w for w in main_words}
text_left = 40  # the text area of 532 points on Letter, centred
cell = (width - 2 * text_left) / 84  # the node's widest row: the right-aligned one
check("viewer: a row centred, a row to the right margin, a row indented by ten cells",
      abs((where["Centred"][1] + where["Centred"][3]) / 2 - width / 2) < cell and
      abs(where["Right"][3] - (width - text_left)) < 0.5 and
      abs(where["Indented"][1] - (text_left + 10 * cell)) < 0.5,
      "%s %s %s %.2f" % (where["Centred"], where["Right"], where["Indented"], cell))
rows = [line.strip() for line in sheet_text(target, 3).splitlines() if line.strip()]
check("viewer: @{par} a paragraph of its own, @{line} a new row",
      rows[-3:] == ["one", "two", "three"] and
      sheet_text(target, 3).rstrip().splitlines()[-3].strip() == "", str(rows[-4:]))
links_found = sorted((sheet, " ".join(words_under(target, sheet, rect)), goes_to)
                     for sheet, rect, goes_to, _ in annotations_of(target))
check("viewer: a link on every button, the blank one and the one whose label holds a brace",
      links_found == sorted([(3, "", 4), (3, "Second", 4), (3, "ab}c", 4), (3, "Go", 4)] +
                            [(4, "Item %d" % n, 3) for n in range(3)]), str(links_found))
document = qpdf_json(target)
content = subprocess.run(["qpdf", "--show-object=" + objects_of(document)[
    document["pages"][2]["object"]]["/Contents"].split()[0], "--filtered-stream-data", target],
                         capture_output=True).stdout.decode("latin-1")
stroked = content[content.rfind(" RG\n"):]  # the frames' path, after its grey is set
frames = [tuple(float(v) for v in r)
          for r in re.findall(r"([\d.]+) ([\d.]+) ([\d.]+) ([\d.]+) re", stroked)]
link_rects = sorted(rect for sheet, rect, _, _ in annotations_of(target) if sheet == 3)
check("viewer: italic drawn slanted, by the text matrix",
      re.search(r"1 0 0\.21 1 [\d.]+ [\d.]+ Tm", content) is not None and "slanted" in main_text,
      content[:200])
# The link ends at the label's last letter, the frame takes in its blank too ("Go ", last).
widths = [f[0] + f[2] - r[2] for f, r in zip(sorted(frames), link_rects)]
check("viewer: a grey frame around each button's whole label, over its link",
      stroked.rstrip().endswith("S") and len(frames) == 4 and
      all(abs(f[0] - r[0]) < 1 and r[1] <= f[1] < f[1] + f[3] <= r[3]
          for f, r in zip(sorted(frames), link_rects)) and
      all(abs(w) < 1 for w in widths[:3]) and abs(widths[3] - cell) < 1,
      "%s %s" % (frames, link_rects))
addresses = sorted(uri for _, _, uri in uri_links_of(target))
check("viewer: the e-mail and web addresses open themselves",
      addresses == ["http://example.org/page", "mailto:angel@saug.org"], str(addresses))
outline = [o["title"] for o in qpdf_json(target)["outlines"]]
check("viewer: the node's @title in the outline and its header",
      outline == ["Contents", "Titled second"] and
      "Titled second" in sheet_text(target, 4).splitlines()[0], str(outline))
item_rows = [line.strip() for line in sheet_text(target, 4).splitlines() if "Item" in line]
check("viewer: @{code} keeps the buttons one to a row in a wrapped node",
      item_rows == ["Item 0", "Item 1", "Item 2"], str(item_rows))
# Every character on every pen pair, drawn: the ink against what stands behind it.
dpi = 300
scale = dpi / 72
image_width, image_height, image = rendered(target, 3, dpi)
weakest = []
for word, x_min, y_min, x_max, y_max in main_words:
    if not re.fullmatch(r"F\dB\d|Shine|Inverse|boxed", word):
        continue
    box = [image[y][x] for y in range(int(y_min * scale) + 1, int(y_max * scale))
           for x in range(int(x_min * scale) + 1, int(x_max * scale))]
    ground = max(set(box), key=box.count)
    ink = max(set(box), key=lambda colour: contrast(colour, ground))
    weakest.append((round(contrast(ink, ground), 2), word, ink, ground))
weakest.sort()
check("viewer: every pen pair drawn with a contrast of 3:1 or more",
      len(weakest) == 19 and weakest[0][0] >= 3, str(weakest[:4]))
inks = {}
for _, word, ink, ground in weakest:
    if word[0] == "F":
        inks.setdefault(word[3], set()).add(ink)
check("viewer: on each ground the four pens in four colours",
      all(len(found) == 4 for found in inks.values()) and len(inks) == 4, str(inks))
inverse = next(entry for entry in weakest if entry[1] == "Inverse")
check("viewer: an inverse heading white on black",
      inverse[2] == (255, 255, 255) and inverse[3] == (0, 0, 0), str(inverse))
shine = next(entry for entry in weakest if entry[1] == "Shine")
check("viewer: shine text a colour on the paper", shine[3] == (255, 255, 255) and
      len(set(shine[2])) > 1, str(shine))
status, _, errors = run(["-P", "-o", target, viewer_guide])
check("viewer: -P the printer's reading still",
      status == 0 and "@toc" not in sheet_text(target, 3) and "heading" not in sheet_text(target, 3),
      sheet_text(target, 3)[:300])
bomb = write_guide(os.path.join(viewer_folder, "bomb.guide"),
                   '@macro d0 "xxxxxxxx"\n' +
                   "".join('@macro d%d "@{d%d}@{d%d}"\n' % (n, n - 1, n - 1) for n in range(1, 60)) +
                   '@node main "M"\nfine\n@{d59}\n@{d59}\n')
started = time.monotonic()
status, _, errors = run(["-o", target, "bomb.guide"], cwd=viewer_folder)
check("viewer: a macro bomb is one line, status 0, in little time",
      status == 0 and errors == 'guideprint-pdf: bomb.guide:63: macro "d59" expands too far: '
      "printed unexpanded\n" and time.monotonic() - started < 10, errors)

# --- Hostile input: every label's link over the label itself, wherever the line puts it. ---

hostile = write_guide(os.path.join(work, "hostile.guide"), "".join([
    '@node n "N"\n',
    '\b@{"ab" link n}\n',                      # a backspace in column 0 before the label
    'a\b\b\bb@{"abcd" link n}\n',              # a run of backspaces before it
    "@{b}" + "\b" * 20 + '@{"' + "L" * 61 + '" link n}@{ub}\n',
    "xx\fyy @{\"Go\" link ab}\n",              # a form feed earlier in the line
    "\tX\n@{u}@{i}\tX under@{uu}@{ui} plain\n",  # a tab, plain and underlined in both readings
    "x" * 145 + ' @{"cut" link abc}\n',        # the piece ends after "link "
    '@node ab "AB"\nhere\n@node abc "ABC"\nthere\n']))
target = os.path.join(work, "hostile.pdf")
status, _, errors = run(["-P", "-o", target, hostile])
found = sorted((sheet, " ".join(words_under(target, sheet, rect)), goes_to)
               for sheet, rect, goes_to, _ in annotations_of(target))
check("hostile guide -P: each link over its own label, on the sheet that shows it; none for the "
      "label whose target the piece cut",
      status == 0 and
      found == sorted([(3, "ab", 3), (3, "babcd", 3), (3, "L" * 61, 3), (4, "Go", 5)]),
      str(found))
status, _, errors = run(["-o", target, hostile])
check("hostile guide: status 0", status == 0, errors)
labels = page_labels_of(target)
check("hostile guide: a sheet for the form feed, labelled 1.1",
      labels == ["i", "ii", "1", "1.1", "2", "3"], str(labels))
found = sorted((sheet, " ".join(words_under(target, sheet, rect)), goes_to)
               for sheet, rect, goes_to, _ in annotations_of(target))
check("hostile guide: each link over its own label, on the sheet that shows it, the label after "
      "146 characters too",
      found == sorted([(3, "ab", 3), (3, "babcd", 3), (3, "L" * 61, 3), (4, "Go", 5),
                       (4, "cut", 6)]),
      str(found))
check("hostile guide: every link inside its sheet",
      all(0 <= r[0] < r[2] <= sheet_sizes(target)[sheet - 1][0]
          for sheet, r, _, _ in annotations_of(target)))
xs = [w[1] for w in words_of(target, 4) if w[0] == "X"]
check("an underlined tab goes on to the next tab stop, as a plain one does",
      len(xs) == 2 and abs(xs[0] - xs[1]) < 0.01, str(xs))



size, runs, rules = drawn(target, 4)
check("bold labels in Courier-Bold, the rest in Courier",
      ("/Courier-Bold", "Go") in runs and ("/Courier", "yy ") in runs and
      all(font == "/Courier" for font, text in runs if "X" in text), str(runs))
tab_row = [w for w in words_of(target, 4) if w[0] == "under"]
check("one rule under the underlined run, the tab included: 15 cells from the row's start",
      len(rules) == 1 and abs(rules[0][2] - 15 * 0.6 * size) < 0.01 and tab_row and
      abs(rules[0][0] + rules[0][2] - tab_row[0][3]) < 0.5, "%s %s" % (rules, tab_row))
# The row is the sheet's third (after "yy Go" and a tab): its baseline 2.8 sizes below the top
# margin, the rule a twentieth of the size thick, 0.12 of it below the baseline.
sheet_height = sheet_sizes(target)[3][1]
check("the rule just below its row's baseline, a twentieth of the size thick",
      len(rules) == 1 and abs(rules[0][1] - (sheet_height - 40 - 2.92 * size)) < 0.01 and
      abs(rules[0][3] - 0.05 * size) < 0.01, "%s %s" % (rules, size))

# Control bytes and DEL are spaces in the outline, as on the page; a failure is one line.
controls = write_guide(os.path.join(work, "controls.guide"),
                       '@database "Con\x7ftrols"\n@node a "A\x7fB\x01C"\nx\fy\fz\n@node b "B"\nw\n')
target = os.path.join(work, "controls.pdf")
status, _, errors = run(["-o", target, controls])
check("DEL and control bytes are spaces in the outline and the title",
      [o["title"] for o in qpdf_json(target)["outlines"]] == ["A B C", "B"] and
      pdf_info(target).get("Title", "").strip() == "Con trols", str(qpdf_json(target)["outlines"]))
check("two form feeds in one node's text: sheets 1.1 and 1.2",
      page_labels_of(target) == ["i", "ii", "1", "1.1", "1.2", "2"], str(page_labels_of(target)))
bad = write_guide(os.path.join(work, "bad.guide"), "@database \xff\n")
status, _, errors = run(["-e", "utf-8", bad])
check("a guide that fails has one line, not the count of letters as well",
      status == 1 and errors.count("\n") == 1 and "no @node" in errors, errors)

# A PDF is never written to a terminal.
import pty
for arguments in ([DEMO], ["-o", "-", DEMO]):
    leader, follower = pty.openpty()
    done = subprocess.run([PDF] + arguments, stdout=follower, stderr=subprocess.PIPE, timeout=60)
    os.close(follower)
    os.close(leader)
    check("%s to a terminal: status 2, one line naming -o" % arguments,
          done.returncode == 2 and done.stderr.count(b"\n") == 1 and b"-o FILE" in done.stderr,
          done.stderr)

# The guide itself is never overwritten, through any name.
same = write_guide(os.path.join(work, "same.guide"), "@node a\ntext\n")
os.symlink("same.guide", os.path.join(work, "same-link.guide"))
os.link(same, os.path.join(work, "same-hard.guide"))
for arguments, stdin in ((["-o", same, same], None), (["-o", "same-link.guide", same], None),
                         (["-o", "same-hard.guide"], same), (["-o", "./same.guide", "-"], same)):
    status, _, errors = run(arguments, stdin, cwd=work)
    with open(same, "rb") as kept:
        text = kept.read()
    check("-o the guide itself %s: status 2, the guide kept" % arguments,
          status == 2 and text == b"@node a\ntext\n" and "itself: nothing written" in errors and
          errors.count("\n") == 1, errors)

# --- Running out of memory, or of file size: one line, status 5, nothing left behind. ---
import resource
sanitized = os.environ.get("GUIDEPRINT_SANITIZED") == "ON"


if sanitized:
    print("skipped under the sanitizers: memory limits (their shadow memory needs far more)")
else:
    out_of_memory = 0
    for megabytes in (40, 80, 160, 240, 320, 1024):
        target = os.path.join(work, "limited.pdf")
        done = subprocess.run([PDF, "-o", target, many], capture_output=True,
                              preexec_fn=limited(resource.RLIMIT_AS, megabytes << 20))
        leftovers = [f for f in os.listdir(work) if f.startswith(".limited.pdf")]
        name = "memory limited to %d MB" % megabytes
        if done.returncode == 5:
            out_of_memory += 1
            check(name + ": one line, out of memory", done.stderr == b"guideprint-pdf: out of memory\n",
                  done.stderr)
            check(name + ": no PDF, no temporary file", not os.path.exists(target) and not leftovers)
        else:
            check(name + ": status 0 or 5", done.returncode == 0, done.stderr)
            check(name + ": the whole PDF", done.returncode == 0 and os.path.exists(target) and
                  sheet_count(target) == 40002 and not leftovers)
        if os.path.exists(target):
            os.remove(target)
    check("some of the memory limits are too small", out_of_memory > 0)
target = os.path.join(work, "large.pdf")
done = subprocess.run([PDF, "-o", target, many], capture_output=True,
                      preexec_fn=limited(resource.RLIMIT_FSIZE, 100000))
check("a file size limit: status 5, one line, nothing left behind",
      done.returncode == 5 and b"File too large" in done.stderr and
      done.stderr.count(b"\n") == 1 and not os.path.exists(target) and
      not any(f.startswith(".large.pdf") for f in os.listdir(work)), done.stderr)
# Written in place (the file has a second name), a PDF that cannot have its room leaves the old
# bytes whole: a file size limit below the PDF's size fails before the first byte is touched.
old_bytes = b"the old file, kept whole\n" * 200
with open(target, "wb") as out:
    out.write(old_bytes)
os.link(target, target + ".second")
done = subprocess.run([PDF, "-o", target, many], capture_output=True,
                      preexec_fn=limited(resource.RLIMIT_FSIZE, 100000))
with open(target, "rb") as kept:
    check("in place past the file size limit: status 5, one line, the old bytes whole",
          done.returncode == 5 and b"File too large" in done.stderr and
          done.stderr.count(b"\n") == 1 and kept.read() == old_bytes, done.stderr)
os.remove(target + ".second")
os.remove(target)

# --- Signals: the temporary file goes, and the program ends as the signal would; a signal it
# inherited as ignored stays ignored. ---


def interrupt(sending, ignoring=()):
    """Draws `many` to a file, sends `sending` once the temporary file is there. Returns the
    status, whether the temporary file was seen, and what is left."""
    target = os.path.join(work, "interrupted.pdf")
    def ignore():
        # From each signal's default, whatever the test itself inherited: a shell starts a
        # background job with SIGINT and SIGQUIT ignored.
        signal.signal(sending, signal.SIG_DFL)
        for number in ignoring:
            signal.signal(number, signal.SIG_IGN)
    child = subprocess.Popen([PDF, "-o", target, many], stderr=subprocess.DEVNULL,
                             preexec_fn=ignore)
    seen = False
    for _ in range(3000):
        seen = any(f.startswith(".interrupted.pdf.") for f in os.listdir(work))
        if seen or child.poll() is not None:
            break
        time.sleep(0.005)
    child.send_signal(sending)
    status = child.wait(timeout=120)
    left = sorted(f for f in os.listdir(work) if "interrupted.pdf" in f)
    for name in left:
        os.remove(os.path.join(work, name))
    return status, seen, left


for number in (signal.SIGHUP, signal.SIGINT, signal.SIGTERM, signal.SIGPIPE, signal.SIGQUIT,
               signal.SIGUSR1, signal.SIGUSR2, signal.SIGALRM, signal.SIGXCPU, signal.SIGVTALRM,
               signal.SIGRTMIN, signal.SIGRTMIN + 3):
    status, seen, left = interrupt(number)
    check("signal %d while drawing: the temporary file was there, is gone, and the signal ended "
          "it" % number, seen and status == -number and left == [], "%s %s" % (status, left))
status, seen, left = interrupt(signal.SIGWINCH)
check("a terminal resized while drawing (SIGWINCH): the PDF is written",
      seen and status == 0 and left == ["interrupted.pdf"], "%s %s" % (status, left))
# A terminal as standard output: no PDF goes to it, but -o FILE from it is written.
leader, follower = pty.openpty()
for arguments, wanted in (([DEMO], 2), (["-o", os.path.join(work, "from-tty.pdf"), DEMO], 0)):
    done = subprocess.run([PDF] + arguments, stdout=follower, stderr=subprocess.PIPE)
    check("standard output a terminal, %s: status %d" % (" ".join(arguments[:-1]) or "no -o",
                                                        wanted),
          done.returncode == wanted, done.stderr)
os.close(leader)
os.close(follower)
status, seen, left = interrupt(signal.SIGHUP, (signal.SIGHUP, signal.SIGINT))
check("SIGHUP inherited as ignored (nohup) stays ignored: the PDF is written",
      seen and status == 0 and left == ["interrupted.pdf"], "%s %s" % (status, left))
status, seen, left = interrupt(signal.SIGINT, (signal.SIGINT,))
check("SIGINT inherited as ignored (trap '' INT) stays ignored",
      seen and status == 0 and left == ["interrupted.pdf"], "%s %s" % (status, left))

# --- -o as an ordinary user: never treated worse than the shell's > would treat the file. ---
shared = tempfile.mkdtemp(prefix="guideprint-pdf-user-")
os.chmod(shared, 0o777)
user = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"] if os.geteuid() == 0 else []
user_id = 65534 if user else os.getuid()
user_group = 65534 if user else os.getgid()
demo_copy = os.path.join(shared, "demo.guide")
with open(DEMO, "rb") as source, open(demo_copy, "wb") as out:
    out.write(source.read())
os.chmod(demo_copy, 0o644)


def as_user(arguments, prefix=None, cwd=shared):
    done = subprocess.run((user if prefix is None else prefix) + [PDF] + arguments,
                          capture_output=True, cwd=cwd, timeout=120,
                          env={"PATH": os.environ["PATH"], "PAPERCONF": "/nonexistent"})
    return done.returncode, done.stderr.decode("latin-1")


def users_file(path, text, mode, owner=None, group=None):
    with open(path, "wb") as out:
        out.write(text)
    os.chown(path, user_id if owner is None else owner, user_group if group is None else group)
    os.chmod(path, mode)
    return path


if user and subprocess.run(user + [PDF, "-h"], capture_output=True).returncode != 0:
    print("skipped: -o as an ordinary user (the build folder is closed to user 65534)")
else:
    locked = users_file(os.path.join(shared, "locked.pdf"), b"old", 0o444)
    status, errors = as_user(["-o", "locked.pdf", "demo.guide"])
    with open(locked, "rb") as kept:
        check("-o a file the user may not write: status 5, Permission denied, untouched",
              status == 5 and "Permission denied" in errors and kept.read() == b"old", errors)
    special = users_file(os.path.join(shared, "special.pdf"), b"old", 0o6755)
    status, errors = as_user(["-o", "special.pdf", "demo.guide"])
    check("-o a setuid, setgid file: all twelve bits of the mode kept",
          status == 0 and stat.S_IMODE(os.stat(special).st_mode) == 0o6755 and is_pdf(special),
          "%s %o" % (errors, stat.S_IMODE(os.stat(special).st_mode)))
    closed = os.path.join(shared, "closed")
    os.mkdir(closed)
    users_file(os.path.join(closed, "mine.pdf"), b"old", 0o644)
    os.chmod(closed, 0o555)
    status, errors = as_user(["-o", "closed/mine.pdf", "demo.guide"])
    check("-o a writable file in a folder the user may not write: written in place",
          status == 0 and is_pdf(os.path.join(closed, "mine.pdf")) and
          sorted(os.listdir(closed)) == ["mine.pdf"], errors)
    status, errors = as_user(["-o", "closed/new.pdf", "demo.guide"])
    check("-o a new file in that folder: Permission denied, as >",
          status == 5 and "Permission denied" in errors and
          sorted(os.listdir(closed)) == ["mine.pdf"], errors)
    os.makedirs(os.path.join(shared, "one"))
    os.makedirs(os.path.join(shared, "two"))
    users_file(os.path.join(shared, "two", "target.pdf"), b"old", 0o644)
    os.symlink("../two/target.pdf", os.path.join(shared, "one", "link.pdf"))
    status, errors = as_user(["-o", "one/link.pdf", "demo.guide"])
    check("-o a relative symbolic link in another folder: the file it names is written",
          status == 0 and os.path.islink(os.path.join(shared, "one", "link.pdf")) and
          is_pdf(os.path.join(shared, "two", "target.pdf")), errors)
    two_names = users_file(os.path.join(shared, "first.pdf"), b"old", 0o644)
    os.link(two_names, os.path.join(shared, "second.pdf"))
    status, errors = as_user(["-o", "first.pdf", "demo.guide"])
    check("-o a file with a second name: both names keep it",
          status == 0 and is_pdf(os.path.join(shared, "second.pdf")) and
          os.stat(two_names).st_nlink == 2, errors)
    # The user's own file with an ACL that lets another user read it and an attribute of its
    # own: replaced, both kept.
    shared_file = users_file(os.path.join(shared, "shared.pdf"), b"old", 0o640)
    if shutil.which("setfacl") and subprocess.run(
            ["setfacl", "-m", "u:1:r,m::r", shared_file], capture_output=True).returncode == 0:
        os.setxattr(shared_file, "user.origin", b"disk 5")
        acl = subprocess.run(["getfacl", "-c", shared_file], capture_output=True, text=True).stdout
        status, errors = as_user(["-o", "shared.pdf", "demo.guide"])
        check("-o the user's file with an ACL and an attribute: both kept",
              status == 0 and is_pdf(shared_file) and
              os.getxattr(shared_file, "user.origin") == b"disk 5" and
              subprocess.run(["getfacl", "-c", shared_file], capture_output=True,
                             text=True).stdout == acl, errors)
    else:
        print("skipped: -o a file with an ACL as an ordinary user (no setfacl, or no ACLs here)")
    fifo = os.path.join(shared, "pipe")
    os.mkfifo(fifo)
    os.chmod(fifo, 0o666)
    reader = subprocess.Popen(["timeout", "60", "cat", fifo], stdout=subprocess.PIPE)
    status, errors = as_user(["-o", "pipe", "demo.guide"])
    received = reader.communicate(timeout=90)[0]
    check("-o a FIFO: written through it", status == 0 and received.startswith(b"%PDF") and
          received.rstrip().endswith(b"%%EOF"), errors)
    if user:
        # The user's file of another group of the user's: replaced, its group kept.
        grouped = users_file(os.path.join(shared, "grouped.pdf"), b"old", 0o640, group=100)
        inode = os.stat(grouped).st_ino
        status, errors = as_user(["-o", "grouped.pdf", "demo.guide"],
                                 ["setpriv", "--reuid=65534", "--regid=65534", "--groups=100"])
        kept = os.stat(grouped)
        check("-o the user's file of another group of the user's: replaced, the group kept",
              status == 0 and kept.st_ino != inode and kept.st_gid == 100 and
              stat.S_IMODE(kept.st_mode) == 0o640 and is_pdf(grouped), errors)
        # A set-group-ID file in a set-group-ID folder of a group the user is not in: a
        # replacement would lose the bit, so it is written in place, its group kept, its bit
        # as the kernel leaves it after the user's write (as after >: newer kernels drop it).
        setgid_folder = os.path.join(shared, "setgid")
        os.mkdir(setgid_folder)
        os.chown(setgid_folder, 65534, 100)
        os.chmod(setgid_folder, 0o2777)
        setgid_file = users_file(os.path.join(setgid_folder, "mine.pdf"), b"old", 0o2664, group=100)
        inode = os.stat(setgid_file).st_ino
        status, errors = as_user(["-o", "setgid/mine.pdf", "demo.guide"])
        kept = os.stat(setgid_file)
        check("-o a set-group-ID file in such a folder, of a group not the user's: written in "
              "place, its group and mode kept",
              status == 0 and kept.st_ino == inode and kept.st_gid == 100 and
              stat.S_IMODE(kept.st_mode) in (0o2664, 0o664) and is_pdf(setgid_file) and
              sorted(os.listdir(setgid_folder)) == ["mine.pdf"],
              "%s %o" % (errors, stat.S_IMODE(kept.st_mode)))
        # A file of root's that the user's group may write: the owner cannot be kept by a
        # replacement, so it is written in place.
        group_file = users_file(os.path.join(shared, "group.pdf"), b"old", 0o664, 0, 100)
        status, errors = as_user(["-o", "group.pdf", "demo.guide"],
                                 ["setpriv", "--reuid=65534", "--regid=65534", "--groups=100"])
        kept = os.stat(group_file)
        check("-o root's file, group-writable: owner and group kept",
              status == 0 and (kept.st_uid, kept.st_gid) == (0, 100) and
              stat.S_IMODE(kept.st_mode) == 0o664 and is_pdf(group_file), errors)
    else:
        print("skipped: a file of another owner (needs root to make one)")

# --- -o in a sticky folder with the kernel's protections on: refused exactly where the shell's
# > is refused (another user's link, file or FIFO there), the target untouched. Root only: it
# sets the protections for the check and puts them back. ---
def protection(name, value=None):
    path = "/proc/sys/fs/" + name
    if value is None:
        with open(path) as current:
            return current.read().strip()
    with open(path, "w") as setting:
        setting.write(value)


def shell_refuses(name, cwd):
    return subprocess.run(["sh", "-c", "echo x > '%s'" % name], cwd=cwd,
                          capture_output=True).returncode != 0


names = ("protected_symlinks", "protected_regular", "protected_fifos")
try:
    saved = [protection(n) for n in names] if os.geteuid() == 0 else None
    for n, value in zip(names, ("1", "2", "2")):
        protection(n, value)
except OSError:
    saved = None
if saved is None:
    print("skipped: -o with the kernel's sticky-folder protections (needs root and /proc/sys)")
else:
    try:
        sticky = tempfile.mkdtemp(prefix="guideprint-pdf-sticky-")
        os.chmod(sticky, 0o1777)
        victim = os.path.join(work, "victim.txt")
        with open(victim, "w") as out:
            out.write("victim")
        os.symlink(victim, os.path.join(sticky, "their-link.pdf"))
        os.lchown(os.path.join(sticky, "their-link.pdf"), 65534, 65534)
        users_file(os.path.join(sticky, "their-file.pdf"), b"theirs", 0o666, 65534, 65534)
        os.mkfifo(os.path.join(sticky, "their-fifo.pdf"), 0o666)
        os.chown(os.path.join(sticky, "their-fifo.pdf"), 65534, 65534)
        with open(os.path.join(sticky, "mine.pdf"), "w") as out:
            out.write("mine")
        for name in ("their-link.pdf", "their-file.pdf", "their-fifo.pdf", "mine.pdf"):
            refused = shell_refuses(name, sticky) if name != "mine.pdf" else False
            try:  # a FIFO the kernel lets through would wait for a reader
                done = subprocess.run([PDF, "-o", os.path.join(sticky, name), DEMO],
                                      capture_output=True, timeout=30)
                status, errors = done.returncode, done.stderr.decode("latin-1")
            except subprocess.TimeoutExpired:
                status, errors = 0, "waited on the FIFO"
            check("-o %s in a sticky folder: refused as the shell refuses it" % name,
                  (status != 0) == refused and (not refused or "Permission denied" in errors),
                  "%s %s %s" % (refused, status, errors))
        with open(victim, "rb") as kept:
            check("-o through another user's link in a sticky folder: its target untouched",
                  kept.read() == b"victim")
    finally:
        for n, value in zip(names, saved):
            protection(n, value)
        subprocess.run(["rm", "-rf", sticky])


# Pictures: a small package linking one of each kind every way a guide shows one. Each is on
# the sheet its links go to, its pixels within 8 of 255 of netpbm's decoding (16 for JPEG and
# HAM), at its aspect, inside the margins; a damaged one is named by -v and not drawn.
def page_images(path):
    """For each sheet (from 1): the images it draws, as (width, height, [a, b, c, d, e, f])."""
    document = json.loads(subprocess.run(
        ["qpdf", "--json", "--json-stream-data=inline", "--decode-level=generalized", path],
        capture_output=True).stdout)
    objects = objects_of(document)
    streams = {k[4:] if k.startswith("obj:") else k: v for k, v in document["qpdf"][1].items()}
    found = []
    for page in document["pages"]:
        images = []
        page_object = objects[page["object"]]
        resources = page_object.get("/Resources", {})
        if isinstance(resources, str):
            resources = objects[resources]
        xobjects = resources.get("/XObject", {})
        contents = page_object["/Contents"]
        for reference in contents if isinstance(contents, list) else [contents]:
            data = base64.b64decode(streams[reference]["stream"]["data"]).decode("latin-1")
            for match in re.finditer(r"((?:-?[\d.]+ ){6})cm\s*/(\w+) Do", data):
                image = objects[xobjects["/" + match.group(2)]] if "/" + match.group(2) in \
                    xobjects else {}
                image = image.get("stream", {}).get("dict", image)
                images.append((image.get("/Width"), image.get("/Height"),
                               [float(v) for v in match.group(1).split()]))
        found.append(images)
    return found


def netpbm(command, data):
    """`data` through the netpbm pipeline `command`; its output."""
    return subprocess.run(command, shell=True, input=data, capture_output=True).stdout


def ppm_pixels(ppm):
    fields = ppm.split(maxsplit=4)
    return int(fields[1]), int(fields[2]), fields[4]


if all(shutil.which(t) for t in ("ppmtoilbm", "ilbmtoppm", "pnmtopng", "pnmtojpeg", "ppmtogif",
                                 "pdfimages")):
    package = os.path.join(work, "pictures")
    os.makedirs(os.path.join(package, "pics"))
    width, height = 40, 24
    source = b"P6\n%d %d\n255\n" % (width, height) + bytes(
        v for y in range(height) for x in range(width)
        for v in (x * 6, y * 10, 200 if (x // 5 + y // 4) % 2 else 40))
    made = {
        "pics/plain.iff": netpbm("ppmtoilbm", source),
        "pics/ham": netpbm("ppmtoilbm -ham6", source),
        "pics/b.png": netpbm("pnmtopng -interlace", source),
        "pics/c.jpg": netpbm("pnmtojpeg -quality=95 -progressive", source),
        "pics/d.gif": netpbm("ppmquant 64 2>/dev/null | ppmtogif 2>/dev/null", source),
    }
    reference = {
        "pics/plain.iff": ("ilbmtoppm", 8), "pics/ham": ("ilbmtoppm", 16),
        "pics/b.png": ("pngtopnm", 8), "pics/c.jpg": ("jpegtopnm", 16),
        "pics/d.gif": ("giftopnm", 8),
    }
    for name, data in made.items():
        with open(os.path.join(package, name), "wb") as out:
            out.write(data)
    with open(os.path.join(package, "pics/bad.iff"), "wb") as out:
        out.write(made["pics/plain.iff"][:200])
    write_guide(os.path.join(package, "Main.guide"),
                '@database "Pictures"\n@node main "Pictures"\n'
                '@{"Plain" link pics/plain.iff/main}\n'
                '@{"Ham" system "run >NIL: SYS:Utilities/MultiView pics/ham"}\n'
                '@{"Png" link pics/b.png}\n'
                '@{"Jpeg" rx "multiview pics/c.jpg"}\n'
                '@{"Gif" alink pics/d.gif/main}\n'
                '@{"Bad" link pics/bad.iff/main}\n'
                '@{"Sound" system "play pics/beep.8svx"}\n@endnode\n')
    out = os.path.join(package, "out.pdf")
    status, _, errors = run(["-f", "-v", "-o", out, "Main.guide"], cwd=package)
    check("pictures: the package is bound, status 0", status == 0, errors)
    check("pictures: the damaged one is named with its problem",
          'Main.guide:8: "Bad" -> pics/bad.iff/main: not a picture it can read: its BODY ends'
          in errors, errors)
    check("pictures: a command that shows no picture is named",
          'Main.guide:9: "Sound" -> play pics/beep.8svx: runs a command: not printed' in errors,
          errors)
    links = annotations_of(out)
    images = page_images(out)
    labels = ["Plain", "Ham", "Png", "Jpeg", "Gif"]
    goes_to = {}
    for sheet, rect, destination, _ in links:
        words = words_under(out, sheet, rect)
        if words and words[0] in labels:
            goes_to[words[0]] = destination
    check("pictures: a link over each label", sorted(goes_to) == sorted(labels), goes_to)
    sizes = sheet_sizes(out)
    for label, name in zip(labels, made):
        sheet = goes_to.get(label)
        if sheet is None:
            continue
        drawn_images = images[sheet - 1]
        check("pictures: %s's sheet draws one picture, %dx%d" % (name, width, height),
              [(w, h) for w, h, _ in drawn_images] == [(width, height)], drawn_images)
        if len(drawn_images) != 1:
            continue
        a, _, _, d, e, f = drawn_images[0][2]
        sheet_width, sheet_height = sizes[sheet - 1]
        check("pictures: %s inside the margins" % name,
              e >= MARGIN and f >= MARGIN and e + a <= sheet_width - MARGIN and
              f + d <= sheet_height - MARGIN, drawn_images[0])
        check("pictures: %s at its aspect" % name, abs(a / d - width / height) < 1e-3,
              drawn_images[0])
        check("pictures: %s's sheet is headed by its file name" % name,
              os.path.basename(name) in
              next((line for line in sheet_text(out, sheet).splitlines() if line.strip()), ""),
              sheet_text(out, sheet))
        extracted = os.path.join(package, "extracted")
        subprocess.run(["pdfimages", "-f", str(sheet), "-l", str(sheet), out, extracted])
        with open(extracted + "-000.ppm", "rb") as image:
            _, _, pixels = ppm_pixels(image.read())
        command, tolerance = reference[name]
        _, _, expected = ppm_pixels(netpbm(command, made[name]))
        worst = max((abs(x - y) for x, y in zip(pixels, expected)), default=256)
        check("pictures: %s's pixels as netpbm reads them, within %d" % (name, tolerance),
              len(pixels) == len(expected) and worst <= tolerance, worst)
    outline = qpdf_json(out).get("outlines", [])
    titles = [(entry["title"], [kid["title"] for kid in entry["kids"]]) for entry in outline]
    check("pictures: their outline entries under the guide",
          titles == [("Pictures", ["Pictures", "plain.iff", "ham", "b.png", "c.jpg", "d.gif"])],
          titles)
else:
    print("pictures: skipped, netpbm or pdfimages is missing")


# Archives: a package with pictures and a Latin-1 name, packed by LHA with each method at
# each header level, gives the PDF of the folder bound with -f; bad archives are refused with
# one line and nothing written.
def lha_fix_name(archive, placeholder, name):
    """`archive` (header levels 0 and 1) with the member name `placeholder` spelt `name`, of the
    same length, and its header's sum made again."""
    at = archive.index(placeholder)
    start = 0
    while start + archive[start] + 2 <= at:  # the header that holds it
        header = archive[start] + 2
        packed = int.from_bytes(archive[start + 7:start + 11], "little")
        start += header + packed
    fixed = archive[:at] + name + archive[at + len(name):]
    size = fixed[start]
    total = sum(fixed[start + 2:start + 2 + size]) & 0xFF
    return fixed[:start + 1] + bytes([total]) + fixed[start + 2:]


if shutil.which("jlha") and all(shutil.which(t) for t in ("ppmtoilbm", "pnmtopng")):
    package = os.path.join(work, "archived")
    os.makedirs(os.path.join(package, "Disk", "pics"))
    picture = netpbm("pnmtopng", b"P6\n4 2\n255\n" + bytes(range(24)))
    with open(os.path.join(package, "Disk", "pics", "a.png"), "wb") as out:
        out.write(picture)
    write_guide(os.path.join(package, "Disk", "Main.guide"),
                '@database "Archived"\n@node main "Main"\n'
                '@{"News" link news/today.guide/main} @{"Pic" link pics/a.png}\n'
                '@{"Note" link caf\xe9.txt/main}\n' + "A line of the main guide.\n" * 40 +
                "@endnode\n")
    os.makedirs(os.path.join(package, "Disk", "news"))
    write_guide(os.path.join(package, "Disk", "news", "today.guide"),
                '@database "Today"\n@node main "Today"\n@{"Back" link /Main.guide/main}\n')
    with open(os.path.join(package, "Disk", "cafX.txt"), "wb") as out:
        out.write(b"Caf\xe9 au lait.\n" * 30)
    members = ["Disk/Main.guide", "Disk/news/today.guide", "Disk/pics/a.png", "Disk/cafX.txt"]
    # The folder, its text by its Latin-1 name.
    os.rename(os.path.join(package, "Disk", "cafX.txt"), os.path.join(package, "Disk", "cafe.bak"))
    folder_pdf = os.path.join(package, "folder.pdf")
    os.link(os.path.join(package, "Disk", "cafe.bak"),
            os.path.join(package, "Disk").encode() + b"/caf\xe9.txt")
    status, _, errors = run(["-f", "-o", folder_pdf, "Disk/Main.guide"], cwd=package)
    check("archives: the folder binds, status 0", status == 0 and errors == "", errors)
    os.rename(os.path.join(package, "Disk", "cafe.bak"), os.path.join(package, "Disk", "cafX.txt"))
    with open(folder_pdf, "rb") as made_pdf:
        folder_bytes = made_pdf.read()
    for method in "567":
        for level in "012":
            archive = os.path.join(package, "disk-%s-%s.lha" % (method, level))
            subprocess.run(["jlha", "c%so%sq" % (level, method), archive] + members, cwd=package,
                           capture_output=True)
            with open(archive, "rb") as packed:
                data = packed.read()
            if level != "2":  # the Latin-1 name, as the Amiga wrote it
                data = lha_fix_name(data, b"cafX.txt", b"caf\xe9.txt")
                with open(archive, "wb") as packed:
                    packed.write(data)
            name = "lh%s at level %s" % (method, level)
            check("archives: %s is packed so" % name, data[2:7] == b"-lh%s-" % method.encode(),
                  data[:8])
            out = os.path.join(package, "archive.pdf")
            status, _, errors = run(["-f", "-o", out, os.path.basename(archive)], cwd=package)
            check("archives: %s binds, status 0" % name, status == 0, errors)
            if level == "2":
                check("archives: %s without the Latin-1 name, its link told" % name,
                      "1 link leads nowhere" in errors, errors)
                continue
            with open(out, "rb") as made_pdf:
                check("archives: %s gives the folder's PDF" % name, made_pdf.read() == folder_bytes)
    bad = {
        "disk.lzx": (b"LZX" + bytes(20), 3, "disk.lzx: LZX archives are not supported: unpack it first"),
        "damaged.lha": (data[:len(data) // 2], 3, "damaged.lha: a damaged archive ("),
    }
    subprocess.run(["jlha", "c1o5q", os.path.join(package, "texts.lha"), "Disk/cafX.txt"],
                   cwd=package, capture_output=True)
    with open(os.path.join(package, "texts.lha"), "rb") as packed:
        bad["texts.lha"] = (packed.read(), 1, "texts.lha holds no guide: nothing to print")
    for name, (data, status_wanted, message) in bad.items():
        with open(os.path.join(package, name), "wb") as out_file:
            out_file.write(data)
        out = os.path.join(package, "refused.pdf")
        status, _, errors = run(["-f", "-o", out, name], cwd=package)
        check("archives: %s refused with status %d and one line" % (name, status_wanted),
              status == status_wanted and len(errors.splitlines()) == 1 and
              errors.startswith("guideprint-pdf: " + message), (status, errors))
        check("archives: %s writes nothing" % name, not os.path.exists(out))
else:
    print("archives: skipped, jlha or netpbm is missing")

subprocess.run(["chmod", "-R", "u+w", shared])
subprocess.run(["rm", "-rf", shared])

subprocess.run(["rm", "-rf", work, work + "-alias"])
if failures:
    print("%d failed" % len(failures))
    sys.exit(1)
print("pdf: sheets, papers, text, margins, outline, links, labels, encodings and every error "
      "path as expected")
