#!/bin/sh
# wine-prefix.sh PREFIX MASTER BITS: a Wine prefix of the tuning test's own,
# made anew, with our tuning master where the client looks for it: the
# Common Files folder a program of BITS (32 or 64) is given under a 64-bit
# prefix. Never the build's shared prefix: there the master would retune
# every other test's render.
set -eu
prefix=$1 master=$2 bits=$3
export WINEPREFIX="$prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
[ ! -d "$prefix" ] || wineserver -k >/dev/null 2>&1 || true
rm -rf "$prefix"
wineboot -i >/dev/null 2>&1 || true
wineserver -w >/dev/null 2>&1 || true
if [ "$bits" = 32 ]; then
  common="$prefix/drive_c/Program Files (x86)/Common Files"
else
  common="$prefix/drive_c/Program Files/Common Files"
fi
[ -d "$common" ] || { echo "wineboot made no $common" >&2; exit 1; }
mkdir -p "$common/MTS-ESP"
cp "$master" "$common/MTS-ESP/LIBMTS.dll"
