#!/bin/sh
# Builds the libFuzzer targets with clang and runs each for a bounded time.
#   tools/run-fuzzers.sh [SECONDS]      (default 30 per target)
# Targets run side by side, one per core. Build folder: $VANTREL_FUZZ_BUILD or build-fuzz beside
# the sources. A crash fails the run; its reproducer is left in the build folder's
# fuzz-artifacts/ and its log is printed.
set -eu

seconds="${1:-30}"
case "$seconds" in
    ''|*[!0-9]*) echo "usage: $0 [SECONDS]" >&2; exit 2 ;;
esac

source_dir="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${VANTREL_FUZZ_BUILD:-$source_dir/build-fuzz}"

CC=clang CXX=clang++ cmake -S "$source_dir" -B "$build_dir" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREL_FUZZ=ON \
    -DVANTREL_TESTS=OFF -DVANTREL_BENCH=OFF -DVANTREL_HOST=OFF
cmake --build "$build_dir" -j 2 --target \
    fuzz_chunk fuzz_fxp fuzz_fxb fuzz_preset fuzz_scl fuzz_ini fuzz_midi fuzz_update factory_bank

artifacts="$build_dir/fuzz-artifacts"
mkdir -p "$artifacts"

# One fuzzer per core at a time: the run takes its bounded time per target, not per core.
jobs="$(nproc 2>/dev/null || echo 1)"
logs="$build_dir/fuzz-logs"
mkdir -p "$logs"

run_one() {
    reader="$1"
    # A working corpus per target: the committed seeds, what earlier runs found, and for the
    # bank readers the factory bank itself.
    corpus="$build_dir/fuzz-corpus/$reader"
    mkdir -p "$corpus"
    cp "$source_dir/tests/fuzz/corpus/$reader/"* "$corpus/"
    if [ "$reader" = fxb ] || [ "$reader" = preset ]; then
        cp "$build_dir/resources/factory_bank.fxb" "$corpus/factory.fxb"
    fi
    if "$build_dir/tests/fuzz/fuzz_$reader" -max_total_time="$seconds" -max_len=65536 \
        -artifact_prefix="$artifacts/$reader-" -print_final_stats=1 "$corpus" \
        >"$logs/$reader.log" 2>&1; then
        echo "== fuzz_$reader: $seconds s, no failure"
    else
        echo "== fuzz_$reader found a failure; see $artifacts" >&2
        cat "$logs/$reader.log" >&2
        return 1
    fi
}

status=0
running=0
pids=""
for reader in chunk fxp fxb preset scl ini midi update; do
    run_one "$reader" &
    pids="$pids $!"
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        for pid in $pids; do
            wait "$pid" || status=1
        done
        pids=""
        running=0
    fi
done
for pid in $pids; do
    wait "$pid" || status=1
done
exit "$status"
