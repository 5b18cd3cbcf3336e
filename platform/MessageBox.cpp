/*
 * Routes a message box to the installed handler if there is one, else to the system box. Both
 * functions share one static slot, created empty on first use.
 */
#include "platform/MessageBox.h"

#include <utility>

namespace platform {
namespace {
MessageBoxHandler& installedHandler() {
    static MessageBoxHandler handler;
    return handler;
}
}  // namespace

void showMessageBox(const std::string& caption, const std::string& text) {
    const MessageBoxHandler& handler = installedHandler();
    if (handler)
        handler(caption, text);
    else
        showSystemMessageBox(caption, text);
}

MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler) {
    MessageBoxHandler previous = std::move(installedHandler());
    // Must follow the move above, which leaves the slot's content unspecified.
    installedHandler() = std::move(handler);
    return previous;
}

}  // namespace platform
