#!/usr/bin/env bash
# guideprint-pdf as a user runs it: the demo to PDF from a file and from standard input, on
# Letter and on A4 chosen by -p, by PAPERSIZE and by a paper file named by PAPERCONF, one sheet
# per document page (one per form feed) of the right size, each running header on its sheet;
# wide guides at a narrower pitch, or warned about; every error path with its status and
# message, and no PDF left behind by a failure.
#   tests/printing_test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
export LC_ALL=C
source_dir=$(cd "$1" && pwd)
build_dir=$(cd "$2" && pwd)
for tool in /usr/lib/cups/filter/texttopdf /usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd \
  "$(command -v pdfinfo || echo pdfinfo)" "$(command -v pdftotext || echo pdftotext)"; do
  if [ ! -e "$tool" ]; then
    echo "skipped: $tool is missing (Debian packages cups-filters, poppler-utils)"
    exit 77
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pdf=$source_dir/tools/guideprint-pdf
demo=$source_dir/examples/demo.guide
export GUIDEPRINT=$build_dir/guideprint
if [ -n "${GUIDEPRINT_EMULATOR:-}" ]; then
  # A cross build's program runs under the emulator, under its own name.
  printf '#!/bin/sh\nexec %s -0 "$0" %s "$@"\n' "$GUIDEPRINT_EMULATOR" "$build_dir/guideprint" \
    >"$work/guideprint"
  chmod +x "$work/guideprint"
  GUIDEPRINT=$work/guideprint
fi
unset PAPERSIZE PAPERCONF PDF_TEXT_LAYER

failures=0
check() {  # what, condition
  if ! eval "$2"; then
    echo "FAILED: $1"
    failures=$((failures + 1))
  fi
}
sheets() { pdfinfo "$1" | awk '/^Pages:/ {print $2}'; }
sheet_size() { pdfinfo "$1" | awk '/^Page size:/ {print $3 "x" $5}'; }
form_feeds() { "$GUIDEPRINT" <"$1" | tr -cd '\f' | wc -c; }
size_of() { [ "$1" = a4 ] && echo 595x842 || echo 612x792; }

# The demo's document, split at form feeds: sheet k shows part k - 1 (the title page is part 0).
"$GUIDEPRINT" <"$demo" | tr -d '\r' >"$work/document"
pages=$(tr -cd '\f' <"$work/document" | wc -c)
check "the demo shows a Latin-1 letter" "grep -q $'\xe9' '$work/document'"

# Every way of naming the paper, from a file and from standard input.
printf '# the paper of this machine\n\n  A4  \n' >"$work/papersize-a4"
printf 'letter\n' >"$work/papersize-letter"
while read -r paper how; do
  case $how in
    option) "$pdf" "$demo" -p "$paper" >"$work/out.pdf" ;;
    option-stdin) "$pdf" -p "$paper" - <"$demo" >"$work/out.pdf" ;;
    option-output) "$pdf" -p "$paper" -o "$work/out.pdf" <"$demo" ;;
    environment) PAPERSIZE=$paper "$pdf" "$demo" >"$work/out.pdf" ;;
    paper-file) PAPERCONF=$work/papersize-$paper "$pdf" <"$demo" >"$work/out.pdf" ;;
  esac
  status=$?
  check "$paper by $how: exit status 0 (got $status)" '[ "$status" = 0 ]'
  check "$paper by $how: $pages sheets for $pages form feeds (got $(sheets "$work/out.pdf"))" \
    '[ "$(sheets "$work/out.pdf")" = "$pages" ]'
  expected_size=$(size_of "$(tr '[:upper:]' '[:lower:]' <<<"$paper")")
  check "$paper by $how: sheet size $expected_size (got $(sheet_size "$work/out.pdf"))" \
    '[ "$(sheet_size "$work/out.pdf")" = "$expected_size" ]'
done <<'CASES'
letter option
a4 option
LETTER option-stdin
a4 option-output
a4 environment
Letter environment
a4 paper-file
letter paper-file
CASES

# Each running header stands on its sheet: pdftotext reads the text layer of the filter's
# built-in fonts (the header lines are ASCII).
for paper in letter a4; do
  PDF_TEXT_LAYER=1 "$pdf" -p "$paper" "$demo" >"$work/text.pdf"
  for ((part = 2; part < pages; part++)); do
    header=$(awk -v part="$part" 'BEGIN {RS = "\f"} NR == part + 1 {split($0, l, "\n"); print l[2]}' \
      "$work/document" | tr -s ' ' | sed 's/^ //; s/ $//')
    sheet=$(pdftotext -layout -f $((part + 1)) -l $((part + 1)) "$work/text.pdf" - |
      tr -s ' ' | sed 's/^ //; s/ $//')
    check "$paper: sheet $((part + 1)) shows the header '$header'" \
      '[ -n "$header" ] && grep -qxF "$header" <<<"$sheet"'
  done
done

