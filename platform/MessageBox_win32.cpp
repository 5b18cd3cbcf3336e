/*
 * Shows the system's modal box without an owner, converting both texts to UTF-16 first.
 */
#include <windows.h>

#include "platform/MessageBox.h"
#include "platform/Utf16_win32.h"

namespace platform {

void showSystemMessageBox(const std::string& caption, const std::string& text) {
    MessageBoxW(nullptr, win32::widen(text).c_str(), win32::widen(caption).c_str(), MB_OK | MB_SYSTEMMODAL);
}

}  // namespace platform
