#!/bin/sh
# Renders the demo piece through a VST 2.4 instrument:
#   tools/render-demo.sh PLUGIN OUT.wav [more vantrel-render render options]
# Uses $VANTREL_RENDER if set, else build/vantrel-render in this checkout, else vantrel-render
# from PATH.
set -eu

if [ "$#" -lt 2 ]; then
    echo "usage: $0 PLUGIN OUT.wav [render options...]" >&2
    exit 2
fi
plugin=$1
output=$2
shift 2

tools_dir=$(CDPATH= cd -- "$(dirname -- "$0")" && pwd)
if [ -n "${VANTREL_RENDER:-}" ]; then
    render=$VANTREL_RENDER
elif [ -x "$tools_dir/../build/vantrel-render" ]; then
    render=$tools_dir/../build/vantrel-render
elif command -v vantrel-render >/dev/null 2>&1; then
    render=vantrel-render
else
    echo "$0: vantrel-render not found; build it (cmake --preset default && cmake --build build)" \
         "or set VANTREL_RENDER" >&2
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT INT TERM
python3 "$tools_dir/make_demo_midi.py" "$work/demo.mid"
"$render" render --plugin "$plugin" -o "$output" "$@" -- "$work/demo.mid"
