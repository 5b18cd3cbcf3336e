#!/usr/bin/env bash
# Runs every test of the three builds: natively, and the two Windows builds
# under Wine, plus the checks of the libraries' exports and of the identity
# they report. Ends with the line "N passed, N failed" (GoogleTest cases and
# checks of all builds); exits non-zero if anything failed.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${TOLVANE_JOBS:-$(nproc)}

if [ ! -f build/linux/CMakeCache.txt ] || [ ! -f build/win32/CMakeCache.txt ] || [ ! -f build/win64/CMakeCache.txt ]; then
  scripts/build-all.sh || { echo "0 passed, 1 failed"; exit 1; }
fi
cmake --build build/linux -j"$jobs" >/dev/null || { echo "Linux build failed"; echo "0 passed, 1 failed"; exit 1; }
cmake --build build/win32 -j"$jobs" >/dev/null || { echo "Windows build failed"; echo "0 passed, 1 failed"; exit 1; }
cmake --build build/win64 -j"$jobs" >/dev/null || { echo "Windows 64-bit build failed"; echo "0 passed, 1 failed"; exit 1; }

# One 64-bit prefix (WoW64) runs the programs of both Windows builds. A
# 32-bit prefix left by an older checkout cannot run 64-bit programs: make it anew.
export TOLVANE_WINEPREFIX="$root/build/wineprefix"
export WINEPREFIX="$TOLVANE_WINEPREFIX" WINEARCH=win64 WINEDEBUG=-all
if [ -f "$WINEPREFIX/system.reg" ] && grep -q '^#arch=win32' "$WINEPREFIX/system.reg"; then
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
fi
if [ ! -d "$WINEPREFIX" ]; then
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true  # the registry files are written when it ends
fi

# The window tests (X11, and Win32 under Wine) need a display: without one,
# start a private Xvfb for the run.
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null 2>&1; then
  n=90
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill "$xvfb_pid" 2>/dev/null' EXIT
  export DISPLAY=":$n"
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
fi

passed=0
failed=0

# Runs the CTest suite of one build with GoogleTest writing one XML report per
# program, and adds up the test cases. A program that died without a report
# counts as one failure.
run_suite() {
  local build=$1 label=$2 parallel=$3 windows=${4:-}
  local xml="$root/$build/gtest-xml"
  rm -rf "$xml" && mkdir -p "$xml"
  # Programs under Wine need the folder as a Windows path (Z: is the root).
  local target="$xml/"
  [ -z "$windows" ] || target="Z:$(printf '%s' "$xml" | tr / '\\')\\"
  echo "== $label tests"
  local log
  log=$(GTEST_OUTPUT="xml:$target" ctest --test-dir "$build" --output-on-failure -j"$parallel" 2>&1)
  local status=$?
  echo "$log" | grep -v '^$' | tail -n 40
  local t f e d s
  for report in "$xml"/*.xml; do
    [ -f "$report" ] || continue
    t=$(sed -n 's/.*<testsuites tests="\([0-9]*\)".*/\1/p' "$report" | head -1)
    f=$(sed -n 's/.*<testsuites[^>]* failures="\([0-9]*\)".*/\1/p' "$report" | head -1)
    e=$(sed -n 's/.*<testsuites[^>]* errors="\([0-9]*\)".*/\1/p' "$report" | head -1)
    d=$(sed -n 's/.*<testsuites[^>]* disabled="\([0-9]*\)".*/\1/p' "$report" | head -1)
    s=$(grep -c 'result="skipped"' "$report")
    passed=$((passed + ${t:-0} - ${f:-0} - ${e:-0} - ${d:-0} - ${s:-0}))
    failed=$((failed + ${f:-0} + ${e:-0}))
  done
  # Programs that failed without leaving a report (crash, time-out).
  while read -r name; do
    [ -n "$name" ] || continue
    if [ ! -s "$xml/$name.xml" ]; then
      echo "$label: $name ended without a report"
      failed=$((failed + 1))
    fi
  done < <(echo "$log" | sed -n 's/^[[:space:]]*[0-9]* - \([A-Za-z0-9_]*\) (.*/\1/p')
  [ $status -eq 0 ] || echo "$label: ctest reported failures"
}

