#!/usr/bin/env bash
# Runs the Windows build under Wine on every guide the project keeps (the demo, the fuzz corpus
# and its regressions) and on generated awkward guides, in both styles, and compares output
# bytes and exit status with the Linux build's. Also checks that a Windows-style name in upper
# case with ".EXE" selects plain mode.
#   tests/windows_test.sh SOURCE_DIR LINUX_BUILD_DIR WINDOWS_BUILD_DIR
set -euo pipefail
source_dir=$(cd "$1" && pwd)
linux=$(cd "$2" && pwd)
windows=$(cd "$3" && pwd)
if ! command -v wine >/dev/null; then
  echo "skipped: wine is not installed"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Make the Wine prefix and let its start-up finish before any comparison: programs started
# while it is still being set up may see their standard input cut short.
wineboot --init >/dev/null 2>&1 || true
wineserver --wait || true

mkdir "$work/guides"
cp "$source_dir/examples/demo.guide" "$source_dir"/fuzz/corpus/* "$source_dir"/fuzz/regressions/* \
  "$work/guides/"
: >"$work/guides/empty.guide"
python3 - "$work/guides" <<'PYTHON'
import random, sys
pieces = [b"@node ", b'@node x "T"\n', b"@endnode\n", b"@{b}", b"@{ub}", b"@{i}", b"@{ui}", b"@{u}",
          b"@{fg highlight}", b'@{"', b'" link x}', b"@{}", b"\\", b"@", b"}", b'"', b"\r", b"\n",
          b"\r\n", b"\x00", b"\xe4", b"\x0c", b"@database ", b"@author ", b"@remark -*-\n",
          b"@remark ", b"Table of Contents", b"\x1a"]
for seed in range(30):
    rng = random.Random(seed)
    out = bytearray(b'@database "awkward"\n@node first "First"\n' if seed % 3 else b"")
    for _ in range(rng.randint(10, 2000)):
        roll = rng.random()
        if roll < 0.5:
            out += rng.choice(pieces[:-1] if seed % 5 else pieces)
        elif roll < 0.95:
            out += bytes(rng.choice(b"abc xyz.") for _ in range(rng.randint(0, 40)))
        else:
            out += b"w" * rng.randint(150, 500)
        if rng.random() < 0.3:
            out += b"\n"
    open("%s/awkward-%02d.guide" % (sys.argv[1], seed), "wb").write(out)
PYTHON

compared=0
failures=0
same_as_linux() {  # guide, Windows program: runs it and compares with linux.out and linux_status
  windows_status=0
  wine "$2" <"$1" >"$work/windows.out" 2>"$work/windows.err" || windows_status=$?
  [ "$linux_status" = "$windows_status" ] && cmp -s "$work/linux.out" "$work/windows.out"
}
run_both() {  # guide, Linux program, Windows program, label
  linux_status=0
  "$2" <"$1" >"$work/linux.out" || linux_status=$?
  compared=$((compared + 1))
  same_as_linux "$1" "$3" && return
  local first="status $windows_status, $(wc -c <"$work/windows.out") bytes"
  # Under heavy load Wine has been seen to start a program now and then with its standard
  # input cut short. Our program is deterministic, so a second run tells such a hiccup of
  # Wine's from a real difference, which shows twice.
  if same_as_linux "$1" "$3"; then
    echo "note: $4 on $(basename "$1") matched on a second run (first: $first)"
    return
  fi
  echo "DIFFERS: $4 on $(basename "$1"): status $linux_status on Linux, $windows_status on Windows"
  cmp "$work/linux.out" "$work/windows.out" | head -n 1 || true
  echo "  Windows output: $(wc -c <"$work/windows.out") bytes; its standard error:"
  head -c 600 "$work/windows.err" | sed 's/^/    /'
  failures=$((failures + 1))
}
cp "$windows/guideprint.exe" "$work/GUIDEPRINTASC.EXE"
for guide in "$work"/guides/*; do
  run_both "$guide" "$linux/guideprint" "$windows/guideprint.exe" guideprint.exe
  run_both "$guide" "$linux/guideprintASC" "$windows/guideprintASC.exe" guideprintASC.exe
done
run_both "$source_dir/examples/demo.guide" "$linux/guideprintASC" "$work/GUIDEPRINTASC.EXE" \
  GUIDEPRINTASC.EXE

echo "windows: $((compared - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
