#!/usr/bin/env bash
# The CI ladder: every test of both builds (natively, and the Windows build
# under Wine), the checks of the libraries' exports and of the identity both
# builds report, the layer check, the native tests again under AddressSanitizer
# and UBSan, and each libFuzzer target for a short run on its seed corpus.
# Ends with the line "N passed, N failed" (test cases and checks of every
# stage); exits non-zero if anything failed.
#
# Each stage is a function stage_NAME listed in `stages` below, run in that
# order; TOLVANE_STAGES="native layers" runs only the ones named. A stage
# counts its results through run_suite or check; one that cannot build counts
# one failure, and the ladder goes on with the next stage.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${TOLVANE_JOBS:-$(nproc)}
fuzz_seconds=${TOLVANE_FUZZ_SECONDS:-20}

stages=(native windows libraries layers package asan fuzz)
[ -z "${TOLVANE_STAGES:-}" ] || read -r -a stages <<<"$TOLVANE_STAGES"

if [ ! -f build/linux/CMakeCache.txt ] || [ ! -f build/win32/CMakeCache.txt ]; then
  scripts/build-all.sh || { echo "0 passed, 1 failed"; exit 1; }
fi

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

# Builds one tree (configuring it first with the given arguments when it has
# no cache yet); on failure prints the end of its log and counts one failure.
build_tree() {
  local build=$1 label=$2
  shift 2
  local log="$root/build/$(basename "$build")-build.log"
  mkdir -p "$root/build"
  if [ ! -f "$build/CMakeCache.txt" ]; then
    if ! cmake -S . -B "$build" "$@" >"$log" 2>&1; then
      echo "$label: configuring failed"; tail -n 30 "$log"
      failed=$((failed + 1))
      return 1
    fi
  fi
  if ! cmake --build "$build" -j"$jobs" ${TOLVANE_BUILD_TARGET:+--target "$TOLVANE_BUILD_TARGET"} >"$log" 2>&1; then
    echo "$label: build failed (warnings are errors)"; grep -E "error|Error" "$log" | head -n 30
    failed=$((failed + 1))
    return 1
  fi
}

stage_native() {
  build_tree build/linux "Linux" || return
  run_suite build/linux "Linux" "$jobs"
}

stage_windows() {
  build_tree build/win32 "Windows" || return
  run_suite build/win32 "Windows (Wine)" 4 windows
}

stage_libraries() {
  echo "== Library checks"
  check "tolvane.so exports only VSTPluginMain and main" so_exports_only_entry_points
  check "tolvane.dll exports only main" dll_exports_only_main
  check "tolvane.dll needs no MinGW runtime DLLs" dll_is_self_contained
  check "tolvane-host info: the same identity natively and under Wine" identity_matches
  check "the AVX-encoded lanes share no code with the SSE ones" avx_unit_shares_no_code
}

stage_layers() {
  echo "== Layer check"
  check "every layer includes only the layers below it" python3 scripts/check-layers.py
}

