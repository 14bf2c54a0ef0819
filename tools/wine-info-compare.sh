#!/usr/bin/env bash
# Runs "vantrel-render info" on the Linux plug-in and, under wine64, the Windows host on the
# 64-bit DLL, and fails when the two listings differ (the plug-in's path line aside).
# Usage: wine-info-compare.sh LINUX_RENDER LINUX_PLUGIN WINDOWS_RENDER WINDOWS_PLUGIN
set -euo pipefail
linux_render=$1 linux_plugin=$2 windows_render=$3 windows_plugin=$4
source "$(dirname -- "$0")/wine-common.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Both instruments read and write their settings inside the scratch folder.
export XDG_CONFIG_HOME="$work/config" HOME="$work/home"
mkdir -p "$XDG_CONFIG_HOME" "$HOME"
bounded 120 "$linux_render" info "$linux_plugin" | grep -v '^Plug-in:' >"$work/linux.txt"
bounded 240 "$wine" "$windows_render" info "$windows_plugin" 2>"$work/wine.err" | tr -d '\r' |
    grep -v '^Plug-in:' >"$work/windows.txt" || { cat "$work/wine.err" >&2; exit 1; }
if ! diff -u "$work/linux.txt" "$work/windows.txt"; then
    echo "wine-info-compare: the Windows listing differs from the Linux one" >&2
    exit 1
fi
echo "wine-info-compare: $(wc -l <"$work/linux.txt") lines identical"
