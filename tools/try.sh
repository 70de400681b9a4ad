#!/bin/sh
# Tries TovoSoft without a drive: builds, starts a virtual drive (a Tovo200 of the newest shipped
# database on node 1) on a pseudo-terminal, and runs TovoSoft with that port offered in Comm Setting.
# The drive stops when TovoSoft exits. Arguments go to the drive, e.g. --run fwd --warning 2
# (see build/run/tovo-drive-sim --help). TOVO_TRY_PORT names the port (default /tmp/ttyTOVO0).
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/build.sh"
run="${TOVO_BUILD_DIR:-$top/build}/run"
port="${TOVO_TRY_PORT:-/tmp/ttyTOVO0}"
cd "$run"

log=$(mktemp "${TMPDIR:-/tmp}/tovo-drive.XXXXXX")
./tovo-drive-sim --type Tovo200 --link "$port" --ramp 500 "$@" >"$log" 2>&1 &
drive=$!
stop_drive() {
    kill "$drive" 2>/dev/null || true
    wait "$drive" 2>/dev/null || true
    rm -f "$log"
}
trap stop_drive EXIT
trap 'exit 130' INT TERM

# The drive publishes the port once it serves it.
waited=0
until grep -q '^TOVOSOFT_EXTRA_PORTS=' "$log"; do
    if ! kill -0 "$drive" 2>/dev/null || [ "$waited" -ge 100 ]; then
        echo "the virtual drive did not start:" >&2
        cat "$log" >&2
        exit 1
    fi
    sleep 0.1
    waited=$((waited + 1))
done
echo "Virtual drive on $port (node 1). In TovoSoft: Comm Setting -> port $port (parity N: a"
echo "pseudo-terminal has none), then Add Drive (Tovo200, newest version, address 1) and Connect."

TOVOSOFT_EXTRA_PORTS="$port" ./TovoSoft
