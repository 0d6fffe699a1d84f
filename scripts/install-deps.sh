#!/usr/bin/env bash
# Installs what DRAVEL needs on Debian/Ubuntu. Idempotent: packages already
# present are left alone.
#
#   bash scripts/install-deps.sh          building, running and testing (what CI and make test need)
#   bash scripts/install-deps.sh --run    building and running only (what make demo needs)
#   bash scripts/install-deps.sh --bench  everything, plus the LV2 plug-ins the host benchmark
#                                         compares DRAVEL with and valgrind, which counts
#                                         instructions per block where the kernel has no
#                                         hardware counter; the tests never need them
set -euo pipefail

# The compiler, the framework and the libraries the plug-ins, the standalone
# application and the command-line tools link.
run_packages=(
  build-essential cmake pkg-config git
  juce-modules-source
  libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
  libx11-dev libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev
  libxrandr-dev libxrender-dev libgl1-mesa-dev
  libcurl4-openssl-dev
  libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev
)

# What the tests add: the test frameworks and the strict XML parser, clang and
# its runtime for the sanitizer suites, a virtual display for the editor
# tests, the synthesiser, sound fonts, sampled kits and speech voice that
# render the realistic test material, and Ardour and the LV2 tools the host
# checks run.
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev libxml2-dev
  clang libclang-rt-dev
  xvfb xauth x11-utils libxtst-dev
  fluidsynth timgm6mb-soundfont espeak-ng
  fluidr3mono-gm-soundfont musescore-general-soundfont-small avldrums.lv2-soundfont csound-soundfont
  hydrogen-drumkits
  python3 ardour lv2-dev sordi jalv jackd2
  ableton-link-dev
)

bench_packages=(dragonfly-reverb-lv2 zam-plugins x42-plugins calf-plugins valgrind)

case "${1:-}" in
  --run) packages=("${run_packages[@]}") ;;
  "") packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  --bench) packages=("${run_packages[@]}" "${test_packages[@]}" "${bench_packages[@]}") ;;
  -h|--help) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
  *) echo "install-deps.sh: unknown option $1 (see --help)" >&2; exit 1 ;;
esac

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
