#!/usr/bin/env bash
# Installs what the three builds and their tests need on a fresh Debian machine.
set -euo pipefail
pkgs=(cmake g++ clang libgtest-dev googletest libbenchmark-dev zlib1g-dev libstb-dev libx11-dev
      python3 fonts-dejavu-core g++-mingw-w64-i686 g++-mingw-w64-x86-64-posix libz-mingw-w64-dev xvfb
      x11-apps imagemagick zenity wine64
      lv2-dev liblilv-dev sordi)
# LV2: the format's headers and schemas (lv2-dev), lilv for
# tolvane-host, sord_validate (sordi) for the bundle's description.
# The standalone player: RtAudio and RtMidi (which bring JACK's and ALSA's
# development files), a JACK server for its end-to-end tests, XTest for its
# window test. Installed without recommends (jackd2 would bring a Qt GUI).
player_pkgs=(librtaudio-dev librtmidi-dev libjack-jackd2-dev jackd2 libxtst-dev)
missing=()
for p in "${pkgs[@]}"; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
player_missing=()
for p in "${player_pkgs[@]}"; do dpkg -s "$p" >/dev/null 2>&1 || player_missing+=("$p"); done
need_wine=0
dpkg -s wine32:i386 >/dev/null 2>&1 || need_wine=1
if [ ${#missing[@]} -eq 0 ] && [ ${#player_missing[@]} -eq 0 ] && [ $need_wine -eq 0 ]; then exit 0; fi
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
if [ $need_wine -eq 1 ]; then $SUDO dpkg --add-architecture i386; fi
$SUDO apt-get update -qq
if [ ${#missing[@]} -gt 0 ]; then $SUDO apt-get install -y -qq "${missing[@]}"; fi
if [ ${#player_missing[@]} -gt 0 ]; then
  # jackd2 asks whether to enable real-time priority for the audio group: no.
  echo "jackd2 jackd/tweak_rt_limits boolean false" | $SUDO debconf-set-selections
  $SUDO apt-get install -y -qq --no-install-recommends "${player_missing[@]}"
fi
if [ $need_wine -eq 1 ]; then $SUDO apt-get install -y -qq wine wine32:i386; fi
