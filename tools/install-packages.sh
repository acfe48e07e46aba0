#!/usr/bin/env bash
# Installs the Debian packages that building guideprint and running all its tests need, those
# that are missing only. As root it runs apt-get itself (CI, containers); as another user it
# asks sudo.
#
#     tools/install-packages.sh        what the build and the tests need
#     tools/install-packages.sh --ci   also what CI's further builds need: clang and its
#                                      sanitizer and fuzzer runtime, the Windows and 64-bit
#                                      ARM cross compilers, Wine and qemu
set -euo pipefail

packages=(cmake g++ libgtest-dev libhpdf-dev libpaper-dev libfontconfig-dev libfreetype-dev
  fonts-dejavu-core zlib1g-dev libpng-dev libjpeg-dev libgif-dev libarchive-dev qpdf
  poppler-utils netpbm jlha-utils python3 groff-base dpkg-dev lintian time acl)
if [ "${1:-}" = --ci ]; then
  packages+=(clang clang-format libclang-rt-14-dev g++-mingw-w64-x86-64-posix wine wine64
    g++-aarch64-linux-gnu qemu-user)
elif [ $# -gt 0 ]; then
  echo "usage: tools/install-packages.sh [--ci]" >&2
  exit 2
fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null; then
  as_root=(sudo)
else
  echo "tools/install-packages.sh: not root and no sudo; install these: ${missing[*]}" >&2
  exit 1
fi
echo "installing ${missing[*]}"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
