#!/usr/bin/env bash
# Prints a guide to PDF through the CUPS text filter, one sheet per document page:
#   tools/guide-to-pdf.sh [letter|a4] < manual.guide > manual.pdf
# The document's 63-line pages go on a 66-line form (6 lines per inch, 10 characters per inch);
# its Latin-1 text is converted to UTF-8, which is what the filter reads. Set GUIDEPRINT to
# use another guideprint than the one on PATH; set PDF_TEXT_LAYER=1 to use the filter's
# built-in fonts, which pdftotext can read but which lack most non-ASCII letters.
set -euo pipefail
paper=${1:-letter}
filter=/usr/lib/cups/filter/texttopdf
ppd=/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd
case $paper in
  letter) options="PageSize=Letter cpi=10 lpi=6 page-top=0 page-bottom=0 page-left=18 page-right=18" ;;
  a4) options="PageSize=A4 cpi=10 lpi=6 page-top=25 page-bottom=25 page-left=12 page-right=12" ;;
  *) echo "usage: $0 [letter|a4] < guide > pdf" >&2; exit 2 ;;
esac
for needed in "$filter" "$ppd"; do
  [ -e "$needed" ] || { echo "$0: $needed is missing (Debian package cups-filters)" >&2; exit 2; }
done
fonts=(CHARSET=utf-8)
[ "${PDF_TEXT_LAYER:-0}" = 1 ] && fonts=(-u CHARSET)
"${GUIDEPRINT:-guideprint}" | iconv -f ISO-8859-1 -t UTF-8 |
  env "${fonts[@]}" PPD="$ppd" "$filter" 1 "${USER:-guideprint}" guide 1 "$options" 2>/dev/null
