#!/usr/bin/env bash
# cmake --install puts both programs and the manual pages under the prefix, and the installed
# programs work; cpack makes a Debian package of the same files.
set -euo pipefail
source_dir=$(cd "$1" && pwd)
build_dir=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
for file in bin/guideprint bin/guideprintASC share/man/man1/guideprint.1 \
  share/man/man1/guideprintASC.1; do
  [ -e "$work/prefix/$file" ] || { echo "not installed: $file"; exit 1; }
done
[ -L "$work/prefix/bin/guideprintASC" ] || { echo "bin/guideprintASC is not a link"; exit 1; }
[ "$(readlink "$work/prefix/bin/guideprintASC")" = guideprint ] ||
  { echo "bin/guideprintASC does not point to guideprint"; exit 1; }
grep -qx '.so man1/guideprint.1' "$work/prefix/share/man/man1/guideprintASC.1" ||
  { echo "guideprintASC.1 does not source guideprint.1"; exit 1; }

# The installed plain program: same document as the built one, and no backspace in it.
status=0
"$work/prefix/bin/guideprintASC" <"$source_dir/examples/demo.guide" >"$work/plain.txt" || status=$?
[ "$status" -eq 0 ] || { echo "installed guideprintASC exited with $status"; exit 1; }
"$build_dir/guideprintASC" <"$source_dir/examples/demo.guide" | cmp - "$work/plain.txt"
if grep -q $'\b' "$work/plain.txt"; then echo "plain output holds a backspace"; exit 1; fi
grep -q 'Table of Contents' "$work/plain.txt" || { echo "no node title in the output"; exit 1; }
"$work/prefix/bin/guideprint" <"$source_dir/examples/demo.guide" | grep -q $'T\bT' ||
  { echo "installed guideprint writes no overstrike"; exit 1; }
echo "install: both programs and both manual pages in place and working"

if ! command -v cpack >/dev/null || ! command -v dpkg-deb >/dev/null; then
  echo "Debian package not checked: cpack or dpkg-deb is missing"
  exit 0
fi
(cd "$work" && cpack -G DEB --config "$build_dir/CPackConfig.cmake" >/dev/null)
package=$(ls "$work"/guideprint_*.deb)
contents=$(dpkg-deb -c "$package")
for file in ./usr/bin/guideprint ./usr/bin/guideprintASC ./usr/share/man/man1/guideprint.1 \
  ./usr/share/man/man1/guideprintASC.1; do
  grep -q " $file\( -> guideprint\)\?$" <<<"$contents" || { echo "package lacks $file"; exit 1; }
done
echo "package: $(basename "$package") holds the same files"
