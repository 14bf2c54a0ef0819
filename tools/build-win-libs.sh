#!/usr/bin/env bash
# Builds the static libpng the Windows DLLs link, for x86_64 and i686 mingw-w64, from Debian's
# own libpng source package (with Debian's patches applied), against the static zlib of
# Debian's libz-mingw-w64-dev. Installs to build-winlibs/<arch>/ (or $VANTREL_WINLIBS/<arch>/),
# where the mingw toolchain files look. Does nothing when both are already there.
# Needs a deb-src entry for bookworm (tools/install-deps.sh --test adds one).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
prefix_root=${VANTREL_WINLIBS:-$root/build-winlibs}
archs=(x86_64 i686)

done_all=1
for arch in "${archs[@]}"; do
    [[ -f "$prefix_root/$arch/lib/libpng16.a" ]] || done_all=0
done
if ((done_all)); then
    exit 0
fi

for arch in "${archs[@]}"; do
    [[ -f /usr/$arch-w64-mingw32/lib/libz.a ]] ||
        { echo "build-win-libs: /usr/$arch-w64-mingw32/lib/libz.a missing (libz-mingw-w64-dev)" >&2; exit 1; }
done

work=$prefix_root/src
mkdir -p "$work"
if ! compgen -G "$work/libpng1.6-*/CMakeLists.txt" >/dev/null; then
    # The bookworm source; the security suite's newer source is not always published as deb-src.
    (cd "$work" && apt-get source -qq libpng1.6/bookworm)
fi
src=$(compgen -G "$work/libpng1.6-*/CMakeLists.txt" | head -n1)
src=$(dirname "$src")
echo "build-win-libs: libpng from $src" >&2

for arch in "${archs[@]}"; do
    prefix=$prefix_root/$arch
    [[ -f "$prefix/lib/libpng16.a" ]] && continue
    bdir=$work/build-$arch
    rm -rf "$bdir"
    cmake -S "$src" -B "$bdir" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-$arch.cmake" \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
        -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
        -DPNG_HARDWARE_OPTIMIZATIONS=ON \
        -DZLIB_INCLUDE_DIR="/usr/$arch-w64-mingw32/include" \
        -DZLIB_LIBRARY="/usr/$arch-w64-mingw32/lib/libz.a" >/dev/null
    cmake --build "$bdir" -j2 --target png_static >/dev/null
    mkdir -p "$prefix/lib" "$prefix/include/libpng16"
    cp "$bdir/libpng16.a" "$prefix/lib/"
    cp "$src/png.h" "$src/pngconf.h" "$bdir/pnglibconf.h" "$prefix/include/libpng16/"
    cp "$src/png.h" "$src/pngconf.h" "$bdir/pnglibconf.h" "$prefix/include/"
    echo "build-win-libs: $prefix/lib/libpng16.a" >&2
done
