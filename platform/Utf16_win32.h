#pragma once
// Text at the Windows boundary: paths and texts are UTF-8 inside the plug-in
// and UTF-16 at every system call.
#include <string>

namespace platform {
namespace win32 {

/// UTF-8 to UTF-16. Text that is not valid UTF-8 (a path an older version
/// stored in the ANSI code page) is read in the ANSI code page instead.
std::wstring widen(const std::string& text);

/// UTF-16 to UTF-8 (an unpaired surrogate becomes U+FFFD).
std::string narrow(const std::wstring& text);
std::string narrow(const wchar_t* text);

}  // namespace win32
}  // namespace platform
