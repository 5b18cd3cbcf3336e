#!/usr/bin/env bash
# Makes the archives a user downloads, one per built library, into out/dist/
# (or the folder given):
#   tolvane-VERSION-linux-x86_64.tar.gz   from build/linux
#   tolvane-VERSION-windows-x86.zip       from build/win32
#   tolvane-VERSION-windows-x64.zip       from build/win64, when that build exists
# Each holds Tolvane/ (the plug-in folder to copy: the VST 2 library, the
# CLAP library tolvane.clap, programs/, skins/), the VST3 bundle Tolvane.vst3/
# (its module, module info, programs and skins), the command-line host,
# INSTALL.txt and the licence notices of what the library embeds; the Linux
# archive also the LV2 bundle tolvane.lv2/. Builds first what is out of date.
#
#   scripts/package.sh [OUTPUT FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
dist=${1:-$root/out/dist}
mkdir -p "$dist"
dist=$(cd "$dist" && pwd)
jobs=${TOLVANE_JOBS:-$(nproc)}
version=$(sed -n 's/^project(Tolvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "package.sh: no version in CMakeLists.txt" >&2; exit 1; }

# The notices of what is linked or embedded into the library, from the Debian
# packages the build takes them from.
notice() {
  local from=$1 to=$2
  [ -f "$from" ] || { echo "package.sh: $from is missing (install its package)" >&2; exit 1; }
  cp "$from" "$to"
}

install_text() {
  local system=$1 library=$2 host=$3
  cat <<EOF
Tolvane $version, electric-piano VST 2, VST3 and CLAP instrument ($system)

Installing
  Copy the whole folder Tolvane/ (the libraries $library and tolvane.clap
  together with programs/ and skins/) into a folder your host scans for VST 2
  plug-ins,
EOF
  if [ "$library" = tolvane.so ]; then
    cat <<'EOF'
  for example ~/.vst/ (hosts also search /usr/lib/vst, ~/.lxvst and the folders
  in VST_PATH or LXVST_PATH), then let the host scan again. For CLAP hosts,
  copy it into ~/.clap/ (or /usr/lib/clap/, or a folder in CLAP_PATH).
  For VST3 hosts, copy the bundle folder Tolvane.vst3/ as it is into ~/.vst3/
  (or /usr/lib/vst3/ for every user).
  For LV2 hosts (Ardour, Carla, Qtractor, LMMS, Zrythm), copy the whole
  folder tolvane.lv2/ (it holds its own programs/ and skins/) into ~/.lv2/
  or /usr/lib/lv2/ (or a folder in LV2_PATH).
EOF
  else
    cat <<'EOF'
  for example C:\Program Files\VstPlugins\ (32-bit hosts and hosts that bridge
  32-bit plug-ins take tolvane.dll of the x86 archive, 64-bit hosts the one of
  the x64 archive), then let the host scan again. For CLAP hosts, copy it
  into %COMMONPROGRAMFILES%\CLAP\ (C:\Program Files\Common Files\CLAP\
  for the x64 archive, C:\Program Files (x86)\Common Files\CLAP\ for x86).
  For VST3 hosts, copy the bundle folder Tolvane.vst3\ as it is into
  %COMMONPROGRAMFILES%\VST3\ (C:\Program Files\Common Files\VST3\ for the
  x64 archive, C:\Program Files (x86)\Common Files\VST3\ for x86). A VST3
  host that reads the bundle's module info opens an old project's VST 2
  instance of Tolvane as the VST3 one, with its sound.
EOF
  fi
  local path="Tolvane/$library"
  [ "$library" = tolvane.so ] || path="Tolvane\\$library"
  cat <<EOF
  The plug-in finds programs/ and skins/ next to its own file; it writes its
  MIDI-learn bindings (tolvane.mcc) and, after a failure, Tolvane.log there.

The command-line host
  $host info $path       identity, parameters, programs
  $host render $path --midi song.mid --out song.wav
                         (any library: tolvane.clap and Tolvane.vst3 render the same)
  $host editor $path     opens the editor

Licences
  licences/ holds the notices of the parts the library embeds: the DejaVu Sans
  font (its text face) and the stb image and font readers$4.
EOF
}

# package BUILD SYSTEM-NAME LIBRARY HOST ARCHIVE-KIND
package() {
  local build=$1 system=$2 library=$3 host=$4 kind=$5
  echo "== $build"
  local lv2=()
  [ "$kind" = zip ] || lv2=(tolvane_lv2_bundle)
  cmake --build "$build" -j"$jobs" --target tolvane tolvane_clap tolvane_vst3 tolvane-host tolvane_programs tolvane_packed_skins "${lv2[@]}" >/dev/null
  local out="$build/out"
  for f in "$out/$library" "$out/tolvane.clap" "$out/Tolvane.vst3/Contents/Resources/moduleinfo.json" "$out/$host" "$out/programs" "$out/skins"; do
    [ -e "$f" ] || { echo "package.sh: $f is missing" >&2; exit 1; }
  done
  local stage name="tolvane-$version-$system"
  stage=$(mktemp -d)
  local top="$stage/$name"
  mkdir -p "$top/Tolvane" "$top/licences"
  cp "$out/$library" "$out/tolvane.clap" "$top/Tolvane/"
  cp -r "$out/programs" "$out/skins" "$top/Tolvane/"
  cp -r "$out/Tolvane.vst3" "$top/"
  cp "$out/$host" "$top/"
  if [ "$kind" != zip ]; then
    [ -f "$out/tolvane.lv2/manifest.ttl" ] || { echo "package.sh: $out/tolvane.lv2 is missing" >&2; exit 1; }
    cp -r "$out/tolvane.lv2" "$top/"
  fi
  notice /usr/share/doc/fonts-dejavu-core/copyright "$top/licences/DejaVu-fonts.txt"
  notice /usr/share/doc/libstb-dev/copyright "$top/licences/stb.txt"
  local more=""
  if [ "$kind" = zip ]; then
    # The DLL and the host also carry zlib and the MinGW-w64 runtime (winpthreads).
    notice /usr/share/doc/libz-mingw-w64/copyright "$top/licences/zlib.txt"
    notice /usr/share/doc/mingw-w64-common/copyright "$top/licences/mingw-w64-runtime.txt"
    more=", zlib and the MinGW-w64 runtime"
  fi
  install_text "$system" "$library" "$host" "$more" >"$top/INSTALL.txt"
  if [ "$kind" = zip ]; then
    # Windows users unpack zip files; text files get Windows line ends.
    find "$top" -name '*.txt' -exec sed -i 's/$/\r/' {} +
    rm -f "$dist/$name.zip"
    (cd "$stage" && python3 - "$dist/$name.zip" "$name" <<'EOF'
import os, sys, zipfile
archive, top = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    for folder, dirs, files in os.walk(top):
        dirs.sort()
        z.write(folder)
        for name in sorted(files):
            z.write(os.path.join(folder, name))
EOF
    )
    echo "$dist/$name.zip: $(stat -c %s "$dist/$name.zip") bytes, $library $(stat -c %s "$out/$library") bytes"
  else
    tar -C "$stage" --owner=0 --group=0 --sort=name -czf "$dist/$name.tar.gz" "$name"
    echo "$dist/$name.tar.gz: $(stat -c %s "$dist/$name.tar.gz") bytes, $library $(stat -c %s "$out/$library") bytes"
  fi
  rm -rf "$stage"
}

made=0
if [ -f build/linux/CMakeCache.txt ]; then
  package build/linux linux-x86_64 tolvane.so tolvane-host tar
  made=$((made + 1))
fi
if [ -f build/win32/CMakeCache.txt ]; then
  package build/win32 windows-x86 tolvane.dll tolvane-host.exe zip
  made=$((made + 1))
fi
if [ -f build/win64/CMakeCache.txt ]; then
  package build/win64 windows-x64 tolvane.dll tolvane-host.exe zip
  made=$((made + 1))
fi
[ "$made" -gt 0 ] || { echo "package.sh: nothing built yet (run scripts/build-all.sh)" >&2; exit 1; }
