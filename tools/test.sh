#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer, warnings as errors (gcc
# here, clang in the fuzz build), and runs every test,
# runs the frame matte's threaded tests under ThreadSanitizer, then builds the libFuzzer targets
# with clang and runs each for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${ROTO_TEST_BUILD:-build-test}
jobs=$(nproc)

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DROTO_SANITIZE=ON -DROTO_WERROR=ON
cmake --build "$build" -j "$jobs"
# The sanitizer runtime's tracking of dynamic thread-local storage (through __tls_get_addr) can
# record a bogus block for the main thread once the OpenImageIO module is loaded, and the leak
# check at exit then crashes in its tracer (seen with gcc 12's runtime, depending only on the test
# program's layout). Without that tracking the check scans fewer roots: it can report more, never
# hide a leak.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build" --output-on-failure -j "$jobs"

# The frame matte's threads once more under ThreadSanitizer: two threads writing the same pixels
# are reported even when the bytes happen to come out right. So are the raster library's readers
# and writers on four threads at once; OpenImageIO's and OpenEXR's thread pools, which
# ThreadSanitizer cannot see into, are suppressed by name (tests/raster/tsan_third_party.supp).
tsan=${ROTO_TSAN_BUILD:-build-tsan}
cmake -S . -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DROTO_THREAD_SANITIZE=ON \
    -DROTO_BENCH=OFF -DROTO_WERROR=ON
cmake --build "$tsan" -j "$jobs" --target test_composite test_pool test_raster_threads
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1}
"$tsan"/tests/roto/render/test_composite
"$tsan"/tests/roto/render/test_pool
TSAN_OPTIONS="$TSAN_OPTIONS suppressions=$PWD/tests/raster/tsan_third_party.supp" \
    "$tsan"/tests/raster/test_raster_threads

tools/fuzz.sh
