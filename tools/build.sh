#!/bin/sh
# Configures (once) and builds the tree into ./build; the program and its data land in build/run.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build="${TOVO_BUILD_DIR:-$top/build}"
"$top/tools/deps.sh"
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
fi
cmake --build "$build" --parallel "$(nproc)"
