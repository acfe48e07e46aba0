#!/usr/bin/env bash
# cmake --install puts the programs, the manual pages, the licence and the changelog under the
# prefix, and the installed programs work; cpack makes a Debian package of the same files, and
# Debian's checker, lintian, where installed, finds no error or warning in it.
set -euo pipefail
source_dir=$(cd "$1" && pwd)
build_dir=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A cross build's programs run under the emulator that CTest names (empty here); guideprint-pdf
# is built where libharu is (GUIDEPRINT_PDF=ON).
emulator=${GUIDEPRINT_EMULATOR:-}
pdf=${GUIDEPRINT_PDF:-OFF}

cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
installed_files="bin/guideprint bin/guideprintASC share/man/man1/guideprint.1.gz
  share/man/man1/guideprintASC.1.gz share/doc/guideprint/copyright share/doc/guideprint/changelog.gz"
if [ "$pdf" = ON ]; then
  installed_files="$installed_files bin/guideprint-pdf share/man/man1/guideprint-pdf.1.gz"
fi
for file in $installed_files; do
  [ -e "$work/prefix/$file" ] || { echo "not installed: $file"; exit 1; }
done
[ -L "$work/prefix/bin/guideprintASC" ] || { echo "bin/guideprintASC is not a link"; exit 1; }
[ "$(readlink "$work/prefix/bin/guideprintASC")" = guideprint ] ||
  { echo "bin/guideprintASC does not point to guideprint"; exit 1; }
[ "$(readlink "$work/prefix/share/man/man1/guideprintASC.1.gz")" = guideprint.1.gz ] ||
  { echo "guideprintASC.1.gz does not point to guideprint.1.gz"; exit 1; }
if [ "$pdf" = ON ]; then
  gzip -dc "$work/prefix/share/man/man1/guideprint-pdf.1.gz" | cmp - "$source_dir/doc/guideprint-pdf.1"
fi
cmp "$work/prefix/share/doc/guideprint/copyright" "$source_dir/LICENSE"

# The installed plain program: same document as the built one, and no backspace in it.
status=0
$emulator "$work/prefix/bin/guideprintASC" <"$source_dir/examples/demo.guide" >"$work/plain.txt" ||
  status=$?
[ "$status" -eq 0 ] || { echo "installed guideprintASC exited with $status"; exit 1; }
$emulator "$build_dir/guideprintASC" <"$source_dir/examples/demo.guide" | cmp - "$work/plain.txt"
if grep -q $'\b' "$work/plain.txt"; then echo "plain output holds a backspace"; exit 1; fi
grep -q 'Table of Contents' "$work/plain.txt" || { echo "no node title in the output"; exit 1; }
$emulator "$work/prefix/bin/guideprint" <"$source_dir/examples/demo.guide" | grep -q $'T\bT' ||
  { echo "installed guideprint writes no overstrike"; exit 1; }
# The installed guideprint-pdf makes the demo's five sheets.
if [ "$pdf" = ON ] && command -v pdfinfo >/dev/null; then
  "$work/prefix/bin/guideprint-pdf" -p a4 "$source_dir/examples/demo.guide" >"$work/demo.pdf"
  pdfinfo "$work/demo.pdf" | grep -q '^Pages: *5$' ||
    { echo "installed guideprint-pdf made no 5-sheet PDF of the demo"; exit 1; }
fi
echo "install: the programs, manual pages, licence and changelog in place and working"

if ! command -v cpack >/dev/null || ! command -v dpkg-deb >/dev/null; then
  echo "Debian package not checked: cpack or dpkg-deb is missing"
  exit 0
fi
(cd "$work" && cpack -G DEB --config "$build_dir/CPackConfig.cmake" >/dev/null)
package=$(ls "$work"/guideprint_*.deb)
contents=$(dpkg-deb -c "$package")
for file in $installed_files; do
  grep -q " ./usr/$file\( -> guideprint\(.1.gz\)\?\)\?$" <<<"$contents" ||
    { echo "package lacks /usr/$file"; exit 1; }
done
echo "package: $(basename "$package") holds the same files"
if [ "$pdf" = ON ]; then
  dpkg-deb -f "$package" Depends | grep -q libhpdf ||
    { echo "the package's Depends does not name libharu: $(dpkg-deb -f "$package" Depends)"; exit 1; }
  dpkg-deb -f "$package" Depends | grep -q libpaper ||
    { echo "the package's Depends does not name libpaper: $(dpkg-deb -f "$package" Depends)"; exit 1; }
  dpkg-deb -f "$package" Depends | grep -q fonts-dejavu-core ||
    { echo "the package's Depends does not name the fonts: $(dpkg-deb -f "$package" Depends)"; exit 1; }
  if grep -q "^LibArchive_LIBRARY:FILEPATH=/" "$build_dir/CMakeCache.txt"; then
    dpkg-deb -f "$package" Recommends | grep -q libarchive ||
      { echo "the package does not recommend libarchive: $(dpkg-deb -f "$package" Recommends)"; exit 1; }
  fi
fi
if ! command -v lintian >/dev/null; then
  echo "package not checked by lintian: not installed (Debian package lintian)"
  exit 0
fi
if [ -n "$emulator" ]; then
  # Linked statically to run anywhere, which Debian's own packages never are.
  echo "package not checked by lintian: a cross build's static programs"
  exit 0
fi
# Errors and warnings fail the test; lintian's informational tags do not.
findings=$(lintian --no-tag-display-limit "$package" 2>&1 | grep -E '^[EW]: ' || true)
if [ -n "$findings" ]; then
  echo "lintian finds:"
  echo "$findings"
  exit 1
fi
echo "lintian: no error or warning in the package"
