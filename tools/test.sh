#!/bin/sh
# Installs what is missing, builds, and runs the whole test suite headless.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/build.sh"
cd "${TOVO_BUILD_DIR:-$top/build}"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" "$@"

# Continuous integration also proves the code under the sanitizers and gives each fuzz target a
# short run (see tests/README.md); a developer runs these scripts when wanted.
if [ "${CI:-}" = "true" ]; then
    "$top/tools/sanitize.sh" address
    "$top/tools/sanitize.sh" thread
    "$top/tools/fuzz.sh" 60
fi
