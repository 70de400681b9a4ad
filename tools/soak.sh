#!/bin/sh
# The soak test for longer than CI runs it: the real main window against the virtual drive on a
# line that spoils a share of the replies, with edits going out, in the ordinary build.
# Usage: tools/soak.sh [seconds] [seed]   (default 1800 s, i.e. 30 minutes, and a seed from the clock)
# TOVO_SOAK_FAULT_PERCENT sets the share of spoiled replies (default 20), TOVO_SOAK_DELAYS_MS the
# delays of slow replies, one per 10-second phase (default "20,150"). The figures (faults
# injected and survived, edits, longest GUI gap, memory at start and end) are printed at the end
# and kept in <build>/soak-<seed>.log.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build="${TOVO_BUILD_DIR:-$top/build}"
seconds="${1:-1800}"
seed="${2:-$(date +%s)}"

"$top/tools/deps.sh"
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" --parallel "$(nproc)" --target tst_soak tovo_param_dbs

log="$build/soak-$seed.log"
echo "== soak for ${seconds}s, seed $seed (log: $log)"
status=0
QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 LC_ALL=C.UTF-8 TOVO_SOAK_SECONDS="$seconds" TOVO_SOAK_SEED="$seed" \
    "$build/tests/soak/tst_soak" >"$log" 2>&1 || status=$?
grep -E "^(QINFO|FAIL|PASS|Totals)|^   Loc" "$log" || true
if [ "$status" -ne 0 ]; then
    echo "!! the soak failed; see $log"
fi
exit "$status"
