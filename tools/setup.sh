#!/usr/bin/env bash
# Quick start, first command: installs the build's Debian packages, builds the plug-in and
# vantrel-render, installs vantrel.so where Linux hosts look for VST 2.4 plug-ins (~/.vst) and
# the LV2 bundle where they look for LV2 plug-ins (~/.lv2), and renders the demo piece through
# the installed plug-in.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh
cmake --preset default -DVANTREL_TESTS=OFF -DVANTREL_BENCH=OFF >/dev/null
cmake --build --preset default --target vantrel vantrel-render vantrel_lv2_bundle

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

if [[ -x tools/render-demo.sh ]]; then
    tools/render-demo.sh "$vst_dir/vantrel.so" "$PWD/demo.wav"
    echo "The demo is in $PWD/demo.wav"
else
    build/vantrel-render info "$vst_dir/vantrel.so"
fi
