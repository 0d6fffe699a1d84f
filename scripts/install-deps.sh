#!/usr/bin/env bash
# Installs everything DRAVEL needs to build, test and render on Debian/Ubuntu.
# Idempotent: packages already present are left alone.
# With --bench it also installs the LV2 plug-ins the host benchmark compares
# DRAVEL with, and valgrind, which counts instructions per block where the
# kernel has no hardware counter; the tests never need them.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  juce-modules-source
  libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
  libx11-dev libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev
  libxrandr-dev libxrender-dev libgl1-mesa-dev
  libcurl4-openssl-dev
  libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev libxml2-dev
  clang libclang-rt-dev
  xvfb xauth x11-utils libxtst-dev
  fluidsynth timgm6mb-soundfont espeak-ng
  fluidr3mono-gm-soundfont musescore-general-soundfont-small avldrums.lv2-soundfont csound-soundfont
  python3 ardour lv2-dev sordi jalv jackd2
  ableton-link-dev
)

if [ "${1:-}" = "--bench" ]; then
  packages+=(dragonfly-reverb-lv2 zam-plugins x42-plugins calf-plugins valgrind)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
