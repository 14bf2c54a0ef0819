#!/usr/bin/env bash
# Static checks of a Windows plug-in DLL: its machine type, that it exports exactly
# VSTPluginMain and main, and that it needs no C or C++ runtime DLL beside the system's.
# Usage: check-dll.sh DLL i386|x86-64
set -euo pipefail
dll=$1
machine=$2
case "$machine" in
i386) objdump=i686-w64-mingw32-objdump format=pei-i386 ;;
x86-64) objdump=x86_64-w64-mingw32-objdump format=pei-x86-64 ;;
*) echo "unknown machine $machine" >&2; exit 2 ;;
esac
fail() { echo "check-dll: $dll: $*" >&2; exit 1; }

"$objdump" -f "$dll" | grep -q "file format $format" || fail "not a $format image"
exports=$("$objdump" -p "$dll" | awk '/\[Ordinal\/Name Pointer\] Table/{t=1;next} t&&/^[[:space:]]*\[/{print $NF} t&&/^$/{t=0}' | sort | tr '\n' ' ')
[[ "$exports" == "VSTPluginMain main " ]] || fail "exports '$exports', expected exactly VSTPluginMain and main"
imports=$("$objdump" -p "$dll" | awk '/DLL Name:/{print tolower($3)}' | sort -u | tr '\n' ' ')
for lib in $imports; do
    case "$lib" in
    libstdc++*|libgcc*|libwinpthread*) fail "needs the runtime DLL $lib" ;;
    esac
done
echo "check-dll: $dll: $format, exports: $exports, imports: $imports"
