#!/usr/bin/env bash
# Runs every test of both builds: natively, and the Windows build under Wine,
# plus the checks of the libraries' exports and of the identity both builds
# report. Ends with the line "N passed, N failed" (GoogleTest cases and
# checks of both builds); exits non-zero if anything failed.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${TOLVANE_JOBS:-$(nproc)}

if [ ! -f build/linux/CMakeCache.txt ] || [ ! -f build/win32/CMakeCache.txt ]; then
  scripts/build-all.sh || { echo "0 passed, 1 failed"; exit 1; }
fi
cmake --build build/linux -j"$jobs" >/dev/null || { echo "Linux build failed"; echo "0 passed, 1 failed"; exit 1; }
cmake --build build/win32 -j"$jobs" >/dev/null || { echo "Windows build failed"; echo "0 passed, 1 failed"; exit 1; }

export TOLVANE_WINEPREFIX="$root/build/wineprefix"
export WINEPREFIX="$TOLVANE_WINEPREFIX" WINEDEBUG=-all
[ -d "$WINEPREFIX" ] || wineboot -i >/dev/null 2>&1 || true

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
dll_exports_only_main() {
  local names
  names=$(i686-w64-mingw32-objdump -p build/win32/out/tolvane.dll |
          sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^[[:space:]]*\[ *[0-9]*\] \(.*\)$/\1/p' | tr '\n' ' ')
  [ "$names" = "main " ]
}
dll_is_self_contained() {
  # Only system DLLs: libgcc, libstdc++, winpthread and zlib are linked in.
  ! i686-w64-mingw32-objdump -p build/win32/out/tolvane.dll | grep -i 'DLL Name' |
    grep -qiE 'libgcc|libstdc|libwinpthread|zlib'
}
# The VEX-encoded unit defines one global function and no shared (weak or
# COMDAT) code the linker could put in place of the SSE copy.
avx_unit_shares_no_code() {
  local linux win
  linux=$(nm -C --defined-only build/linux/CMakeFiles/tolvane_voice_obj.dir/voice/VoiceLanes_avx.cpp.o |
          awk '$2 ~ /^[A-Z]$/' | cut -d' ' -f2-)
  win=$(i686-w64-mingw32-nm -C --defined-only build/win32/CMakeFiles/tolvane_voice_obj.dir/voice/VoiceLanes_avx.cpp.obj |
        awk '$2 ~ /^[A-Z]$/ && $2 != "N"' | cut -d' ' -f2-)
  [ "$linux" = "T lanes_avx::renderChunk(VoiceLanes::Work&, int, float*, int, int)" ] &&
    [ "$win" = "T lanes_avx::renderChunk(VoiceLanes::Work&, int, float*, int, int)" ]
}
identity_matches() {
  local native wine
  native=$(build/linux/out/tolvane-host info build/linux/out/tolvane.so | sed -n '1,/^canDo receiveVstEvent:/p')
  wine=$(cd build/win32/out && wine tolvane-host.exe info tolvane.dll 2>/dev/null | tr -d '\r' |
         sed -n '1,/^canDo receiveVstEvent:/p')
  if [ "$native" != "$wine" ]; then
    diff <(echo "$native") <(echo "$wine") | head -20
    return 1
  fi
}

# The demo with the filter and the stereo tremolo on, rendered by each Windows
# library under Wine and by the Linux one: the same samples, within float
# rounding (-100 dB). Each Windows build present takes part.
windows_renders_null_against_linux() {
  local dir="$root/build/null-test" settings=(--set 25=1 --set 19=1 --set 18=1) build status=0 found=0
  mkdir -p "$dir"
  build/linux/out/tolvane-host render build/linux/out/tolvane.so --midi demo/demo.mid \
      --out "$dir/linux.wav" "${settings[@]}" >/dev/null || return 1
  for build in win32 win64; do
    [ -f "build/$build/out/tolvane.dll" ] || continue
    found=1
    # The runner the build's own tests use (a 64-bit program gets a 64-bit prefix).
    local runner=("$root/cmake/wine-run.sh")
    [ "$build" = win32 ] || runner=(env WINEPREFIX="$root/build/wineprefix64" "$root/cmake/wine-run.sh" --win64)
    (cd "build/$build/out" && "${runner[@]}" tolvane-host.exe render tolvane.dll \
        --midi "$root/demo/demo.mid" --out "$dir/$build.wav" "${settings[@]}" >/dev/null 2>&1) ||
      { echo "$build: render failed"; status=1; continue; }
    echo -n "$build against linux: "
    build/linux/out/tolvane-host compare "$dir/linux.wav" "$dir/$build.wav" --max-db -100 || status=1
  done
  [ $found -eq 1 ] && [ $status -eq 0 ]
}

run_suite build/linux "Linux" "$jobs"
run_suite build/win32 "Windows (Wine)" 4 windows
echo "== Library checks"
check "tolvane.so exports only VSTPluginMain and main" so_exports_only_entry_points
check "tolvane.dll exports only main" dll_exports_only_main
check "tolvane.dll needs no MinGW runtime DLLs" dll_is_self_contained
check "tolvane-host info: the same identity natively and under Wine" identity_matches
check "the AVX-encoded lanes share no code with the SSE ones" avx_unit_shares_no_code
check "the Windows builds render the demo as the Linux build does (within -100 dB)" windows_renders_null_against_linux
echo "== Layer check"
check "every layer includes only the layers below it" python3 scripts/check-layers.py

if [ -n "${TOLVANE_CI_START:-}" ]; then
  echo "CI duration: $(( $(date +%s) - TOLVANE_CI_START )) s"
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
