#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one on a copy of its seed corpus for
# FUZZ_SECONDS (default 20) as a regression check. Any crash, leak or timeout fails the run;
# the reproducer is left in build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${ROTO_FUZZ_BUILD:-build-fuzz}
seconds=${FUZZ_SECONDS:-20}

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DROTO_FUZZ=ON \
    -DROTO_WERROR=ON
cmake --build "$build" -j "$(nproc)" --target fuzz_all

mkdir -p "$build/artifacts"
status=0
shopt -s nullglob
for bin in "$build"/tests/fuzz/fuzz_*; do
    [ -x "$bin" ] || continue
    name=$(basename "$bin")
    short=${name#fuzz_}
    work="$build/corpus/$short"
    rm -rf "$work"
    mkdir -p "$work"
    if [ -d "tests/fuzz/corpus/$short" ]; then
        cp -r "tests/fuzz/corpus/$short/." "$work/"
    fi
    echo "fuzz: $name for ${seconds}s"
    if ! "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
        -print_final_stats=0 -artifact_prefix="$build/artifacts/$name-" "$work" \
        >"$build/$name.log" 2>&1; then
        echo "fuzz: $name FAILED (log: $build/$name.log)"
        tail -n 40 "$build/$name.log"
        status=1
    fi
done
if [ $status -eq 0 ]; then
    echo "fuzz: all targets clean"
fi
exit $status
