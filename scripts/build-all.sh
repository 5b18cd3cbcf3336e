#!/usr/bin/env bash
# Builds the Linux and the Windows plug-in, the host, tests and benchmarks, and
# renders the demo song to out/demo.wav.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh
jobs=$(nproc)
cmake -S . -B build/linux -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/linux -j"$jobs"
cmake -S . -B build/win32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw32.cmake \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/win32 -j"$jobs"
mkdir -p out
if [ -x build/linux/out/tolvane-host ] && [ -f build/linux/out/tolvane.so ] && [ -f demo/demo.mid ]; then
  build/linux/out/tolvane-host render build/linux/out/tolvane.so demo/demo.mid out/demo.wav
  echo "demo rendered to out/demo.wav"
fi
