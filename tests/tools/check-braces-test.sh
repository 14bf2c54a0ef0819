#!/usr/bin/env bash
# The brace check on a sample source: every unbraced body is named by its line, and the forms
# that are braced or have no body (a do-while's end, text in comments and strings, a lambda in
# a condition, a macro) pass.
# Usage: check-braces-test.sh CHECK_BRACES_SCRIPT
set -euo pipefail
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/sample.cpp" <<'SRC'
int f(int x)
{
    if (x > 0)
        return 1;
    for (int i = 0; i < x; ++i)
        x += i;
    while (x > 100)
        x /= 2;
    if (x == 3)
    {
        x = 4;
    }
    else
        x = 5;
    if (x == 6) return 7;
    if (x == 8
        && x != 9)
        x = 10;
    if (x == 11)
    {
    }
    else if (x == 12)
        x = 13;
    // if (x) a comment is not code
    const char* s = "if (x) y;";
    do
    {
        --x;
    } while (x > 0);
    if ([&] { return x > 1; }())
    {
        x = 2;
    }
    else if (x < 0)
    {
        x = 0;
    }
    /* while (x)
       x--; */
#define LOOP(n) for (int k = 0; k < n; ++k) x += k
    for (;;) {}
    return s[0] + x;
}
SRC

status=0
output=$(python3 "$script" "$work/sample.cpp") || status=$?
expected_lines="3 5 7 13 15 17 22"
got_lines=$(sed -n 's/^[^:]*:\([0-9]*\):.*/\1/p' <<<"$output" | tr '\n' ' ' | sed 's/ $//')
if [[ "$status" -ne 1 || "$got_lines" != "$expected_lines" ]]; then
    echo "FAILED: wanted status 1 and lines '$expected_lines', got status $status and '$got_lines'" >&2
    echo "$output" >&2
    exit 1
fi

# The braced form of the same file passes.
cat >"$work/clean.cpp" <<'SRC'
void g(int& x)
{
    if (x > 0)
    {
        x = 1;
    }
    else
    {
        x = 2;
    }
}
SRC
python3 "$script" "$work/clean.cpp" >/dev/null || { echo "FAILED: a braced file was refused" >&2; exit 1; }
echo "check-braces: sample refused at the expected lines, braced file passes"
