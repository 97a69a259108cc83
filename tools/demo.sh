#!/usr/bin/env bash
# Builds roto and the demo-shot maker in release mode, makes the demo shot into demo/ and renders
# it with `roto -batch` into demo/out/. No display is needed: without DISPLAY the batch panel
# lives in memory.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${ROTO_BUILD:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DROTO_TESTS=OFF -DROTO_BENCH=OFF
cmake --build "$build" -j "$(nproc)" --target roto mkdemo

rm -rf demo/plates demo/out demo/shot.mp
# The shot is generated (tens of megabytes); .gitignore keeps demo/ out of version control.
mkdir -p demo
"$build/tools/mkdemo" demo

# 48 frames of 640 x 480, composited over black with their mattes as alpha; the batch run needs
# the image box (-V) since it reads no frame before it starts.
cd demo
"../$build/roto/editor/roto" shot.mp -batch -V 0 0 639 479 -a 1 -z 48

echo
echo "Mattes: $(ls out | wc -l) frames in $(pwd)/out/ (shot.0001.rgb .. shot.0048.rgb, SGI RGBA:"
echo "the source cut out over black, the matte in the alpha channel)."
echo "Look at one with: /usr/bin/convert demo/out/shot.0025.rgb -background green -flatten /tmp/f.png"
