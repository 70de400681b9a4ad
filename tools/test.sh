#!/bin/sh
# Installs what is missing, builds, and runs the whole test suite headless.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/build.sh"
cd "${TOVO_BUILD_DIR:-$top/build}"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" "$@"

# Continuous integration also compiles the program for Windows, builds and tests the tree with
# Qt 6, proves the code under the sanitizers and gives each fuzz target a short run (see
# tests/README.md); a developer runs these scripts when wanted. Each step's time goes into the log.
timed() {
    started=$(date +%s)
    "$@"
    echo "== $(basename "$1")${2:+ $2} took $(($(date +%s) - started)) s"
}
if [ "${CI:-}" = "true" ]; then
    timed "$top/tools/windows-check.sh"
    timed "$top/tools/qt6.sh"
    timed "$top/tools/sanitize.sh" address
    timed "$top/tools/sanitize.sh" thread
    timed "$top/tools/fuzz.sh" 60
fi