# one_sheet_per_page LABEL GUIDE [PDF_TEXT_LAYER]: on both papers, status 0, nothing said on
# standard error, and one sheet per form feed; the PDF stays in $work/<paper>.pdf.
one_sheet_per_page() {
  local paper status feeds
  feeds=$(form_feeds "$2")
  for paper in letter a4; do
    PDF_TEXT_LAYER=${3:-0} "$pdf" -p "$paper" "$2" >"$work/$paper.pdf" 2>"$work/errors"
    status=$?
    check "$paper, $1: status 0, nothing said (got $status: $(cat "$work/errors"))" \
      '[ "$status" = 0 ] && [ ! -s "$work/errors" ]'
    check "$paper, $1: $feeds sheets (got $(sheets "$work/$paper.pdf"))" \
      '[ "$(sheets "$work/$paper.pdf")" = "$feeds" ]'
  done
}

# Wide guides: 100-column lines print whole at a narrower pitch, one sheet per page; 159-column
# lines wrap at the narrowest, and the command says so.
wide_guide() {  # columns, file: a guide of two pages full of lines that wide
  {
    echo '@node wide "Wide"'
    for ((line = 0; line < 100; line++)); do
      printf '%03d%s\n' "$line" "$(head -c $(($1 - 3)) /dev/zero | tr '\0' w)"
    done
  } >"$2"
}
wide_guide 100 "$work/wide100.guide"
wide_guide 159 "$work/wide159.guide"
one_sheet_per_page "100 columns" "$work/wide100.guide" 1
for paper in letter a4; do
  check "$paper, 100 columns: a whole line on its sheet" \
    "pdftotext -layout '$work/$paper.pdf' - | grep -q '^ *099w\{97\}\$'"

  "$pdf" -p "$paper" "$work/wide159.guide" >"$work/wide.pdf" 2>"$work/errors"
  status=$?
  check "$paper, 159 columns: status 0 (got $status)" '[ "$status" = 0 ]'
  check "$paper, 159 columns: one line that says the lines wrap (got: $(cat "$work/errors"))" \
    '[ "$(wc -l <"$work/errors")" = 1 ] && grep -q "159 columns.*wrap" "$work/errors"'
done

# Tabs count to the next multiple of 8 columns: lines of 12 tabs and a letter need 97 columns,
# and wrapped at 10 characters per inch they would push the page onto a second sheet.
{
  echo '@node tabs "Tabs"'
  for ((line = 0; line < 50; line++)); do printf '\t\t\t\t\t\t\t\t\t\t\t\tx\n'; done
} >"$work/tabs.guide"
one_sheet_per_page "tabs to column 97" "$work/tabs.guide"

# A title page of 100 fenced remarks, taller than a sheet at 6 lines per inch, still takes one.
{
  printf '@database "Long"\n@remark -*-\n'
  for ((line = 0; line < 100; line++)); do echo "@remark remark $line"; done
  printf '@remark -*-\n@node a "A"\ntext\n'
} >"$work/tall.guide"
one_sheet_per_page "a tall title page" "$work/tall.guide"

# Errors: status, a one-line message (a usage line too for usage errors), and no PDF left.
printf '@database "no nodes"\n' >"$work/no-node.guide"
sed "s|^filter=.*|filter=$work/missing/texttopdf|" "$pdf" >"$work/no-filter-pdf"
chmod +x "$work/no-filter-pdf"
while IFS='|' read -r name status message command; do
  rm -f "$work/out.pdf"
  actual=0
  (cd "$work" && eval "$command") >"$work/stdout" 2>"$work/errors" || actual=$?
  check "$name: status $status (got $actual)" '[ "$actual" = "$status" ]'
  check "$name: says '$message' (got: $(head -c 300 "$work/errors"))" \
    'grep -q "^guideprint-pdf: .*$message" "$work/errors"'
  check "$name: leaves no out.pdf" '[ ! -e "$work/out.pdf" ] && ! ls "$work"/.out.pdf.* 2>/dev/null'
done <<CASES
an unknown option|2|unknown option -x|"$pdf" -x "$demo" -o out.pdf
a missing option value|2|option -p needs a value|"$pdf" "$demo" -p
two guides|2|one guide at most|"$pdf" -o out.pdf "$demo" "$demo"
an unknown paper|2|use a4 or letter|"$pdf" -p legal -o out.pdf "$demo"
an unknown paper from the environment|2|'legal' is not supported|PAPERSIZE=legal "$pdf" -o out.pdf "$demo"
a missing guide|3|cannot read nowhere.guide: no such file|"$pdf" -o out.pdf nowhere.guide
no CUPS filter|4|install the Debian package cups-filters|"$work/no-filter-pdf" -o out.pdf "$demo"
a guide without nodes|1|has no @node line: nothing to print|"$pdf" -o out.pdf no-node.guide
without nodes, on standard input|1|the guide has no @node line|"$pdf" -o out.pdf <no-node.guide
a failing filter|5|guideprint failed|"$pdf" -o out.pdf /
CASES
usage_line="usage: guideprint-pdf [-p a4|letter] [-o out.pdf] [guide]"
said=$("$pdf" -x 2>&1)
check "a usage error prints the usage line (got: $said)" 'grep -qxF "$usage_line" <<<"$said"'
said=$("$pdf" / 2>&1 >/dev/null)
check "a failing filter shows its own message (got: $said)" \
  'grep -qx "guideprint: read error: Is a directory" <<<"$said"'
said=$("$pdf" -h)
status=$?
check "-h prints the usage line and exits 0 (got $status: $said)" \
  '[ "$status" = 0 ] && [ "$said" = "$usage_line" ]'

[ "$failures" -eq 0 ] || exit 1
echo "printing: every paper, wide guides and every error path as expected"
