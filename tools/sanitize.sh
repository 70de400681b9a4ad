#!/bin/sh
# Sanitizer runs, each in its own clang build:
#   tools/sanitize.sh address   the whole suite under AddressSanitizer + UndefinedBehaviorSanitizer
#                               (build-fuzz: the same build also makes the fuzz targets)
#   tools/sanitize.sh thread    the communication tests (label "comm") under ThreadSanitizer (build-tsan)
# Extra arguments go to ctest.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
kind="${1:?usage: tools/sanitize.sh address|thread [ctest arguments]}"
shift
"$top/tools/deps.sh" clang libclang-rt-14-dev

case "$kind" in
    address) build="${TOVO_FUZZ_BUILD_DIR:-$top/build-fuzz}"; options="-DTOVO_FUZZ=ON"; select="" ;;
    thread) build="$top/build-tsan"; options=""; select="-L comm" ;;
    *) echo "unknown sanitizer: $kind" >&2; exit 2 ;;
esac

if [ ! -f "$build/CMakeCache.txt" ]; then
    # shellcheck disable=SC2086
    CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTOVO_SANITIZE="$kind" -DTOVO_BUILD_BENCH=OFF $options
fi
# Configure again so that the list of tests below knows every test of the tree as it is now.
cmake -S "$top" -B "$build" > /dev/null
# The runs of window and server tests again through a gateway (label gateway) prove the same code
# paths over a socket: the sanitizers check the socket line in tst_gateway, and CI's time goes to the rest.
left_out="soak|gateway"
if [ -n "$select" ]; then
    # Only what the selected tests need: each test is named after its executable.
    # shellcheck disable=SC2086
    targets=$(cd "$build" && ctest -N -LE "$left_out" $select | sed -n 's/^ *Test *#[0-9]*: *//p')
    # shellcheck disable=SC2086
    cmake --build "$build" --parallel "$(nproc)" --target $targets
else
    cmake --build "$build" --parallel "$(nproc)"
fi
cd "$build"
# The soak test runs in the ordinary build; under a sanitizer it would take many times as long.
# shellcheck disable=SC2086
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" -LE "$left_out" $select "$@"
