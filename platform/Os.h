#pragma once
// What the code needs to know about the operating system it is built for, in
// one place: everything else asks these constants (or lives in a per-OS file,
// *_win32, *_posix, *_x11, win32/, x11/) instead of testing the compiler's
// platform macros itself.

/// 1 when building for Windows (32- or 64-bit), else 0; for the preprocessor.
#if defined(_WIN32)
#define TOLVANE_OS_WINDOWS 1
#else
#define TOLVANE_OS_WINDOWS 0
#endif

/// 1 for 32-bit x86 Windows, whose calling conventions differ, else 0.
#if defined(_WIN32) && !defined(_WIN64) && defined(__i386__)
#define TOLVANE_OS_WINDOWS_X86 1
#else
#define TOLVANE_OS_WINDOWS_X86 0
#endif

namespace platform {

constexpr bool kWindows = TOLVANE_OS_WINDOWS != 0;
/// The separator this platform writes into paths (Windows also reads "/").
constexpr char kPathSeparator = kWindows ? '\\' : '/';
/// Line ends of the text files the plug-in writes.
constexpr const char* kLineBreak = kWindows ? "\r\n" : "\n";
/// Windows compares paths lower-cased; Linux file systems are case-sensitive.
constexpr bool kPathsIgnoreCase = kWindows;
/// File name extension of a plug-in library.
constexpr const char* kLibraryExtension = kWindows ? ".dll" : ".so";

}  // namespace platform
