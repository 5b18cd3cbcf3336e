# Cross build of the 32-bit Windows plug-in with MinGW-w64.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Tests and the host run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh")
# zlib is linked in statically, so the DLL and the programs need no zlib1.dll.
set(ZLIB_LIBRARY /usr/i686-w64-mingw32/lib/libz.a)
set(ZLIB_LIBRARY_RELEASE /usr/i686-w64-mingw32/lib/libz.a)
# msvcrt's malloc aligns only to 8 bytes on 32-bit Windows, while GCC assumes 16
# for plain operator new: types declared alignas(16) (SSE state) must go through
# the aligned operator new, or their vector loads fault.
set(CMAKE_CXX_FLAGS_INIT "-faligned-new=8")
