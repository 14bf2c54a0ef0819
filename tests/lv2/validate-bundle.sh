#!/usr/bin/env bash
# The generated bundle against the LV2 specification's data (lv2_validate runs sord_validate
# with it), and as a host's lilv reads it: an instrument with its 102 ports, 64 presets and an
# X11 panel.
#
#   validate-bundle.sh BUNDLE_DIR PLUGIN_URI
set -euo pipefail
bundle="$1"
uri="$2"

fail() {
    echo "validate-bundle: $*" >&2
    exit 1
}

report=$(lv2_validate "$bundle"/*.ttl 2>&1) || fail "lv2_validate refused the bundle:"$'\n'"$report"
# Errors and warnings both count: sord_validate exits 0 on some of its findings.
if grep -Eq '^(error|warning)' <<<"$report"; then
    fail "lv2_validate found problems:"$'\n'"$report"
fi
grep -q 'Found 0 errors' <<<"$report" || fail "unexpected lv2_validate report:"$'\n'"$report"

# A private LV2 path holding only this bundle and the LV2 vocabularies Debian installs, so what the user
# has installed in ~/.lv2 plays no part.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
ln -s "$(cd "$bundle" && pwd)" "$scratch/vantrel.lv2"
info=$(LV2_PATH="$scratch:/usr/lib/lv2" lv2info "$uri" 2>&1) || fail "lv2info failed:"$'\n'"$info"
grep -Eq '^\s*Class:\s+Instrument Plugin' <<<"$info" || fail "not listed as an instrument:"$'\n'"$info"
ports=$(grep -Ec '^\s*Port [0-9]+:' <<<"$info" || true)
[[ "$ports" == 102 ]] || fail "$ports ports, expected 102"
presets=$(sed -n '/Presets:/,/^\s*Port 0:/p' <<<"$info" | grep -Evc 'Presets:|Port 0:|^\s*$' || true)
[[ "$presets" == 64 ]] || fail "$presets presets, expected 64"
grep -A1 "^\s*$uri#ui\$" <<<"$info" | grep -q 'ui#X11UI' || fail "no X11 panel listed:"$'\n'"$info"
if grep -qi 'error' <<<"$info"; then
    fail "lilv reported errors:"$'\n'"$info"
fi
echo "validate-bundle: the bundle validates; $ports ports, $presets presets"
