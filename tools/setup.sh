#!/usr/bin/env bash
# Installs the Debian packages that building, testing and benchmarking roto need.
# Only packages not yet installed are fetched; runs apt-get through sudo when not root.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    clang libclang-rt-14-dev          # libFuzzer targets
    libgtest-dev libgmock-dev libbenchmark-dev
    libtiff-dev libjpeg-dev libpng-dev
    libopenimageio-dev openimageio-tools # OpenEXR, DPX and PNG frames; their tools in the tests
    libx11-dev xvfb xauth x11-utils xdotool
    imagemagick                       # cross-checks of our image files
    libcairo2-dev                     # fill benchmark comparison only
    libxtst-dev                       # synthetic X input in the display end-to-end test
    libxext-dev                       # MIT-SHM: the X11 display's shared-memory presentation
    fonts-dejavu-core libfreetype-dev # source of the raster font tables (tools/mkfont)
    slurmctld slurmd slurm-client munge # single-node cluster of the roto-farm test
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "setup: all ${#packages[@]} packages already installed"
    exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
