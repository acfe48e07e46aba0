#!/usr/bin/env bash
# The manual pages format without a single warning.
set -euo pipefail
source_dir=$1
if ! command -v groff >/dev/null; then
  echo "skipped: groff is not installed"
  exit 77
fi
for page in guideprint.1 guideprint-pdf.1; do
  warnings=$(groff -man -ww -z "$source_dir/doc/$page" 2>&1)
  if [ -n "$warnings" ]; then
    echo "groff warns about doc/$page:"
    echo "$warnings"
    exit 1
  fi
done
echo "doc/guideprint.1 and doc/guideprint-pdf.1 format cleanly"
