#!/bin/sh
# Runs a cross-compiled Windows program under Wine with a prefix of the build's own.
: "${WINEPREFIX:=${TOLVANE_WINEPREFIX:-$HOME/.wine-tolvane}}"
export WINEPREFIX
export WINEDEBUG=-all
exec wine "$@"
