#!/usr/bin/env bash
# Makes doc/demo-page.png, the first node page of examples/demo.guide as it prints on Letter
# paper through the CUPS text filter (see "Printing" in README.md). Needs a built guideprint
# (build/ by default, or GUIDEPRINT=path), cups-filters and poppler-utils.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
export GUIDEPRINT=${GUIDEPRINT:-$top/build/guideprint}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$top/tools/guideprint-pdf" -p letter "$top/examples/demo.guide" >"$work/demo.pdf"
# Sheet 1 is the title page and sheet 2 the page that ends it; sheet 3 is page 1.
pdftoppm -f 3 -l 3 -r 96 -png -singlefile "$work/demo.pdf" "$work/page"
cp "$work/page.png" "$top/doc/demo-page.png"
echo "wrote doc/demo-page.png"
