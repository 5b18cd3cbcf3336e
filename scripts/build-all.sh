#!/usr/bin/env bash
# Installs what is missing, builds the Linux and the two Windows plug-ins (with
# the host, tests and benchmarks), and renders the demo song to out/demo.wav.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh
jobs=${TOLVANE_JOBS:-$(nproc)}

echo "== Linux build (build/linux)"
cmake -S . -B build/linux -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/linux -j"$jobs"

echo "== Windows build (build/win32)"
cmake -S . -B build/win32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw32.cmake \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/win32 -j"$jobs"

echo "== Windows 64-bit build (build/win64)"
cmake -S . -B build/win64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/win64 -j"$jobs"

echo "== Demo"
mkdir -p out
build/linux/out/tolvane-host render build/linux/out/tolvane.so \
    --midi demo/demo.mid --out out/demo.wav --format pcm16
echo "demo rendered to out/demo.wav"
echo "plug-ins: build/linux/out/tolvane.so, build/win64/out/tolvane.dll (64-bit) and build/win32/out/tolvane.dll"
echo "(each with programs/ and skins/ beside it), tolvane.clap beside each, and the VST3 bundles"
echo "build/linux/out/Tolvane.vst3, build/win64/out/Tolvane.vst3 and build/win32/out/Tolvane.vst3"
