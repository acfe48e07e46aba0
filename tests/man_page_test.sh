#!/usr/bin/env bash
# The manual page formats without a single warning.
set -euo pipefail
source_dir=$1
if ! command -v groff >/dev/null; then
  echo "skipped: groff is not installed"
  exit 77
fi
warnings=$(groff -man -ww -z "$source_dir/doc/guideprint.1" 2>&1)
if [ -n "$warnings" ]; then
  echo "groff warns about doc/guideprint.1:"
  echo "$warnings"
  exit 1
fi
echo "doc/guideprint.1 formats cleanly"
