#!/bin/sh
# Builds the libFuzzer targets with clang (AddressSanitizer + UndefinedBehaviorSanitizer) into
# build-fuzz and runs each for the given number of seconds (default 60) on a copy of its seed corpus.
# Usage: tools/fuzz.sh [seconds] [target...]
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
seconds="${1:-60}"
[ $# -gt 0 ] && shift
targets="${*:-fuzz_modbus_reply fuzz_backup_record fuzz_project_file fuzz_config_file fuzz_param_db fuzz_value_text}"
build="${TOVO_FUZZ_BUILD_DIR:-$top/build-fuzz}"

"$top/tools/deps.sh" clang libclang-rt-14-dev
if [ ! -f "$build/CMakeCache.txt" ]; then
    CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTOVO_FUZZ=ON -DTOVO_SANITIZE=address -DTOVO_BUILD_BENCH=OFF -DBUILD_TESTING=ON
fi
# shellcheck disable=SC2086
cmake --build "$build" --parallel "$(nproc)" --target $targets tovo_param_dbs
# The shipped databases are the best seeds for the database reader; they are built, not committed.
mkdir -p "$build/corpus/param_db"
cp -n "$build"/run/DBFiles/*/*.db "$build/corpus/param_db/" 2>/dev/null || true

status=0
for target in $targets; do
    corpus="$build/corpus/${target#fuzz_}"
    mkdir -p "$corpus"
    cp -n "$top/tests/fuzz/corpus/${target#fuzz_}"/* "$corpus"/ 2>/dev/null || true
    echo "== $target for ${seconds}s"
    if ! "$build/tests/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
            -artifact_prefix="$build/$target-" "$corpus" 2>"$build/$target.log"; then
        status=1
        echo "!! $target found a fault; see $build/$target.log and $build/$target-*"
    fi
    grep -E "^(Done|#[0-9]+ *DONE)" "$build/$target.log" | tail -1 || true
done
exit $status
