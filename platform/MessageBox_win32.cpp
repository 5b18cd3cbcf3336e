#include <windows.h>

#include "platform/MessageBox.h"

namespace platform {

void showSystemMessageBox(const std::string& caption, const std::string& text) {
    MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_OK | MB_SYSTEMMODAL);
}

}  // namespace platform
