#!/bin/sh
# Installs what is missing, builds, and runs the whole test suite headless.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/build.sh"
cd "${TOVO_BUILD_DIR:-$top/build}"
QT_QPA_PLATFORM=offscreen exec ctest --output-on-failure --parallel "$(nproc)" "$@"
