#!/bin/sh
# Runs a cross-compiled Windows program under Wine with a prefix of the build's own.
# `--win64` first: the program is 64-bit and needs a 64-bit prefix (which runs
# 32-bit programs too); the default prefix then is a 64-bit one of its own.
if [ "${1:-}" = "--win64" ]; then
  shift
  : "${WINEPREFIX:=${TOLVANE_WINEPREFIX:-$HOME/.wine-tolvane64}}"
  WINEARCH=win64
  export WINEARCH
else
  : "${WINEPREFIX:=${TOLVANE_WINEPREFIX:-$HOME/.wine-tolvane}}"
fi
export WINEPREFIX
export WINEDEBUG=-all
exec wine "$@"
