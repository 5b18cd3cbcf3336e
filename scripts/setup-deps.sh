#!/usr/bin/env bash
# Installs what the three builds and their tests need on a fresh Debian machine.
set -euo pipefail
pkgs=(cmake g++ clang libgtest-dev googletest libbenchmark-dev zlib1g-dev libstb-dev libx11-dev
      python3 fonts-dejavu-core g++-mingw-w64-i686 g++-mingw-w64-x86-64-posix libz-mingw-w64-dev xvfb
      x11-apps imagemagick zenity wine64)
missing=()
for p in "${pkgs[@]}"; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
need_wine=0
dpkg -s wine32:i386 >/dev/null 2>&1 || need_wine=1
if [ ${#missing[@]} -eq 0 ] && [ $need_wine -eq 0 ]; then exit 0; fi
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
if [ $need_wine -eq 1 ]; then $SUDO dpkg --add-architecture i386; fi
$SUDO apt-get update -qq
if [ ${#missing[@]} -gt 0 ]; then $SUDO apt-get install -y -qq "${missing[@]}"; fi
if [ $need_wine -eq 1 ]; then $SUDO apt-get install -y -qq wine wine32:i386; fi
