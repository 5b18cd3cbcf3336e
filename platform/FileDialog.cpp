#include "platform/FileDialog.h"

#include <utility>

namespace platform {

namespace {

// The dialogs run on the user-interface thread only, so the seam needs no lock.
FileDialogHandler& handlerSlot() {
    static FileDialogHandler handler;
    return handler;
}

bool choose(FileDialogKind kind, std::string& result, const std::string& proposedName,
            const std::string& extension, const std::string& folder, uintptr_t owner) {
    FileDialogRequest request;
    request.kind = kind;
    request.proposedName = proposedName;
    request.extension = extension;
    request.folder = folder;
    request.owner = owner;
    FileDialogResult answer = runFileDialog(request);
    if (answer.outcome == FileDialogOutcome::chosen && !answer.path.empty()) {
        result = std::move(answer.path);
        return true;
    }
    result.clear();
    return false;
}

}  // namespace

FileDialogResult runFileDialog(const FileDialogRequest& original) {
    FileDialogRequest request = original;
    request.proposedName = safeFileName(request.proposedName);
    FileDialogResult answer;
    if (const FileDialogHandler& handler = handlerSlot())
        answer = handler(request);
    else
        answer = runSystemFileDialog(request);
    // Only a chosen file carries a path; a chosen but empty path is a cancel.
    if (answer.outcome != FileDialogOutcome::chosen) answer.path.clear();
    if (answer.outcome == FileDialogOutcome::chosen && answer.path.empty())
        answer.outcome = FileDialogOutcome::cancelled;
    return answer;
}

bool chooseOpenFile(std::string& result, const std::string& proposedName, const std::string& extension,
                    const std::string& folder, uintptr_t owner) {
    return choose(FileDialogKind::open, result, proposedName, extension, folder, owner);
}

bool chooseSaveFile(std::string& result, const std::string& proposedName, const std::string& extension,
                    const std::string& folder, uintptr_t owner) {
    return choose(FileDialogKind::save, result, proposedName, extension, folder, owner);
}

FileDialogHandler setFileDialogHandler(FileDialogHandler handler) {
    FileDialogHandler previous = std::move(handlerSlot());
    handlerSlot() = std::move(handler);
    return previous;
}

}  // namespace platform
