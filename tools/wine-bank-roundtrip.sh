#!/usr/bin/env bash
# A bank saved through the Windows DLL under wine64 has the same bytes as one saved through
# the Linux plug-in, and each reads the other's file back to the same bytes.
# Usage: wine-bank-roundtrip.sh LINUX_RENDER LINUX_PLUGIN WINDOWS_RENDER WINDOWS_PLUGIN
set -euo pipefail
linux_render=$1 linux_plugin=$2 windows_render=$3 windows_plugin=$4
source "$(dirname -- "$0")/wine-common.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export XDG_CONFIG_HOME="$work/config" HOME="$work/home"
mkdir -p "$XDG_CONFIG_HOME" "$HOME"
cd "$work"
linux() { bounded 120 "$linux_render" programs "$linux_plugin" "$@" >/dev/null; }
windows() { bounded 120 "$wine" "$windows_render" programs "$windows_plugin" "$@" >/dev/null 2>wine.err || { cat wine.err >&2; exit 1; }; }

linux --save-fxb linux.fxb
windows --save-fxb windows.fxb
linux --fxb windows.fxb --save-fxb linux-from-windows.fxb
windows --fxb linux.fxb --save-fxb windows-from-linux.fxb
for f in windows.fxb linux-from-windows.fxb windows-from-linux.fxb; do
    cmp linux.fxb "$f" || { echo "wine-bank-roundtrip: $f differs from the Linux bank" >&2; exit 1; }
done
# The DLL keeps its settings through the Windows profile functions in the local
# application-data folder: created empty at the first start.
ini=$(find "$WINEPREFIX/drive_c/users" -path '*/HarrowLaneMusic/vantrel.ini' | head -n 1)
[[ -n "$ini" ]] || { echo "wine-bank-roundtrip: the DLL made no HarrowLaneMusic/vantrel.ini" >&2; exit 1; }
echo "wine-bank-roundtrip: settings file at ${ini#"$WINEPREFIX"/}"
echo "wine-bank-roundtrip: $(stat -c %s linux.fxb) bytes identical across Linux and Windows"