check() {
  local name=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    echo "CHECK FAILED: $name"
    failed=$((failed + 1))
  fi
}

so_exports_only_entry_points() {
  [ "$(nm -D --defined-only build/linux/out/tolvane.so | awk '{print $3}' | sort | tr '\n' ' ')" = "VSTPluginMain main " ]
}
# dll_exports OBJDUMP DLL: the names the DLL exports, on one line.
dll_exports() {
  "$1" -p "$2" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
    sed -n 's/^[[:space:]]*\[ *[0-9]*\] \(.*\)$/\1/p' | tr '\n' ' '
}
dll_exports_only_main() {
  [ "$(dll_exports i686-w64-mingw32-objdump build/win32/out/tolvane.dll)" = "main " ]
}
dll64_exports_only_entry_points() {
  [ "$(dll_exports x86_64-w64-mingw32-objdump build/win64/out/tolvane.dll)" = "VSTPluginMain main " ] &&
    x86_64-w64-mingw32-objdump -f build/win64/out/tolvane.dll | grep -q 'file format pei-x86-64'
}
# dll_is_self_contained OBJDUMP DLL: only system DLLs; libgcc, libstdc++,
# winpthread and zlib are linked in.
dll_is_self_contained() {
  ! "$1" -p "$2" | grep -i 'DLL Name' | grep -qiE 'libgcc|libstdc|libwinpthread|zlib'
}
# The VEX-encoded unit defines one global function and no shared (weak or
# COMDAT) code the linker could put in place of the SSE copy.
avx_unit_shares_no_code() {
  local linux win
  linux=$(nm -C --defined-only build/linux/CMakeFiles/tolvane_voice_obj.dir/voice/VoiceLanes_avx.cpp.o |
          awk '$2 ~ /^[A-Z]$/' | cut -d' ' -f2-)
  win=$(i686-w64-mingw32-nm -C --defined-only build/win32/CMakeFiles/tolvane_voice_obj.dir/voice/VoiceLanes_avx.cpp.obj |
        awk '$2 ~ /^[A-Z]$/ && $2 != "N"' | cut -d' ' -f2-)
  # x86-64 MinGW reaches data of other units through pointer cells (.refptr.*),
  # which hold an address and no code.
  win64=$(x86_64-w64-mingw32-nm -C --defined-only build/win64/CMakeFiles/tolvane_voice_obj.dir/voice/VoiceLanes_avx.cpp.obj |
          awk '$2 ~ /^[A-Z]$/ && $2 != "N" && $3 !~ /^\.refptr\./' | cut -d' ' -f2-)
  local entry="T lanes_avx::renderChunk(VoiceLanes::Work&, int, float*, int, int)"
  [ "$linux" = "$entry" ] && [ "$win" = "$entry" ] && [ "$win64" = "$entry" ]
}
# identity_matches BUILD: the Windows host of build/BUILD under Wine reports
# the same identity for its DLL as the native host for the .so.
identity_matches() {
  local native wine
  native=$(build/linux/out/tolvane-host info build/linux/out/tolvane.so | sed -n '1,/^canDo receiveVstEvent:/p')
  wine=$(cd "build/$1/out" && wine tolvane-host.exe info tolvane.dll 2>/dev/null | tr -d '\r' |
         sed -n '1,/^canDo receiveVstEvent:/p')
  if [ -z "$native" ] || [ "$native" != "$wine" ]; then
    diff <(echo "$native") <(echo "$wine") | head -20
    return 1
  fi
}

