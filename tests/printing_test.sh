#!/usr/bin/env bash
# Prints the demo guide to PDF through the CUPS text filter, as README.md says, on Letter and
# on A4: one sheet per document page (one per form feed), and on each sheet the node title and
# page number of the running header that the document put there.
set -euo pipefail
export LC_ALL=C
source_dir=$(cd "$1" && pwd)
build_dir=$(cd "$2" && pwd)
for tool in /usr/lib/cups/filter/texttopdf /usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd \
  "$(command -v pdfinfo || echo pdfinfo)" "$(command -v pdftotext || echo pdftotext)" \
  "$(command -v iconv || echo iconv)"; do
  if [ ! -e "$tool" ]; then
    echo "skipped: $tool is missing (Debian packages cups-filters, poppler-utils)"
    exit 77
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export GUIDEPRINT=$build_dir/guideprint

# The document's pages, split at form feeds: page k of the PDF is part k - 1 (the title page is
# part 0), and the final form feed ends the last page.
"$GUIDEPRINT" <"$source_dir/examples/demo.guide" | tr -d '\r' >"$work/document"
pages=$(tr -cd '\f' <"$work/document" | wc -c)
grep -q $'\xe9' "$work/document" || { echo "the demo shows no Latin-1 letter"; exit 1; }

failures=0
check() {
  if ! eval "$2"; then
    echo "FAILED: $1"
    failures=$((failures + 1))
  fi
}

for paper in letter a4; do
  "$source_dir/tools/guide-to-pdf.sh" "$paper" <"$source_dir/examples/demo.guide" >"$work/$paper.pdf"
  sheets=$(pdfinfo "$work/$paper.pdf" | awk '/^Pages:/ {print $2}')
  size=$(pdfinfo "$work/$paper.pdf" | awk '/^Page size:/ {print $3 "x" $5}')
  expected_size=$([ "$paper" = letter ] && echo 612x792 || echo 595x842)
  check "$paper: $pages sheets for $pages form feeds (got $sheets)" '[ "$sheets" = "$pages" ]'
  check "$paper: sheet size $expected_size (got $size)" '[ "$size" = "$expected_size" ]'

  # pdftotext reads the text layer of the filter's built-in fonts; the header lines are ASCII.
  PDF_TEXT_LAYER=1 "$source_dir/tools/guide-to-pdf.sh" "$paper" \
    <"$source_dir/examples/demo.guide" >"$work/$paper-text.pdf"
  for ((part = 2; part < pages; part++)); do
    header=$(awk -v part="$part" 'BEGIN {RS = "\f"} NR == part + 1 {split($0, l, "\n"); print l[2]}' \
      "$work/document" | tr -s ' ' | sed 's/^ //; s/ $//')
    sheet=$(pdftotext -layout -f $((part + 1)) -l $((part + 1)) "$work/$paper-text.pdf" - |
      tr -s ' ' | sed 's/^ //; s/ $//')
    check "$paper: sheet $((part + 1)) shows the header '$header'" \
      '[ -n "$header" ] && grep -qxF "$header" <<<"$sheet"'
  done
done

[ "$failures" -eq 0 ] || exit 1
echo "printing: $pages sheets on Letter and on A4, each header on its sheet"
