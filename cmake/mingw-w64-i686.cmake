# Cross build for Windows (i686) with Debian's mingw-w64 (posix threads flavour).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# The C and C++ runtimes are linked statically: the DLLs and the host need no runtime DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# libpng cross-built by tools/build-win-libs.sh, and Debian's static zlib: the DLLs link both
# statically, so they still need nothing beside themselves.
if(DEFINED ENV{VANTREL_WINLIBS})
    set(VANTREL_WINLIBS_PREFIX "$ENV{VANTREL_WINLIBS}/i686")
else()
    set(VANTREL_WINLIBS_PREFIX "${CMAKE_CURRENT_LIST_DIR}/../build-winlibs/i686")
endif()
get_filename_component(VANTREL_WINLIBS_PREFIX "${VANTREL_WINLIBS_PREFIX}" ABSOLUTE)
list(APPEND CMAKE_FIND_ROOT_PATH "${VANTREL_WINLIBS_PREFIX}")
set(ZLIB_USE_STATIC_LIBS ON)