# host BUILD ARGS...: the command-line host of build/BUILD (under Wine for the
# Windows builds), run in the folder $cross; `plugin BUILD` names its library.
cross="$root/build/cross-library"
host() {
  local build=$1
  shift
  if [ "$build" = linux ]; then
    (cd "$cross" && "$root/build/linux/out/tolvane-host" "$@")
  else
    (cd "$cross" && wine "$root/build/$build/out/tolvane-host.exe" "$@" 2>/dev/null | tr -d '\r')
  fi
}
plugin() {
  if [ "$1" = linux ]; then echo "$root/build/linux/out/tolvane.so"
  else printf 'Z:%s' "$root/build/$1/out/tolvane.dll" | tr / '\\'; fi
}
# A bank (or program) chunk saved by each library, with a program chosen and
# parameters moved, is restored by each of the others and saved again: the
# bytes must be the same, so a project moves between the systems both ways.
chunks_restore_across_libraries() {
  local kind=$1 from to ok=0
  local render=(--midi demo.mid --out chunk.wav --tail 0 --chunk-kind "$kind")
  for from in linux win32 win64; do
    host "$from" render "$(plugin "$from")" "${render[@]}" --program 5 --set 1=0.3 --set 10=0.61 \
      --set 26=0.8 --chunk-out "$kind-$from.chunk" >/dev/null || { echo "$from: no $kind chunk saved"; ok=1; continue; }
    for to in linux win32 win64; do
      [ "$to" != "$from" ] || continue
      if ! host "$to" render "$(plugin "$to")" "${render[@]}" --chunk-in "$kind-$from.chunk" \
             --chunk-out "$kind-$from-$to.chunk" >/dev/null ||
         ! cmp -s "$cross/$kind-$from.chunk" "$cross/$kind-$from-$to.chunk"; then
        echo "a $kind chunk of the $from library comes back different from the $to library"
        ok=1
      fi
    done
  done
  return $ok
}
# demo_matches_linux BUILD: the demo rendered by the Windows library of BUILD
# is the .so's within float rounding.
demo_matches_linux() {
  [ -f "$cross/demo-linux.wav" ] ||
    host linux render "$(plugin linux)" --midi demo.mid --out demo-linux.wav --format float >/dev/null || return 1
  host "$1" render "$(plugin "$1")" --midi demo.mid --out "demo-$1.wav" --format float >/dev/null &&
    host linux compare demo-linux.wav "demo-$1.wav" --max-db -110
}
rm -rf "$cross" && mkdir -p "$cross" && cp demo/demo.mid "$cross/"

run_suite build/linux "Linux" "$jobs"
run_suite build/win32 "Windows (Wine)" 4 windows
run_suite build/win64 "Windows 64-bit (Wine)" 4 windows
echo "== Library checks"
check "tolvane.so exports only VSTPluginMain and main" so_exports_only_entry_points
check "tolvane.dll exports only main" dll_exports_only_main
check "64-bit tolvane.dll is x86-64 and exports only VSTPluginMain and main" dll64_exports_only_entry_points
check "tolvane.dll needs no MinGW runtime DLLs" dll_is_self_contained i686-w64-mingw32-objdump build/win32/out/tolvane.dll
check "64-bit tolvane.dll needs no MinGW runtime DLLs" dll_is_self_contained x86_64-w64-mingw32-objdump build/win64/out/tolvane.dll
check "tolvane-host info: the same identity natively and from the 32-bit DLL under Wine" identity_matches win32
check "tolvane-host info: the same identity natively and from the 64-bit DLL under Wine" identity_matches win64
check "the AVX-encoded lanes share no code with the SSE ones" avx_unit_shares_no_code
echo "== Across the libraries"
check "a bank chunk of each library restores byte-exactly in the other two" chunks_restore_across_libraries bank
check "a program chunk of each library restores byte-exactly in the other two" chunks_restore_across_libraries program
check "the 32-bit DLL renders the demo as the .so does" demo_matches_linux win32
check "the 64-bit DLL renders the demo as the .so does" demo_matches_linux win64
echo "== Layer check"
check "every layer includes only the layers below it" python3 scripts/check-layers.py

if [ -n "${TOLVANE_CI_START:-}" ]; then
  echo "CI duration: $(( $(date +%s) - TOLVANE_CI_START )) s"
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
