#!/usr/bin/env bash
# Renders the demo piece through the Linux plug-in with the Linux host and, under wine64,
# through the 64-bit DLL with the Windows host, both as 64-bit float WAV in double precision,
# and fails when the two differ by more than LIMIT_DB (default -120) relative to the Linux
# render's peak.
# Usage: wine-render-compare.sh LINUX_RENDER LINUX_PLUGIN WINDOWS_RENDER WINDOWS_PLUGIN [LIMIT_DB]
set -euo pipefail
linux_render=$1 linux_plugin=$2 windows_render=$3 windows_plugin=$4 limit=${5:--120}
tools_dir=$(cd -- "$(dirname -- "$0")" && pwd)
source "$(dirname -- "$0")/wine-common.sh"
work=$(mktemp -d)
# The wine server outlives the program for a moment and still writes into the prefix; wait for
# it to end before the scratch folder goes.
trap 'end_wineserver; rm -rf "$work"' EXIT
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Both instruments read and write their settings inside the scratch folder.
export XDG_CONFIG_HOME="$work/config" HOME="$work/home"
mkdir -p "$XDG_CONFIG_HOME" "$HOME"

python3 "$tools_dir/make_demo_midi.py" "$work/demo.mid"
# The same rate, blocks and precision on both sides; only the platform differs.
options=(--rate 48000 --block 512 --double --format float64)
bounded 300 "$linux_render" render --plugin "$linux_plugin" "${options[@]}" -o "$work/linux.wav" \
    -- "$work/demo.mid"
# The Windows host gets names relative to the scratch folder, which wine maps to a drive.
(cd "$work" && bounded 540 "$wine" "$windows_render" render --plugin "$windows_plugin" "${options[@]}" \
    -o windows.wav -- demo.mid) 2>"$work/wine.err" || { cat "$work/wine.err" >&2; exit 1; }

python3 - "$work/linux.wav" "$work/windows.wav" "$limit" <<'EOF'
import array
import math
import struct
import sys

IEEE_FLOAT = 3


def read_float64_wav(path):
    """(channels, rate, samples) of a 64-bit float WAV; refuses anything else."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 12 or data[0:4] != b"RIFF" or data[8:12] != b"WAVE":
        sys.exit(f"wine-render-compare: {path} is not a WAV file")
    position, fmt, samples = 12, None, None
    while position + 8 <= len(data):
        tag, size = data[position:position + 4], struct.unpack("<I", data[position + 4:position + 8])[0]
        body = data[position + 8:position + 8 + size]
        if len(body) < size:
            sys.exit(f"wine-render-compare: {path} is cut short")
        if tag == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif tag == b"data":
            samples = array.array("d")
            samples.frombytes(body[:size - size % 8])
            if sys.byteorder != "little":
                samples.byteswap()
        position += 8 + size + size % 2
    if fmt is None or samples is None or fmt[0] != IEEE_FLOAT or fmt[5] != 64:
        sys.exit(f"wine-render-compare: {path} is not a 64-bit float WAV")
    return fmt[1], fmt[2], samples


linux_path, windows_path, limit = sys.argv[1], sys.argv[2], float(sys.argv[3])
linux, windows = read_float64_wav(linux_path), read_float64_wav(windows_path)
if linux[:2] != windows[:2] or len(linux[2]) != len(windows[2]):
    sys.exit(f"wine-render-compare: the renders differ in shape: Linux {linux[0]} channels at "
             f"{linux[1]} Hz, {len(linux[2])} samples; Windows {windows[0]} channels at "
             f"{windows[1]} Hz, {len(windows[2])} samples")
peak = max(map(abs, linux[2]), default=0.0)
if not peak > 0.0 or not math.isfinite(peak):
    sys.exit(f"wine-render-compare: the Linux render has no usable peak ({peak})")
difference = max((abs(a - b) for a, b in zip(linux[2], windows[2])), default=0.0)
if not math.isfinite(difference):
    sys.exit("wine-render-compare: the renders hold samples that are not finite numbers")
level = 20.0 * math.log10(difference / peak) if difference > 0.0 else -math.inf
print(f"wine-render-compare: {len(linux[2])} samples, peak {peak:.6f}, "
      f"largest difference {level:.1f} dB relative to the peak (limit {limit:.1f} dB)")
if level > limit:
    sys.exit("wine-render-compare: the Windows render differs from the Linux one")
EOF
