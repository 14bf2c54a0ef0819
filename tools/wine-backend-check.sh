#!/usr/bin/env bash
# Runs the Windows window-backend check under wine64 on a virtual display (Xvfb).
# Usage: wine-backend-check.sh WIN32_BACKEND_CHECK_EXE
set -euo pipefail
check_exe=$1
source "$(dirname -- "$0")/wine-common.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
xvfb-run -a timeout --kill-after=10 240 "$wine" "$check_exe" 2>&1 | tr -d '\r' | grep -v '^X connection to'
status=${PIPESTATUS[0]}
[[ "$status" -ne 124 && "$status" -ne 137 ]] || echo "wine-backend-check: the check did not end within 240 s; stopped" >&2
exit "$status"
