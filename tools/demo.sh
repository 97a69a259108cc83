#!/usr/bin/env bash
# Builds roto in release mode and reports what was built.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${ROTO_BUILD:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DROTO_TESTS=OFF
cmake --build "$build" -j "$(nproc)"

echo
echo "Built in $build/:"
find "$build" -maxdepth 3 -type f \( -name '*.a' -o -perm -u+x \) \
    ! -path '*/CMakeFiles/*' ! -name '*.sh' | sort | sed 's/^/  /'
