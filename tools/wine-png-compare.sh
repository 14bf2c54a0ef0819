#!/usr/bin/env bash
# Decodes the panel's PNGs with the Linux png-check and, under wine64, with the Windows one,
# and fails unless both decode every image (refusing every damaged copy) to the same pixels.
# Usage: wine-png-compare.sh LINUX_PNG_CHECK WINDOWS_PNG_CHECK_EXE RESOURCES_DIR
set -euo pipefail
linux_check=$1 windows_check=$2 resources=$3
source "$(dirname -- "$0")/wine-common.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cd "$resources"
images=(img/*.png)
bounded 120 "$linux_check" "${images[@]}" >"$work/linux.txt"
bounded 240 "$wine" "$windows_check" "${images[@]}" 2>"$work/wine.log" | tr -d '\r' >"$work/windows.txt"
diff -u "$work/linux.txt" "$work/windows.txt"
cat "$work/windows.txt"
