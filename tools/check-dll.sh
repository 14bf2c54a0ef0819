#!/usr/bin/env bash
# Static checks of a Windows plug-in DLL: its machine type, that it exports exactly
# VSTPluginMain and main, that it imports only DLLs every Windows has (no C or C++ runtime,
# no libpng or zlib DLL), and that it carries its resources: the factory bank (PROGDATA
# PROGINIT) and the twenty PNG bitmaps 101 to 120.
# Usage: check-dll.sh DLL i386|x86-64
set -euo pipefail
dll=$1
machine=$2
case "$machine" in
i386) objdump=i686-w64-mingw32-objdump windres=i686-w64-mingw32-windres format=pei-i386 ;;
x86-64) objdump=x86_64-w64-mingw32-objdump windres=x86_64-w64-mingw32-windres format=pei-x86-64 ;;
*) echo "unknown machine $machine" >&2; exit 2 ;;
esac
fail() { echo "check-dll: $dll: $*" >&2; exit 1; }

"$objdump" -f "$dll" | grep -q "file format $format" || fail "not a $format image"
exports=$("$objdump" -p "$dll" | awk '/\[Ordinal\/Name Pointer\] Table/{t=1;next} t&&/^[[:space:]]*\[/{print $NF} t&&/^$/{t=0}' | sort | tr '\n' ' ')
[[ "$exports" == "VSTPluginMain main " ]] || fail "exports '$exports', expected exactly VSTPluginMain and main"
imports=$("$objdump" -p "$dll" | awk '/DLL Name:/{print tolower($3)}' | sort -u | tr '\n' ' ')
for lib in $imports; do
    case "$lib" in
    kernel32.dll|user32.dll|gdi32.dll|comdlg32.dll|shell32.dll|ole32.dll|wininet.dll|advapi32.dll|msvcrt.dll) ;;
    *) fail "imports $lib, which is not a system library" ;;
    esac
done
resources=$("$windres" -J coff -O rc -i "$dll" 2>/dev/null) || fail "its resources cannot be read"
grep -Eq '^"?PROGINIT"? "?PROGDATA"?( |$)' <<<"$resources" || fail "no PROGDATA resource PROGINIT"
for number in $(seq 101 120); do
    grep -Eq "^$number \"?PNG\"?( |$)" <<<"$resources" || fail "no PNG resource $number"
done
echo "check-dll: $dll: $format, exports: $exports, imports: $imports, resources: PROGDATA and PNG 101-120"
