#!/usr/bin/env bash
# Takes the panel's picture through the Linux plug-in on a virtual X display and, under wine64
# on another, through the 64-bit DLL with the Windows build of vantrel-render, and compares
# them pixel by pixel. Only the text may differ (FreeType and GDI smooth letters differently):
# fails when the pixels that differ strongly (by more than 64 in a channel) cover more than
# MAX_SHARE percent of the panel (default 1; the text measures under 0.2) or form a region
# taller than a line of the panel's text (16 pixels; the text's regions measure 9). Another
# program's knob positions already fail the height bound.
# ZOOM (100, 150 or 200; default 100) takes both pictures of the panel at that size; the height
# bound grows with it.
# With VANTREL_SCREENSHOT_DIR set, both pictures and the difference picture are kept there.
# Usage: wine-screenshot-compare.sh LINUX_RENDER LINUX_PLUGIN WINDOWS_RENDER WINDOWS_PLUGIN
#            PNG_COMPARE [MAX_SHARE] [ZOOM]
set -euo pipefail
linux_render=$1 linux_plugin=$2 windows_render=$3 windows_plugin=$4 png_compare=$5
max_share=${6:-1}
zoom=${7:-100}
case $zoom in
100 | 150 | 200) ;;
*) echo "wine-screenshot-compare: ZOOM is 100, 150 or 200, not '$zoom'" >&2; exit 2 ;;
esac
max_height=$((16 * zoom / 100))
windows_render=$(realpath "$windows_render") windows_plugin=$(realpath "$windows_plugin")
source "$(dirname -- "$0")/wine-common.sh"
work=$(mktemp -d)
trap 'end_wineserver; rm -rf "$work"' EXIT
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export XDG_CONFIG_HOME="$work/config" HOME="$work/home"
mkdir -p "$XDG_CONFIG_HOME" "$HOME"
# True colour, so neither picture loses bits on the way to the screen; room for the panel at
# 200 % (2144 x 912) with the window's frame.
screen=(-s "-screen 0 2400x1200x24")

xvfb-run -a "${screen[@]}" timeout --kill-after=10 120 "$linux_render" screenshot \
    "$linux_plugin" "$work/linux.png" --zoom "$zoom"
# The Windows side gets names relative to the scratch folder, which wine maps to a drive.
(cd "$work" && xvfb-run -a "${screen[@]}" timeout --kill-after=10 200 "$wine" "$windows_render" \
    screenshot "$windows_plugin" windows.png --zoom "$zoom") 2>"$work/wine.err" | tr -d '\r' ||
    { cat "$work/wine.err" >&2; exit 1; }
[[ -s "$work/windows.png" ]] || { cat "$work/wine.err" >&2; echo "wine-screenshot-compare: no Windows picture" >&2; exit 1; }

status=0
"$png_compare" "$work/linux.png" "$work/windows.png" --threshold 64 --max-share "$max_share" \
    --max-height "$max_height" --diff "$work/difference.png" || status=$?
if [[ -n "${VANTREL_SCREENSHOT_DIR:-}" ]]; then
    mkdir -p "$VANTREL_SCREENSHOT_DIR"
    cp "$work/linux.png" "$work/windows.png" "$work/difference.png" "$VANTREL_SCREENSHOT_DIR/"
fi
exit "$status"
