#!/usr/bin/env bash
# The CI ladder: every test of the three builds (natively, and the two Windows
# builds under Wine), the checks of the libraries' exports and of the identity
# they report, chunks and renders compared across the libraries, the layer
# check, the archives a user downloads, the native tests again under
# AddressSanitizer and UBSan and under ThreadSanitizer, and each libFuzzer
# target for a short run on its seed corpus.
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

stages=(native windows windows64 player libraries cross lv2 layers package asan tsan fuzz)
[ -z "${TOLVANE_STAGES:-}" ] || read -r -a stages <<<"$TOLVANE_STAGES"

if [ ! -f build/linux/CMakeCache.txt ] || [ ! -f build/win32/CMakeCache.txt ] || [ ! -f build/win64/CMakeCache.txt ]; then
  build_start=$(date +%s)
  scripts/build-all.sh || { echo "0 passed, 1 failed"; exit 1; }
  echo "-- build-all: $(( $(date +%s) - build_start )) s"
fi

# The tests and checks keep to a home of their own, made anew for each run:
# what they learn, save or choose never reaches the user's own settings, and
# the user's settings (a learned controller, a zoom) never change what they
# render. The Wine prefix stays where it is.
export HOME="$root/build/test-home" XDG_CONFIG_HOME="$root/build/test-home/.config"
rm -rf "$HOME" && mkdir -p "$XDG_CONFIG_HOME"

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

