#!/bin/sh
# The same tree built with Qt 6 (Debian 12 has 6.4) in a build folder of its own, and the whole
# test suite run headless there. Installs the Qt 6 packages that are missing, configures build-qt6
# with -DTOVO_QT=6 once, builds. Arguments go to ctest. TOVO_QT6_BUILD_DIR builds elsewhere.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build="${TOVO_QT6_BUILD_DIR:-$top/build-qt6}"
"$top/tools/deps.sh" qt6-base-dev qt6-serialport-dev libqt6sql6-sqlite qt6-tools-dev qt6-charts-dev libqt6opengl6-dev qt6-l10n-tools \
    qt6-translations-l10n
TOVO_BUILD_DIR="$build" "$top/tools/build.sh" -DTOVO_QT=6
cd "$build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" "$@"
