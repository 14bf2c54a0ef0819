#!/usr/bin/env bash
# Runs the Windows build of the validator on a Windows plug-in under wine64.
# Usage: wine-validate.sh WINDOWS_RENDER WINDOWS_PLUGIN [validate options]
set -euo pipefail
windows_render=$1 windows_plugin=$2
shift 2
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
"$wine" "$windows_render" validate "$@" "$windows_plugin" 2>&1 | tr -d '\r'
exit "${PIPESTATUS[0]}"
