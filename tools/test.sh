#!/usr/bin/env bash
# Quick start, second command: installs what the tests need, builds everything (Linux, and
# the Windows libraries with mingw-w64) and runs every test through CTest. In CI (CI=true) or
# with --sanitizers the suite runs once more under the address and undefined-behaviour
# sanitizers, and the fuzzers run for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."

full=0
if [[ "${CI:-}" == "true" || "${1:-}" == "--sanitizers" ]]; then
    full=1
fi
werror=ON

# Each step's duration as it ends, and all of them with the total when the script ends (on a
# failure too), so a CI log shows where the time goes.
step_name=
step_start=$SECONDS
durations=()
clock() { printf '%dm %02ds' $(($1 / 60)) $(($1 % 60)); }
end_step() {
    if [[ -n "$step_name" ]]; then
        local took=$((SECONDS - step_start))
        durations+=("$(printf '%10s  %s' "$(clock "$took")" "$step_name")")
        printf '==== %s took %s ====\n' "$step_name" "$(clock "$took")"
        step_name=
    fi
}
step() {
    end_step
    step_name="$*"
    step_start=$SECONDS
    printf '\n==== %s ====\n' "$*"
}
summary() {
    end_step
    printf '\n==== Durations ====\n'
    printf '%s\n' "${durations[@]}"
    printf '%10s  %s\n' "$(clock "$SECONDS")" "total"
}
trap summary EXIT

step "Dependencies"
tools/install-deps.sh --test

step "Windows cross builds"
tools/build-win-libs.sh
for preset in mingw64 mingw32; do
    cmake --preset "$preset" -DVANTREL_WERROR=$werror >/dev/null
    cmake --build --preset "$preset"
done

step "Linux build"
cmake --preset default -DVANTREL_WERROR=$werror -DVANTREL_TESTS=ON -DVANTREL_BENCH=ON \
    -DVANTREL_MINGW64_DIR="$PWD/build-mingw64" -DVANTREL_MINGW32_DIR="$PWD/build-mingw32" >/dev/null
cmake --build --preset default

step "Tests"
ctest --preset default -j2 --timeout 900

step "Formatting"
tools/check-format.sh

step "Layers"
python3 tools/check-layers.py

if ((full)); then
    step "Tests under the address and undefined-behaviour sanitizers"
    cmake --preset asan -DVANTREL_WERROR=$werror >/dev/null
    cmake --build --preset asan
    ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$PWD/tools/lsan-suppressions.txt \
        ctest --preset asan -j2 --timeout 1800 -LE 'nosan|windows'

    step "Plug-in validator under the thread sanitizer"
    cmake --preset tsan -DVANTREL_WERROR=$werror >/dev/null
    cmake --build --preset tsan --target vantrel vantrel-render cli_tests validator_tests
    # The first race ends the checked child, and the validator reports that check failed.
    TSAN_OPTIONS=halt_on_error=1 ctest --preset tsan -j2 --timeout 1800 -R 'validator|Validate'

    if [[ -x tools/run-fuzzers.sh ]]; then
        step "Fuzzers"
        tools/run-fuzzers.sh 30
    fi
fi

# Every step above stops the script on a failure, so reaching here means the whole suite passed.
end_step
count=$(ctest --preset default -N | grep -c 'Test *#')
printf '\n%s passed, 0 failed\n' "$count"
