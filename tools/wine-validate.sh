#!/usr/bin/env bash
# Runs the Windows build of the validator on a Windows plug-in under wine64.
# Usage: wine-validate.sh WINDOWS_RENDER WINDOWS_PLUGIN [validate options]
set -euo pipefail
windows_render=$1 windows_plugin=$2
shift 2
source "$(dirname -- "$0")/wine-common.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
timeout --kill-after=10 840 "$wine" "$windows_render" validate "$@" "$windows_plugin" 2>&1 | tr -d '\r'
status=${PIPESTATUS[0]}
[[ "$status" -ne 124 && "$status" -ne 137 ]] || echo "wine-validate: the validator did not end within 840 s; stopped" >&2
exit "$status"
