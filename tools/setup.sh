#!/usr/bin/env bash
# Quick start, first command: installs the build's Debian packages, builds the plug-ins, the
# standalone program and vantrel-render, installs vantrel.so where Linux hosts look for VST 2.4
# plug-ins (~/.vst), the LV2 bundle where they look for LV2 plug-ins (~/.lv2), the program into
# ~/.local/bin with a desktop entry and an icon (so desktop menus list it), and renders the demo
# piece through the installed plug-in.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh
cmake --preset default -DVANTREL_TESTS=OFF -DVANTREL_BENCH=OFF >/dev/null
cmake --build --preset default --target vantrel vantrel-standalone vantrel-render vantrel_lv2_bundle

vst_dir="${VST_PATH_INSTALL:-$HOME/.vst}"
mkdir -p "$vst_dir"
install -m 0644 build/vantrel.so "$vst_dir/vantrel.so"
echo "Installed $vst_dir/vantrel.so"

# The bundle is replaced whole, so no file of an older build stays behind in it.
lv2_dir="${LV2_PATH_INSTALL:-$HOME/.lv2}"
mkdir -p "$lv2_dir"
rm -rf "$lv2_dir/vantrel.lv2.new"
cp -R build/vantrel.lv2 "$lv2_dir/vantrel.lv2.new"
rm -rf "$lv2_dir/vantrel.lv2"
mv "$lv2_dir/vantrel.lv2.new" "$lv2_dir/vantrel.lv2"
echo "Installed $lv2_dir/vantrel.lv2"

# The standalone program, its menu entry and its icon, where the desktop looks for a user's own.
bin_dir="$HOME/.local/bin"
data_dir="${XDG_DATA_HOME:-$HOME/.local/share}"
install -D -m 0755 build/vantrel "$bin_dir/vantrel"
for size in 48 128 256; do
    install -D -m 0644 "resources/desktop/vantrel-$size.png" \
        "$data_dir/icons/hicolor/${size}x${size}/apps/vantrel.png"
done
# The entry names the program by its full path (~/.local/bin is not on every session's PATH),
# in double quotes, with ", `, $ and \ escaped as a desktop entry's Exec key wants them (one
# backslash for the quoting, doubled by the escaping of every string value).
program="$bin_dir/vantrel"
program=${program//\\/\\\\\\\\}
program=${program//\"/\\\\\"}
program=${program//\`/\\\\\`}
program=${program//\$/\\\\\$}
mkdir -p "$data_dir/applications"
while IFS= read -r line; do
    if [[ "$line" == Exec=* ]]; then
        printf 'Exec="%s"\n' "$program"
    else
        printf '%s\n' "$line"
    fi
done <resources/desktop/vantrel.desktop >"$data_dir/applications/vantrel.desktop"
if command -v update-desktop-database >/dev/null; then
    update-desktop-database -q "$data_dir/applications" || true
fi
echo "Installed $bin_dir/vantrel and its desktop entry (run it with a JACK server up; --help)"

if [[ -x tools/render-demo.sh ]]; then
    tools/render-demo.sh "$vst_dir/vantrel.so" "$PWD/demo.wav"
    echo "The demo is in $PWD/demo.wav"
else
    build/vantrel-render info "$vst_dir/vantrel.so"
fi
