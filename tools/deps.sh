#!/bin/sh
# Installs the Debian packages the build needs, and only those that are missing,
# so that a second run costs nothing. Run as root (or with sudo available).
set -eu
PACKAGES="build-essential cmake ninja-build qtbase5-dev libqt5sql5-sqlite libqt5serialport5-dev \
qttools5-dev qttools5-dev-tools libqt5charts5-dev libbenchmark-dev libmodbus-dev sqlite3 fonts-wqy-microhei qttranslations5-l10n $*"

missing=""
for p in $PACKAGES; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    case "$status" in
        *"install ok installed"*) ;;
        *) missing="$missing $p" ;;
    esac
done
[ -z "$missing" ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing:$missing"
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q
# shellcheck disable=SC2086
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
