#!/usr/bin/env bash
# Runs the Windows window-backend check under wine64 on a virtual display (Xvfb).
# Usage: wine-backend-check.sh WIN32_BACKEND_CHECK_EXE
set -euo pipefail
check_exe=$1
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
xvfb-run -a "$wine" "$check_exe" 2>&1 | tr -d '\r' | grep -v '^X connection to'
exit "${PIPESTATUS[0]}"
