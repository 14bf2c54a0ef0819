#!/usr/bin/env bash
# Installs the Debian 12 packages Vantrel needs. Without arguments: what the build needs.
# With --test: also what the tests, benchmarks, fuzzers and Windows cross builds need.
set -euo pipefail

build_packages=(cmake ninja-build g++ pkg-config python3 libpng-dev zlib1g-dev
    libcurl4-openssl-dev libx11-dev lv2-dev
    libfreetype-dev libfontconfig-dev fonts-liberation fonts-dejavu-core fonts-dejavu-extra
    libjack-jackd2-dev)
test_packages=(libsmf-dev libsndfile1-dev libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev clang-format
    mingw-w64 g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64-x86-64
    binutils-mingw-w64-i686 libz-mingw-w64-dev dpkg-dev wine64 xvfb xauth x11-utils zynaddsubfx-vst
    dpf-plugins-vst valgrind locales liblilv-dev lilv-utils sordi jalv jackd2)

packages=("${build_packages[@]}")
if [[ "${1:-}" == "--test" ]]; then
    packages+=("${test_packages[@]}")
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [[ $(id -u) -eq 0 ]]; then
    sudo=()
elif command -v sudo >/dev/null; then
    sudo=(sudo)
else
    sudo=(false)
fi

if ((${#missing[@]} > 0)); then
if [[ "${sudo[0]:-}" == false ]]; then
    echo "install-deps: these packages are missing and neither root nor sudo is available:" >&2
    echo "  ${missing[*]}" >&2
    exit 1
fi
echo "install-deps: installing ${missing[*]}" >&2
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The Windows builds' libpng is built from Debian's source package (tools/build-win-libs.sh),
# which apt-get finds only through a deb-src entry: made from the machine's own binary entries
# (the same mirror, suites and keyring), so it works behind whatever mirror the machine uses.
if [[ "${1:-}" == "--test" ]] && ! grep -rqs --include='*.list' --include='*.sources' '^Types:.*deb-src\|^deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    if [[ "${sudo[0]:-}" == false ]]; then
        echo "install-deps: add a deb-src entry for bookworm (root needed)" >&2
        exit 1
    fi
    if ! entries=$(python3 "$(dirname "$0")/deb-src-entries.py" /); then
        echo "install-deps: no binary package source configured to derive a deb-src entry from" >&2
        exit 1
    fi
    printf '%s\n' "$entries" | "${sudo[@]}" tee /etc/apt/sources.list.d/vantrel-deb-src.sources >/dev/null
    "${sudo[@]}" apt-get update -qq
fi

# The locale test runs the suite under a comma-decimal locale, which must exist.
if [[ "${1:-}" == "--test" ]] && ! locale -a 2>/dev/null | grep -qi '^de_DE.utf-\?8$'; then
    "${sudo[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
