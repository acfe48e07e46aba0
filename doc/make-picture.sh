#!/usr/bin/env bash
# Makes doc/demo-page.png, the first node page of examples/demo.guide as guideprint-pdf draws it
# on Letter paper (see "Printing" in README.md). Needs a built guideprint-pdf (build/ by
# default, or GUIDEPRINT_PDF=path) and poppler-utils.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
pdf=${GUIDEPRINT_PDF:-$top/build/guideprint-pdf}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$pdf" -p letter "$top/examples/demo.guide" >"$work/demo.pdf"
# Sheet 1 is the title page and sheet 2 the page that ends it; sheet 3 is page 1.
pdftoppm -f 3 -l 3 -r 96 -png -singlefile "$work/demo.pdf" "$work/page"
cp "$work/page.png" "$top/doc/demo-page.png"
echo "wrote doc/demo-page.png"
