# Shared by the wine-*.sh checks (sourced, not run): where wine is, and a bound on every step,
# so a program that never ends fails its check with a message well inside CTest's own limit
# instead of holding the suite until that limit kills it without a word.

wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)

# bounded SECONDS COMMAND...: runs COMMAND; after SECONDS it is stopped (killed 10 s later if
# it ignores that) and the step fails, naming what did not end.
bounded() {
    local seconds=$1 status=0
    shift
    timeout --kill-after=10 "$seconds" "$@" || status=$?
    if [[ "$status" -eq 124 || "$status" -eq 137 ]]; then
        echo "$(basename -- "$0"): '$(basename -- "$1") ${*:2}' did not end within $seconds s; stopped" >&2
    fi
    return "$status"
}

# Waits (bounded) for the wine server to finish writing into the prefix, then ends it.
end_wineserver() {
    timeout 60 "$wineserver" -w 2>/dev/null || "$wineserver" -k 2>/dev/null || true
}
