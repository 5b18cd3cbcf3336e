/*
 * Converts between UTF-8 and UTF-16 in two steps: a first system call measures the result and a
 * second fills a string of that length. Empty input and a failed conversion both give an empty
 * string, so the result alone does not tell them apart.
 */
#include "platform/Utf16_win32.h"

#include <windows.h>

#include <cwchar>

namespace platform {
namespace win32 {

std::wstring widen(const std::string& text) {
    if (text.empty()) return std::wstring();
    UINT codePage = CP_UTF8;
    // Makes malformed UTF-8 fail the measuring call; without it the ANSI fallback would not be
    // reached.
    DWORD flags = MB_ERR_INVALID_CHARS;
    int n = MultiByteToWideChar(codePage, flags, text.data(), int(text.size()), nullptr, 0);
    if (n <= 0) {
        codePage = CP_ACP;
        flags = 0;
        n = MultiByteToWideChar(codePage, flags, text.data(), int(text.size()), nullptr, 0);
    }
    if (n <= 0) return std::wstring();
    std::wstring wide(size_t(n), L'\0');
    MultiByteToWideChar(codePage, flags, text.data(), int(text.size()), &wide[0], n);
    return wide;
}

std::string narrow(const std::wstring& text) {
    if (text.empty()) return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string utf8(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), &utf8[0], n, nullptr, nullptr);
    return utf8;
}

std::string narrow(const wchar_t* text) { return text ? narrow(std::wstring(text, std::wcslen(text))) : std::string(); }

}  // namespace win32
}  // namespace platform
