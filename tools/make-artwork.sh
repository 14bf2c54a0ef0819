#!/usr/bin/env bash
# Redraws the editor's twenty bitmaps in resources/img/ from resources/img/source/.
#   tools/make-artwork.sh            rewrite the PNGs in the tree
#   tools/make-artwork.sh --check    draw into a temporary folder and fail if any PNG differs
# Needs python3 with pycairo and the DejaVu and Liberation fonts
# (Debian: apt-get install python3-cairo fonts-dejavu-core fonts-dejavu-extra fonts-liberation).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
script=$root/resources/img/source/make_artwork.py

# The Debian interpreter carries the Debian pycairo; a python3 earlier in PATH may not.
python=""
for candidate in python3 /usr/bin/python3; do
    if command -v "$candidate" >/dev/null && "$candidate" -c 'import cairo' 2>/dev/null; then
        python=$candidate
        break
    fi
done
if [[ -z "$python" ]]; then
    echo "make-artwork: no python3 with pycairo; install python3-cairo" >&2
    exit 1
fi

if [[ "${1:-}" == "--check" ]]; then
    out=$(mktemp -d)
    trap 'rm -rf "$out"' EXIT
    "$python" "$script" "$out"
    status=0
    for png in "$out"/*.png; do
        if ! cmp -s "$png" "$root/resources/img/$(basename "$png")"; then
            echo "make-artwork: $(basename "$png") differs from its source" >&2
            status=1
        fi
    done
    exit $status
fi
"$python" "$script" "$root/resources/img"
echo "make-artwork: wrote $(ls "$root"/resources/img/*.png | wc -l) bitmaps to resources/img/"