# Adds the test cases of one GoogleTest XML report to the counts.
add_report() {
  local report=$1 t f e d s
  t=$(sed -n 's/.*<testsuites tests="\([0-9]*\)".*/\1/p' "$report" | head -1)
  f=$(sed -n 's/.*<testsuites[^>]* failures="\([0-9]*\)".*/\1/p' "$report" | head -1)
  e=$(sed -n 's/.*<testsuites[^>]* errors="\([0-9]*\)".*/\1/p' "$report" | head -1)
  d=$(sed -n 's/.*<testsuites[^>]* disabled="\([0-9]*\)".*/\1/p' "$report" | head -1)
  s=$(grep -c 'result="skipped"' "$report")
  passed=$((passed + ${t:-0} - ${f:-0} - ${e:-0} - ${d:-0} - ${s:-0}))
  failed=$((failed + ${f:-0} + ${e:-0}))
}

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
  for report in "$xml"/*.xml; do
    [ -f "$report" ] && add_report "$report"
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

# The standalone player end to end: a private JACK server on the dummy
# driver and the player's window on the display. It runs alone, after the
# suites, so that nothing else competes for the processor while it checks
# for xruns. Built only where RtAudio, RtMidi and JACK are installed.
stage_player() {
  local bin=build/linux/tests/test_play_live
  if [ ! -x "$bin" ]; then
    echo "== Player end to end: not built (RtAudio, RtMidi or JACK missing; scripts/setup-deps.sh installs them)"
    failed=$((failed + 1))
    return
  fi
  echo "== Player end to end (JACK dummy server, X11)"
  local xml="$root/build/linux/gtest-xml-play"
  rm -rf "$xml" && mkdir -p "$xml"
  local log
  log=$("$bin" --gtest_brief=1 --gtest_output="xml:$xml/test_play_live.xml" 2>&1)
  echo "$log" | grep -v '^$' | tail -n 20
  if [ -s "$xml/test_play_live.xml" ]; then
    add_report "$xml/test_play_live.xml"
  else
    echo "test_play_live ended without a report"
    failed=$((failed + 1))
  fi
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
clap_so_exports_only_entry() {
  [ "$(nm -D --defined-only build/linux/out/tolvane.clap | awk '{print $3}' | tr '\n' ' ')" = "clap_entry " ]
}
# clap_dll_exports_only_entry OBJDUMP BUILD: the Windows .clap exports clap_entry alone.
clap_dll_exports_only_entry() {
  [ "$(dll_exports "$1" "build/$2/out/tolvane.clap")" = "clap_entry " ]
}
# The clap-info validator (../shared/tools, where the machine has it) lists the
# plug-in, its extensions and every parameter of the table under its identity.
clap_info_tool="$root/../shared/tools/clap-info/clap-info"
clap_info_matches_table() {
  local report="$root/build/linux/clap-info.json"
  "$clap_info_tool" -o "$report" "$root/build/linux/out/tolvane.clap" >/dev/null 2>&1 &&
    python3 scripts/check-clap-info.py "$report" "$root"
}
# --- VST3 ----------------------------------------------------------------------
vst3_so_exports_only_entry() {
  [ "$(nm -D --defined-only build/linux/out/Tolvane.vst3/Contents/x86_64-linux/Tolvane.so | awk '{print $3}' | tr '\n' ' ')" = "GetPluginFactory ModuleEntry ModuleExit " ]
}
# vst3_dll_exports_only_entry OBJDUMP BUILD ARCH: the Windows module exports its three entry points alone.
vst3_dll_exports_only_entry() {
  [ "$(dll_exports "$1" "build/$2/out/Tolvane.vst3/Contents/$3/Tolvane.vst3")" = "ExitDll GetPluginFactory InitDll " ]
}
# The format's own conformance suite (../shared/tools, where the machine has
# it) on the Linux bundle, the default run and the extended one; the summary
# lines go to the log.
vst3_validator="$root/../shared/tools/vst3-validator/validator"
vst3_validator_passes() {
  local flag=${1:-} status
  local log="$root/build/linux/vst3-validator${flag}.log"
  "$vst3_validator" ${flag:+"$flag"} "$root/build/linux/out/Tolvane.vst3" >"$log" 2>&1
  status=$?
  echo -n "  validator ${flag:-(default)}: "; grep -E '^Result:' "$log" | tail -n 1
  [ $status -eq 0 ] && ! grep -q '^ERROR' "$log"
}
# dll_is_self_contained OBJDUMP DLL: only system DLLs; libgcc, libstdc++,
# winpthread and zlib are linked in.
dll_is_self_contained() {
  ! "$1" -p "$2" | grep -i 'DLL Name' | grep -qiE 'libgcc|libstdc|libwinpthread|zlib'
}
# The AVX-encoded unit defines its one entry and no shared (weak or COMDAT)
# code the linker could put in place of the SSE copy.
avx_unit_shares_no_code() {
  local linux win win64 expected
  linux=$(nm -C --defined-only build/linux/CMakeFiles/tolvane_voice_obj.dir/voice/VoiceLanes_avx.cpp.o |
          awk '$2 ~ /^[A-Z]$/' | cut -d' ' -f2- | sort | tr '\n' ';')
  win=$(i686-w64-mingw32-nm -C --defined-only build/win32/CMakeFiles/tolvane_voice_obj.dir/voice/VoiceLanes_avx.cpp.obj |
        awk '$2 ~ /^[A-Z]$/ && $2 != "N"' | cut -d' ' -f2- | sort | tr '\n' ';')
  # x86-64 MinGW reaches data of other units through pointer cells (.refptr.*),
  # which hold an address and no code.
  win64=$(x86_64-w64-mingw32-nm -C --defined-only build/win64/CMakeFiles/tolvane_voice_obj.dir/voice/VoiceLanes_avx.cpp.obj |
          awk '$2 ~ /^[A-Z]$/ && $2 != "N" && $3 !~ /^\.refptr\./' | cut -d' ' -f2- | sort | tr '\n' ';')
  expected="T lanes_avx::renderChunk(VoiceLanes::Work&, int, float*, float*, int, int);T lanes_avx::retune(VoiceLanes::Work::Group&, unsigned int const*, int const*);"
  [ "$linux" = "$expected" ] && [ "$win" = "$expected" ] && [ "$win64" = "$expected" ]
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
  if ! cmake --build "$build" -j"$jobs" ${TOLVANE_BUILD_TARGET:+--target $TOLVANE_BUILD_TARGET} >"$log" 2>&1; then
    echo "$label: build failed (warnings are errors)"; grep -E "error|Error" "$log" | head -n 30
    failed=$((failed + 1))
    return 1
  fi
}

stage_native() {
  build_tree build/linux "Linux" || return
  run_suite build/linux "Linux" "$jobs"
}

# plugin_in_unicode_folders BUILD: the DLL of build/BUILD, copied with its
# programs and skins into folders named outside a Western code page (Cyrillic,
# CJK with a second byte that is an ASCII capital in Shift-JIS, a mixture),
# finds its folder and lists its 64 factory programs; also under a Japanese
# locale (code page 932), compiled into build/locale when the system has none.
unicode_folder_names=("Тест 音楽" "VSTプラグイン" "Café Ж 音 ソフト")
# japanese_locale: true when ja_JP.UTF-8 is there for Wine (LOCPATH=build/locale).
japanese_locale() {
  if [ ! -d "$root/build/locale/ja_JP.UTF-8" ] && command -v localedef >/dev/null 2>&1; then
    mkdir -p "$root/build/locale" && localedef -i ja_JP -f UTF-8 "$root/build/locale/ja_JP.UTF-8" >/dev/null 2>&1
  fi
  [ -d "$root/build/locale/ja_JP.UTF-8" ]
}
in_japanese_locale() { env LOCPATH="$root/build/locale" LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 "$@"; }
plugin_in_unicode_folders() {
  local build=$1 base="$root/build/unicode-folders/$1" name loc listed status=0 locales=("")
  japanese_locale && locales+=("ja_JP.UTF-8")
  rm -rf "$base"
  for name in "${unicode_folder_names[@]}"; do
    mkdir -p "$base/$name" &&
      cp -r "build/$build/out/tolvane.dll" "build/$build/out/tolvane-host.exe" "build/$build/out/programs" \
        "build/$build/out/skins" "$base/$name/" || return 1
    for loc in "${locales[@]}"; do
      listed=$(cd "$base/$name" && ${loc:+in_japanese_locale} wine tolvane-host.exe info tolvane.dll 2>/dev/null |
               tr -d '\r' | grep -E '^program [0-9]+: ' | grep -vc ': empty$')
      if [ "$listed" != 64 ]; then
        echo "$build in '$name'${loc:+ ($loc)}: ${listed:-0} of 64 programs"
        status=1
      fi
    done
  done
  return $status
}
# unicode_tests_in_japanese_locale BUILD: the Windows tests of such paths
# (files, folders, programs, skins, banks, bindings) under code page 932.
unicode_tests_in_japanese_locale() {
  (cd "build/$1/tests" && in_japanese_locale wine test_plugin.exe --gtest_brief=1 --gtest_filter='UnicodePaths.*' \
     >"$root/build/$1/unicode-ja.log" 2>&1) || { tr -d '\r' <"build/$1/unicode-ja.log" | tail -n 30; return 1; }
}

stage_windows() {
  build_tree build/win32 "Windows" || return
  run_suite build/win32 "Windows (Wine)" 4 windows
  check "the 32-bit DLL in folders named in Cyrillic and CJK lists its 64 programs" plugin_in_unicode_folders win32
  ! japanese_locale ||
    check "the 32-bit tests of Cyrillic and CJK paths pass under a Japanese locale" unicode_tests_in_japanese_locale win32
}

stage_windows64() {
  echo "== Windows 64-bit (Wine) tests"
  build_tree build/win64 "Windows 64-bit" || return
  run_suite build/win64 "Windows 64-bit (Wine)" 4 windows
  check "the 64-bit DLL in folders named in Cyrillic and CJK lists its 64 programs" plugin_in_unicode_folders win64
  ! japanese_locale ||
    check "the 64-bit tests of Cyrillic and CJK paths pass under a Japanese locale" unicode_tests_in_japanese_locale win64
}

# The demo with the filter and the stereo tremolo on, rendered by each Windows
# library under Wine and by the Linux one: the same samples, within float
# rounding (-100 dB). Each Windows build present takes part.
windows_renders_null_against_linux() {
  local dir="$root/build/null-test" settings=(--set FilterOnOff=1 --set TremoloOnOff=1 --set TremoloMono=1) build status=0 found=0
  mkdir -p "$dir"
  build/linux/out/tolvane-host render build/linux/out/tolvane.so --midi demo/demo.mid \
      --out "$dir/linux.wav" "${settings[@]}" >/dev/null || return 1
  for build in win32 win64; do
    [ -f "build/$build/out/tolvane.dll" ] || continue
    found=1
    (cd "build/$build/out" && wine tolvane-host.exe render tolvane.dll \
        --midi "$root/demo/demo.mid" --out "$dir/$build.wav" "${settings[@]}" >/dev/null 2>&1) ||
      { echo "$build: render failed"; status=1; continue; }
    echo -n "$build against linux: "
    build/linux/out/tolvane-host compare "$dir/linux.wav" "$dir/$build.wav" --max-db -100 || status=1
  done
  [ $found -eq 1 ] && [ $status -eq 0 ]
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
clap_plugin() {
  if [ "$1" = linux ]; then echo "$root/build/linux/out/tolvane.clap"
  else printf 'Z:%s' "$root/build/$1/out/tolvane.clap" | tr / '\\'; fi
}
vst3_plugin() {
  if [ "$1" = linux ]; then echo "$root/build/linux/out/Tolvane.vst3"
  else printf 'Z:%s' "$root/build/$1/out/Tolvane.vst3" | tr / '\\'; fi
}
# The demo (its sustain pedal and mod wheel reach the VST3 plug-in through
# its MIDI mapping) with the filter and the stereo tremolo on, and again with
# the cutoff, the gain and the tremolo speed automated over it (set at each
# block's start, through the VST3 module's parameter queues), rendered by each
# build's VST3 module and by its VST 2 library: the same samples (-100 dB).
vst3_renders_null_against_vst2() {
  local settings=(--set FilterOnOff=1 --set TremoloOnOff=1 --set TremoloMono=1) build status=0 phrase
  local automated=(--ramp FilterCutoff=0.2:0.9 --ramp Gain=0.6:0.4 --ramp TremoloSpeed=0:1)
  for build in linux win32 win64; do
    for phrase in demo automated; do
      local extra=()
      [ "$phrase" = automated ] && extra=("${automated[@]}")
      host "$build" render "$(plugin "$build")" --midi demo.mid --out "vst-$phrase-$build.wav" "${settings[@]}" "${extra[@]}" >/dev/null &&
        host "$build" render "$(vst3_plugin "$build")" --midi demo.mid --out "vst3-$phrase-$build.wav" "${settings[@]}" "${extra[@]}" >/dev/null ||
        { echo "$build: the $phrase render failed"; status=1; continue; }
      echo -n "  $build VST3 against VST 2, $phrase: "
      build/linux/out/tolvane-host compare "$cross/vst-$phrase-$build.wav" "$cross/vst3-$phrase-$build.wav" --max-db -100 || status=1
    done
  done
  return $status
}
# The automated phrase through the Linux VST3 module in blocks of 1 and 4096
# frames, at 48 and 96 kHz, nulls against the VST 2 library in the same blocks.
vst3_blocks_and_rates_null_against_vst2() {
  local block rate status=0 args
  for block in 1 4096; do
    for rate in 48000 96000; do
      args=(--midi demo.mid --block "$block" --rate "$rate" --tail 0.5 --ramp FilterCutoff=0.2:0.9 --ramp Gain=0.6:0.4)
      host linux render "$(plugin linux)" "${args[@]}" --out "vst-$block-$rate.wav" >/dev/null &&
        host linux render "$(vst3_plugin linux)" "${args[@]}" --out "vst3-$block-$rate.wav" >/dev/null ||
        { echo "blocks of $block at $rate Hz: render failed"; status=1; continue; }
      echo -n "  blocks of $block at $rate Hz: "
      build/linux/out/tolvane-host compare "$cross/vst-$block-$rate.wav" "$cross/vst3-$block-$rate.wav" --max-db -100 || status=1
    done
  done
  return $status
}
# The demo with the filter and the stereo tremolo on, rendered by each build's
# CLAP library and by its VST 2 library: the same samples (-100 dB), the
# notes reaching the CLAP plug-in as CLAP note events, the rest as MIDI.
clap_renders_null_against_vst2() {
  local settings=(--set FilterOnOff=1 --set TremoloOnOff=1 --set TremoloMono=1) build status=0
  for build in linux win32 win64; do
    host "$build" render "$(plugin "$build")" --midi demo.mid --out "vst-$build.wav" "${settings[@]}" >/dev/null &&
      host "$build" render "$(clap_plugin "$build")" --midi demo.mid --out "clap-$build.wav" "${settings[@]}" >/dev/null ||
      { echo "$build: render failed"; status=1; continue; }
    echo -n "  $build CLAP against VST 2: "
    build/linux/out/tolvane-host compare "$cross/vst-$build.wav" "$cross/clap-$build.wav" --max-db -100 || status=1
  done
  return $status
}
# editors_show_the_vst2_editor PLUGIN-FUNCTION NAME: the editor each library
# of another format embeds into the host's window (under Wine for the Windows
# ones) shows the VST 2 editor's pixels.
editors_show_the_vst2_editor() {
  local other=$1 name=$2 build status=0
  host linux editor "$(plugin linux)" --screenshot editor-vst2.png >/dev/null || { echo "no VST 2 editor"; return 1; }
  for build in linux win32 win64; do
    host "$build" editor "$("$other" "$build")" --screenshot "editor-$name-$build.png" >/dev/null ||
      { echo "$build: the $name editor did not open"; status=1; continue; }
    cmp -s "$cross/editor-vst2.png" "$cross/editor-$name-$build.png" ||
      { echo "$build: the $name editor's pixels differ from the VST 2 editor's"; status=1; }
  done
  return $status
}
# state_moves_to_and_from_vst2 HEADER PLUGIN-FUNCTION NAME: a bank chunk of
# each VST 2 library loads into the build's library of another format, whose
# state is the same chunk after its version line HEADER; that chunk loads
# back into the VST 2 library and saves as the same bytes.
state_moves_to_and_from_vst2() {
  local header=$1 other=$2 name=$3 build ok=0
  for build in linux win32 win64; do
    host "$build" render "$(plugin "$build")" --midi demo.mid --out chunk.wav --tail 0 --program 5 --set Gain=0.3 \
      --set Drive=0.61 --chunk-out "vst-$build.chunk" >/dev/null &&
    host "$build" render "$("$other" "$build")" --midi demo.mid --out chunk.wav --tail 0 \
      --chunk-in "vst-$build.chunk" --chunk-out "$name-$build.state" >/dev/null || { echo "$build: no state saved"; ok=1; continue; }
    if [ "$(head -n 1 "$cross/$name-$build.state")" != "$header" ]; then
      echo "$build: the $name state does not start with its version line"; ok=1; continue
    fi
    tail -c +$(( ${#header} + 2 )) "$cross/$name-$build.state" >"$cross/$name-$build.chunk"
    cmp -s "$cross/vst-$build.chunk" "$cross/$name-$build.chunk" ||
      { echo "$build: the $name state holds another chunk than the VST 2 library saved"; ok=1; }
    host "$build" render "$(plugin "$build")" --midi demo.mid --out chunk.wav --tail 0 \
      --chunk-in "$name-$build.chunk" --chunk-out "back-$name-$build.chunk" >/dev/null &&
      cmp -s "$cross/vst-$build.chunk" "$cross/back-$name-$build.chunk" ||
      { echo "$build: the $name state's chunk comes back different from the VST 2 library"; ok=1; }
  done
  return $ok
}
# A bank (or program) chunk saved by each library, with a program chosen and
# parameters moved, is restored by each of the others and saved again: the
# bytes must be the same, so a project moves between the systems both ways.
chunks_restore_across_libraries() {
  local kind=$1 from to ok=0
  local render=(--midi demo.mid --out chunk.wav --tail 0 --chunk-kind "$kind")
  for from in linux win32 win64; do
    host "$from" render "$(plugin "$from")" "${render[@]}" --program 5 --set Gain=0.3 --set Drive=0.61 \
      --set FilterCutoff=0.8 --chunk-out "$kind-$from.chunk" >/dev/null || { echo "$from: no $kind chunk saved"; ok=1; continue; }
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
stage_libraries() {
  echo "== Library checks"
  check "tolvane.so exports only VSTPluginMain and main" so_exports_only_entry_points
  check "tolvane.dll exports only main" dll_exports_only_main
  check "64-bit tolvane.dll is x86-64 and exports only VSTPluginMain and main" dll64_exports_only_entry_points
  check "tolvane.dll needs no MinGW runtime DLLs" dll_is_self_contained i686-w64-mingw32-objdump build/win32/out/tolvane.dll
  check "64-bit tolvane.dll needs no MinGW runtime DLLs" dll_is_self_contained x86_64-w64-mingw32-objdump build/win64/out/tolvane.dll
  check "tolvane-host info: the same identity natively and from the 32-bit DLL under Wine" identity_matches win32
  check "tolvane-host info: the same identity natively and from the 64-bit DLL under Wine" identity_matches win64
  check "the AVX-encoded lanes share no code with the SSE ones" avx_unit_shares_no_code
  check "tolvane.clap exports only clap_entry" clap_so_exports_only_entry
  check "the 32-bit tolvane.clap exports only clap_entry" clap_dll_exports_only_entry i686-w64-mingw32-objdump win32
  check "the 64-bit tolvane.clap exports only clap_entry" clap_dll_exports_only_entry x86_64-w64-mingw32-objdump win64
  check "the 32-bit tolvane.clap needs no MinGW runtime DLLs" dll_is_self_contained i686-w64-mingw32-objdump build/win32/out/tolvane.clap
  check "the 64-bit tolvane.clap needs no MinGW runtime DLLs" dll_is_self_contained x86_64-w64-mingw32-objdump build/win64/out/tolvane.clap
  if [ -x "$clap_info_tool" ]; then
    check "clap-info lists the plug-in, its extensions and the table's parameters" clap_info_matches_table
  else
    echo "clap-info not found at ../shared/tools/clap-info: its check is skipped"
  fi
  check "Tolvane.vst3's Linux module exports only its factory and module entry points" vst3_so_exports_only_entry
  check "the 32-bit Tolvane.vst3 module exports only its factory and DLL entry points" vst3_dll_exports_only_entry i686-w64-mingw32-objdump win32 x86-win
  check "the 64-bit Tolvane.vst3 module exports only its factory and DLL entry points" vst3_dll_exports_only_entry x86_64-w64-mingw32-objdump win64 x86_64-win
  check "the 32-bit Tolvane.vst3 module needs no MinGW runtime DLLs" dll_is_self_contained i686-w64-mingw32-objdump build/win32/out/Tolvane.vst3/Contents/x86-win/Tolvane.vst3
  check "the 64-bit Tolvane.vst3 module needs no MinGW runtime DLLs" dll_is_self_contained x86_64-w64-mingw32-objdump build/win64/out/Tolvane.vst3/Contents/x86_64-win/Tolvane.vst3
  if [ -x "$vst3_validator" ]; then
    check "the VST3 validator passes Tolvane.vst3" vst3_validator_passes
    check "the VST3 validator's extended tests pass Tolvane.vst3" vst3_validator_passes -e
  else
    echo "the VST3 validator not found at ../shared/tools/vst3-validator: its checks are skipped"
  fi
}

# Projects move between the three libraries: chunks saved by one restore in
# the others, and the Windows libraries render what the Linux one renders.
stage_cross() {
  echo "== Across the libraries"
  # Settings that earlier stages' tests left (a learned controller) would
  # play into the Linux renders only: the libraries are compared fresh.
  export XDG_CONFIG_HOME="$HOME/cross-config"
  rm -rf "$XDG_CONFIG_HOME" && mkdir -p "$XDG_CONFIG_HOME"
  wine reg delete 'HKCU\Software\Kessvik' /f >/dev/null 2>&1 || true
  rm -rf "$cross" && mkdir -p "$cross" && cp demo/demo.mid "$cross/"
  check "a bank chunk of each library restores byte-exactly in the other two" chunks_restore_across_libraries bank
  check "a program chunk of each library restores byte-exactly in the other two" chunks_restore_across_libraries program
  check "the Windows builds render the demo as the Linux build does (within -100 dB)" windows_renders_null_against_linux
  check "each CLAP library renders the demo as its VST 2 library does (within -100 dB)" clap_renders_null_against_vst2
  check "a CLAP state moves to the VST 2 library and back byte-exactly" state_moves_to_and_from_vst2 "CLAPSTATE 1" clap_plugin clap
  check "each CLAP library's editor shows the VST 2 editor's pixels" editors_show_the_vst2_editor clap_plugin CLAP
  check "each VST3 module renders the demo and an automated phrase as its VST 2 library does (within -100 dB)" vst3_renders_null_against_vst2
  check "the Linux VST3 module nulls against its VST 2 library in blocks of 1 and 4096 frames at 48 and 96 kHz" vst3_blocks_and_rates_null_against_vst2
  check "a VST3 state moves to the VST 2 library and back byte-exactly" state_moves_to_and_from_vst2 "VST3STATE 1" vst3_plugin vst3
  check "each VST3 module's editor shows the VST 2 editor's pixels" editors_show_the_vst2_editor vst3_plugin VST3
}

# The LV2 bundle (Linux): its libraries export their descriptors alone,
# lv2lint (../shared/tools, where the machine has it) finds no FAIL and no
# WARN, sord_validate finds no error in its description against the LV2
# schemas of lv2-dev, it renders as the VST 2 library does (the demo with
# the filter and stereo tremolo; the demo with both oscillators synced to the
# song's tempo map in blocks of 37 frames; the demo with cutoff, tremolo depth
# and gain automated over it), every preset renders as its
# program does, a state moves to the VST 2 library and back byte-exactly,
# and tolvane-host times it against the VST 2 library.
lv2_bundle="$root/build/linux/out/tolvane.lv2"
lv2lint_tool="$root/../shared/tools/lv2lint/lv2lint"
lv2_dir="$root/build/lv2-checks"
lv2_exports_only() { [ "$(nm -D --defined-only "$lv2_bundle/$1" | awk '{print $3}' | tr '\n' ' ')" = "$2 " ]; }
lv2_dsp_needs_no_x11() { ! readelf -d "$lv2_bundle/tolvane_dsp.so" | grep -q 'NEEDED.*libX11'; }
lv2_lint_passes() {
  "$lv2lint_tool" -E warn -I "$lv2_bundle/" http://kessvik.com/plugins/tolvane >"$lv2_dir/lv2lint.txt" 2>&1
  local status=$?
  grep -E '\[(FAIL|WARN)\]' -A2 "$lv2_dir/lv2lint.txt"
  return $status
}
lv2_ttl_validates() {
  local report
  report=$(sord_validate $(dpkg -L lv2-dev | grep '\.ttl$') "$lv2_bundle"/*.ttl "$lv2_bundle"/presets/*.ttl 2>&1)
  echo "  ${report##*$'\n'}"
  grep -q "^Found 0 errors" <<<"$report"
}
lv2_renders_null_against_vst2() {
  local host="$root/build/linux/out/tolvane-host" status=0 name
  local demo=(--set FilterOnOff=1 --set TremoloOnOff=1 --set TremoloMono=1)
  local synced=(--set FilterOnOff=1 --set TremoloOnOff=1 --set TremoloSync=0.7 --set FilterSync=0.6 --set LfoDepth=0.8 --block 37)
  local automated=(--set FilterOnOff=1 --set TremoloOnOff=1 --automate Cutoff=0.1:0.9 --automate TremoloDepth=0:1
                   --automate Gain=0.7:0.4)
  for name in demo synced automated; do
    local -n settings=$name
    (cd "$lv2_dir" && "$host" render "$root/build/linux/out/tolvane.so" --midi demo.mid --out "vst-$name.wav" "${settings[@]}" >/dev/null &&
      "$host" render "$lv2_bundle" --midi demo.mid --out "lv2-$name.wav" "${settings[@]}" >/dev/null) ||
      { echo "$name: render failed"; status=1; continue; }
    echo -n "  $name, LV2 against VST 2: "
    "$host" compare "$lv2_dir/vst-$name.wav" "$lv2_dir/lv2-$name.wav" --max-db -100 || status=1
  done
  return $status
}
lv2_presets_render_as_programs() {
  local host="$root/build/linux/out/tolvane-host" n worst=-999 status=0 line db
  for n in $(seq 1 64); do
    (cd "$lv2_dir" && "$host" render "$root/build/linux/out/tolvane.so" --midi one-note.mid --out vst-p.wav --program $((n - 1)) --tail 1 >/dev/null &&
      "$host" render "$lv2_bundle" --midi one-note.mid --out lv2-p.wav --preset "$n" --tail 1 >/dev/null) ||
      { echo "preset $n: render failed"; status=1; continue; }
    line=$("$host" compare "$lv2_dir/vst-p.wav" "$lv2_dir/lv2-p.wav" --max-db -100) || { echo "preset $n: $line"; status=1; }
    db=$(sed -n 's/^difference: \(-*[0-9.]*\) dB.*/\1/p' <<<"$line")
    [ -n "$db" ] && awk "BEGIN{exit !($db > $worst)}" && worst=$db
  done
  echo "  64 presets against their programs: at most $worst dB"
  return $status
}
lv2_state_moves_to_and_from_vst2() {
  local host="$root/build/linux/out/tolvane-host" header="LV2STATE 1"
  (cd "$lv2_dir" && "$host" render "$root/build/linux/out/tolvane.so" --midi one-note.mid --out c.wav --tail 0 --program 5 \
      --set Gain=0.3 --chunk-out vst.chunk >/dev/null &&
    "$host" render "$lv2_bundle" --midi one-note.mid --out c.wav --tail 0 --chunk-in vst.chunk --chunk-out lv2.state >/dev/null) ||
    { echo "no state saved"; return 1; }
  [ "$(head -n 1 "$lv2_dir/lv2.state")" = "$header" ] || { echo "the LV2 state does not start with its version line"; return 1; }
  tail -c +$(( ${#header} + 2 )) "$lv2_dir/lv2.state" >"$lv2_dir/lv2.chunk"
  cmp -s "$lv2_dir/vst.chunk" "$lv2_dir/lv2.chunk" || { echo "the LV2 state holds another chunk"; return 1; }
  (cd "$lv2_dir" && "$host" render "$root/build/linux/out/tolvane.so" --midi one-note.mid --out c.wav --tail 0 \
      --chunk-in lv2.chunk --chunk-out back.chunk >/dev/null) && cmp -s "$lv2_dir/vst.chunk" "$lv2_dir/back.chunk" ||
    { echo "the LV2 state's chunk comes back different from the VST 2 library"; return 1; }
}
# The bundle's user interface, opened through ui:parent, shows the VST 2
# editor's pixels.
lv2_editor_shows_the_vst2_editor() {
  local host="$root/build/linux/out/tolvane-host"
  (cd "$lv2_dir" && "$host" editor "$root/build/linux/out/tolvane.so" --screenshot editor-vst2.png >/dev/null) ||
    { echo "no VST 2 editor"; return 1; }
  (cd "$lv2_dir" && "$host" editor "$lv2_bundle" --screenshot editor-lv2.png >/dev/null) ||
    { echo "the LV2 user interface did not open"; return 1; }
  cmp -s "$lv2_dir/editor-vst2.png" "$lv2_dir/editor-lv2.png" ||
    { echo "the LV2 user interface's pixels differ from the VST 2 editor's"; return 1; }
}
# Timing on a shared machine: the best of five alternating rounds each, on
# 20 minutes of chords (about a second of processor time per run).
lv2_bench_within_3_percent() {
  local host="$root/build/linux/out/tolvane-host" vst=1e9 lv2=1e9 v l round
  for round in 1 2 3 4 5; do
    v=$("$host" bench "$root/build/linux/out/tolvane.so" --pattern chords --seconds 1200 --repeat 5 | sed -n 's/^cpu time: \([0-9.]*\) s.*/\1/p')
    l=$("$host" bench "$lv2_bundle" --pattern chords --seconds 1200 --repeat 5 | sed -n 's/^cpu time: \([0-9.]*\) s.*/\1/p')
    vst=$(awk "BEGIN{print ($v < $vst) ? $v : $vst}"); lv2=$(awk "BEGIN{print ($l < $lv2) ? $l : $lv2}")
  done
  echo "  cpu time for 1201 s of chords: VST 2 $vst s, LV2 $lv2 s"
  awk "BEGIN{exit !($lv2 <= $vst * 1.03)}"
}
stage_lv2() {
  echo "== The LV2 bundle"
  rm -rf "$lv2_dir" && mkdir -p "$lv2_dir" && cp demo/demo.mid fuzz/corpus/fuzz_midifile/one-note.mid "$lv2_dir/"
  check "tolvane_dsp.so exports only lv2_descriptor" lv2_exports_only tolvane_dsp.so lv2_descriptor
  check "tolvane_ui.so exports only lv2ui_descriptor" lv2_exports_only tolvane_ui.so lv2ui_descriptor
  check "tolvane_dsp.so needs no Xlib (hosts without a display load it)" lv2_dsp_needs_no_x11
  if [ -x "$lv2lint_tool" ]; then
    check "lv2lint finds no FAIL and no WARN in the bundle" lv2_lint_passes
  else
    echo "lv2lint not found at ../shared/tools/lv2lint: its check is skipped"
  fi
  check "sord_validate finds no error in the bundle's description" lv2_ttl_validates
  check "the LV2 plug-in renders as the VST 2 library does (within -100 dB)" lv2_renders_null_against_vst2
  check "every LV2 preset renders as its program does through VST 2 (within -100 dB)" lv2_presets_render_as_programs
  check "an LV2 state moves to the VST 2 library and back byte-exactly" lv2_state_moves_to_and_from_vst2
  check "the LV2 user interface shows the VST 2 editor's pixels" lv2_editor_shows_the_vst2_editor
  check "the LV2 path is at most 3% slower than the VST 2 path" lv2_bench_within_3_percent
}

stage_layers() {
  echo "== Layer check"
  check "every layer includes only the layers below it" python3 scripts/check-layers.py
  check "the layer check finds VST 2 outside the adapter" python3 scripts/check-layers.py --self-test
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
  local clap_info vst3_info
  if [ -f "$top/Tolvane/tolvane.so" ]; then
    library="Tolvane/tolvane.so"
    info=$(cd "$top" && ./tolvane-host info "$library" 2>&1) &&
      (cd "$top" && ./tolvane-host render "$library" --midi "$root/fuzz/corpus/fuzz_midifile/one-note.mid" \
         --out "$place/note.wav" >/dev/null 2>&1) || ok=1
    clap_info=$(cd "$top" && ./tolvane-host info Tolvane/tolvane.clap 2>&1) || ok=1
    vst3_info=$(cd "$top" && ./tolvane-host info Tolvane.vst3 2>&1) || ok=1
    # The LV2 bundle, found and described where it was unpacked.
    local lv2_info
    lv2_info=$(cd "$top" && ./tolvane-host info tolvane.lv2 2>&1) || ok=1
    for need in "uri: http://kessvik.com/plugins/tolvane" "presets: 64" "state: "; do
      grep -qF "$need" <<<"$lv2_info" || { echo "  no \"$need\" from tolvane.lv2"; ok=1; }
    done
  else
    # The ladder's prefix (WoW64) runs the 64-bit host as the 32-bit one.
    local wine=("$root/cmake/wine-run.sh")
    case "$archive" in *x64*) wine=("$root/cmake/wine-run.sh" --win64) ;; esac
    library='Tolvane\tolvane.dll'
    info=$(cd "$top" && "${wine[@]}" tolvane-host.exe info "$library" 2>&1 | tr -d '\r') &&
      (cd "$top" && "${wine[@]}" tolvane-host.exe render "$library" --midi "Z:$(printf '%s' "$root/fuzz/corpus/fuzz_midifile/one-note.mid" | tr / '\\')" \
         --out note.wav >/dev/null 2>&1) || ok=1
    clap_info=$(cd "$top" && "${wine[@]}" tolvane-host.exe info 'Tolvane\tolvane.clap' 2>&1 | tr -d '\r') || ok=1
    vst3_info=$(cd "$top" && "${wine[@]}" tolvane-host.exe info 'Tolvane.vst3' 2>&1 | tr -d '\r') || ok=1
  fi
  # The bundle's module finds the factory programs in its own resources.
  for need in 'class 0: "Tolvane" category "Audio Module Class"' 'programs 64, first "Classic Tine"'; do
    grep -qF "$need" <<<"$vst3_info" || { echo "  no '$need' from Tolvane.vst3"; ok=1; }
  done
  # The CLAP library reports as many parameters as the VST 2 one beside it.
  local count
  count=$(grep -c '^parameter [0-9]*:' <<<"$info")
  for need in "id: com.kessvik.tolvane" "parameters: $count"; do
    grep -qF "$need" <<<"$clap_info" || { echo "  no \"$need\" from tolvane.clap"; ok=1; }
  done
  # Identity, the factory programs found beside the library, the skins,
  # the install text and the notices; and a note rendered.
  for need in "effect name: Tolvane" "programs: 64" "program 0: Classic Tine"; do
    grep -qF "$need" <<<"$info" || { echo "  no \"$need\" from $library"; ok=1; }
  done
  for need in Tolvane/skins/Nocturne.psk Tolvane/skins/Tolvane/skin.txt Tolvane.vst3/Contents/Resources/moduleinfo.json \
      Tolvane.vst3/Contents/Resources/skins/Nocturne.psk INSTALL.txt licences/DejaVu-fonts.txt licences/stb.txt; do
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

# ThreadSanitizer: a native build of its own (build/tsan) runs the tests in
# which one thread renders while others set every parameter, change programs,
# load chunks and paste modules. Any race report fails the stage.
stage_tsan() {
  echo "== ThreadSanitizer (build/tsan)"
  TOLVANE_BUILD_TARGET="test_engine test_instrument test_plugin test_clap test_vst3 test_lv2" build_tree build/tsan "TSan" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVANE_TSAN=ON -DTOLVANE_BENCH=OFF || return
  check "rendering while other threads change everything: no data race" tsan_threads_clean
}
tsan_threads_clean() {
  local filter='ParameterHandoff.*:VaruziThreads.*:ShellThreads.*:ClapThreads.*:Vst3Threads.*:Lv2Plugin.Lv2Threads*'
  local t
  for t in test_engine test_instrument test_plugin test_clap test_vst3 test_lv2; do
    TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1" \
      "build/tsan/tests/$t" --gtest_brief=1 --gtest_filter="$filter" >"build/tsan/$t.log" 2>&1 ||
      { tail -n 60 "build/tsan/$t.log"; return 1; }
  done
}

for stage in "${stages[@]}"; do
  if declare -F "stage_$stage" >/dev/null; then
    stage_start=$(date +%s)
    "stage_$stage"
    echo "-- $stage: $(( $(date +%s) - stage_start )) s"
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
