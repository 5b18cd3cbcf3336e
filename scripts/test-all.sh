#!/usr/bin/env bash
# Runs every test of both builds: natively, and the Windows build under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
[ -d build/linux ] && [ -d build/win32 ] || scripts/build-all.sh
cmake --build build/linux -j"$jobs"
cmake --build build/win32 -j"$jobs"
export TOLVANE_WINEPREFIX="$PWD/build/wineprefix"
export WINEPREFIX="$TOLVANE_WINEPREFIX" WINEDEBUG=-all
[ -d "$WINEPREFIX" ] || wineboot -i >/dev/null 2>&1 || true
status=0
echo "== Linux tests"
ctest --test-dir build/linux --output-on-failure -j"$jobs" || status=1
echo "== Windows tests (Wine)"
ctest --test-dir build/win32 --output-on-failure -j4 || status=1
exit $status
