#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks to build and test the processor:
# the i386 architecture, Wine (32-bit), the mingw-w64 i686 posix toolchain,
# the mingw build of zlib, CMake, Ninja, Xvfb, GoogleTest's sources, widl
# with Wine's IDL files for the test COM server's type library, and openssl
# (the test certificates).
# Idempotent: silent when everything is present.
set -euo pipefail

need=()
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

pkgs=(wine wine32:i386 wine64 g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix
      binutils-mingw-w64-i686 libz-mingw-w64-dev cmake ninja-build xvfb xauth googletest
      mingw-w64-tools libwine-dev openssl)
for p in "${pkgs[@]}"; do have_pkg "$p" || need+=("$p"); done
[ ${#need[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "install-deps: installing ${need[*]}"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
echo "install-deps: done"
