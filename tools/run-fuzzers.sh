#!/bin/sh
# Builds the libFuzzer targets with clang and runs each for a bounded time.
#   tools/run-fuzzers.sh [SECONDS]      (default 30 per target)
# Build folder: $VANTREL_FUZZ_BUILD or build-fuzz beside the sources. A crash stops the run
# with a failure status; its reproducer is left in the build folder's fuzz-artifacts/.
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
status=0
for reader in chunk fxp fxb preset scl ini midi update; do
    # A working corpus per target: the committed seeds, what earlier runs found, and for the
    # bank readers the factory bank itself.
    corpus="$build_dir/fuzz-corpus/$reader"
    mkdir -p "$corpus"
    cp "$source_dir/tests/fuzz/corpus/$reader/"* "$corpus/"
    if [ "$reader" = fxb ] || [ "$reader" = preset ]; then
        cp "$build_dir/resources/factory_bank.fxb" "$corpus/factory.fxb"
    fi
    echo "== fuzz_$reader for $seconds s"
    if ! "$build_dir/tests/fuzz/fuzz_$reader" -max_total_time="$seconds" -max_len=65536 \
        -artifact_prefix="$artifacts/$reader-" -print_final_stats=1 "$corpus"; then
        echo "fuzz_$reader found a failure; see $artifacts" >&2
        status=1
    fi
done
exit "$status"
