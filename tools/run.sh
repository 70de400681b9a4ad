#!/bin/sh
# Installs what is missing, builds, and starts TovoSoft from its run directory.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/build.sh"
cd "${TOVO_BUILD_DIR:-$top/build}/run"
exec ./TovoSoft "$@"