# What ships: scripts/package.sh makes the archives into a fresh folder; each
# is unpacked into a fresh folder of its own, and its host loads its plug-in
# from there (the DLL under Wine).
stage_package() {
  echo "== Archives (scripts/package.sh)"
  local dist="$root/build/dist-test"
  rm -rf "$dist"
  if ! scripts/package.sh "$dist" >"$root/build/package.log" 2>&1; then
    echo "scripts/package.sh failed"; tail -n 20 "$root/build/package.log"
    failed=$((failed + 1))
    return
  fi
  sed -n 's|^.*/\(tolvane-[^/]*\): |  \1: |p' "$root/build/package.log"
  local archive
  for archive in "$dist"/*.tar.gz "$dist"/*.zip; do
    [ -f "$archive" ] || continue
    check "$(basename "$archive") unpacks and its plug-in loads from there" archive_loads "$archive"
  done
}
archive_loads() {
  local archive=$1 place top
  place=$(mktemp -d)
  case "$archive" in
    *.zip) python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$archive" "$place" ;;
    *) tar -C "$place" -xzf "$archive" ;;
  esac
  top=$(find "$place" -mindepth 1 -maxdepth 1 -type d | head -1)
  local ok=0 info library host
  if [ -f "$top/Tolvane/tolvane.so" ]; then
    library="Tolvane/tolvane.so"
    info=$(cd "$top" && ./tolvane-host info "$library" 2>&1) &&
      (cd "$top" && ./tolvane-host render "$library" --midi "$root/fuzz/corpus/fuzz_midifile/one-note.mid" \
         --out "$place/note.wav" >/dev/null 2>&1) || ok=1
  else
    # The 64-bit host needs a 64-bit Wine prefix (one of its own).
    local wine=("$root/cmake/wine-run.sh")
    case "$archive" in *x64*) wine=(env WINEPREFIX="$root/build/wineprefix64" "$root/cmake/wine-run.sh" --win64) ;; esac
    library='Tolvane\tolvane.dll'
    info=$(cd "$top" && "${wine[@]}" tolvane-host.exe info "$library" 2>&1 | tr -d '\r') &&
      (cd "$top" && "${wine[@]}" tolvane-host.exe render "$library" --midi "Z:$(printf '%s' "$root/fuzz/corpus/fuzz_midifile/one-note.mid" | tr / '\\')" \
         --out note.wav >/dev/null 2>&1) || ok=1
  fi
  # Identity, the factory programs found beside the library, the skins,
  # the install text and the notices; and a note rendered.
  for need in "effect name: Tolvane" "programs: 64" "program 0: Classic Tine"; do
    grep -qF "$need" <<<"$info" || { echo "  no \"$need\" from $library"; ok=1; }
  done
  for need in Tolvane/skins/Nocturne.psk Tolvane/skins/Tolvane/skin.txt INSTALL.txt licences/DejaVu-fonts.txt licences/stb.txt; do
    [ -f "$top/$need" ] || { echo "  $need is missing"; ok=1; }
  done
  [ -s "$place/note.wav" ] || [ -s "$top/note.wav" ] || { echo "  nothing rendered"; ok=1; }
  rm -rf "$place"
  return $ok
}

# The native tests built with AddressSanitizer and UBSan; any report ends the
# program that made it, so it counts as a failure.
stage_asan() {
  build_tree build/asan "ASan+UBSan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVANE_SANITIZE=ON -DTOLVANE_BENCH=OFF ||
    return
  ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1} \
  UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
    run_suite build/asan "Linux under ASan+UBSan (build/asan)" "$jobs"
}

# Each libFuzzer target for a short run: new inputs go to a scratch corpus in
# build/fuzz, the committed seeds (fuzz/corpus/NAME) are only read; a crash,
# a sanitizer report, a time-out or running out of memory fails the target.
stage_fuzz() {
  echo "== Fuzz targets, ${fuzz_seconds} s each (build/fuzz)"
  CC=clang CXX=clang++ TOLVANE_BUILD_TARGET=tolvane_fuzzers build_tree build/fuzz "Fuzz" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVANE_FUZZ=ON -DTOLVANE_TESTS=OFF -DTOLVANE_BENCH=OFF || return
  local out="$root/build/fuzz/runs"
  rm -rf "$out" && mkdir -p "$out"
  # Waits only for the fuzzers (the private X server is a child too).
  local names=() pids=() name
  for target in build/fuzz/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    name=$(basename "$target")
    names+=("$name")
    mkdir -p "$out/$name/corpus" "$out/$name/artifacts"
    (
      cd "$out/$name" &&
      "$root/$target" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$out/$name/artifacts/" corpus "$root/fuzz/corpus/$name" >log 2>&1
      echo $? >status
    ) &
    pids+=($!)
    if [ ${#pids[@]} -ge "$jobs" ]; then
      wait -n "${pids[@]}"
      local still=() pid
      for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null && still+=("$pid"); done
      pids=("${still[@]}")
    fi
  done
  [ ${#pids[@]} -eq 0 ] || wait "${pids[@]}"
  [ ${#names[@]} -gt 0 ] || { echo "no fuzz targets built"; failed=$((failed + 1)); return; }
  for name in "${names[@]}"; do
    check "$name runs ${fuzz_seconds} s without a crash" fuzz_run_passed "$out/$name"
  done
}
fuzz_run_passed() {
  local run=$1
  if [ "$(cat "$run/status" 2>/dev/null)" = "0" ] && [ -z "$(ls -A "$run/artifacts")" ]; then
    sed -n "s/^stat::number_of_executed_units: *\\([0-9]*\\)/  $(basename "$run"): \\1 inputs/p" "$run/log" | head -1
    return 0
  fi
  grep -E "ERROR|SUMMARY|runtime error|==[0-9]+==" "$run/log" | head -n 20
  ls "$run/artifacts"
  return 1
}

for stage in "${stages[@]}"; do
  if declare -F "stage_$stage" >/dev/null; then
    "stage_$stage"
  else
    echo "unknown stage: $stage"
    failed=$((failed + 1))
  fi
done

if [ -n "${TOLVANE_CI_START:-}" ]; then
  echo "CI duration: $(( $(date +%s) - TOLVANE_CI_START )) s"
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
