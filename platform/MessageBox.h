#pragma once
#include <functional>
#include <string>

namespace platform {

/// Takes the place of the system's message box, for tests that record boxes
/// instead of showing them.
using MessageBoxHandler = std::function<void(const std::string& caption, const std::string& text)>;

/// Shows a message box with one OK button and no owner window, and returns
/// when the user has closed it. Windows: a system-modal MessageBoxA. Linux: a
/// small modal window of our own when a display can be opened, else the
/// caption and text on standard error. With a handler installed, the handler
/// gets the caption and text instead and nothing is shown.
void showMessageBox(const std::string& caption, const std::string& text);

/// Installs `handler` (an empty one restores the system box) and answers the
/// one it replaces.
MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler);

/// The system box itself, whatever handler is installed (per operating system).
void showSystemMessageBox(const std::string& caption, const std::string& text);

}  // namespace platform
