#!/usr/bin/env bash
# Fails when a C or C++ source of ours differs from what clang-format makes of it, or has an
# if, else, for or while body without braces (which clang-format leaves as it finds it).
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.c')
if ((${#files[@]} == 0)); then
    exit 0
fi
clang-format --dry-run --Werror "${files[@]}"
echo "formatting: ${#files[@]} files clean"
python3 tools/check-braces.py "${files[@]}"
