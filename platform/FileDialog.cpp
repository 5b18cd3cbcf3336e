/*
 * Routes each dialog request to an installed handler or, without one, to the per-OS dialog, and
 * brings both answers into the same form. The blocking and the session entry points both copy the
 * request, clean its proposed name and then read the handler slot, so a handler sees the same name
 * the system dialog would. The choose functions sit on the blocking path and reduce its outcome to
 * a bool and a path. The handler slot is the state these calls share.
 */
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
    // The title stays empty, which leaves the dialog with the system's own.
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
    // Cancelled, failed and unavailable all end here; a caller that must tell them apart needs
    // runFileDialog itself.
    result.clear();
    return false;
}

// Only a chosen file carries a path; a chosen but empty path is a cancel.
FileDialogResult normalised(FileDialogResult answer) {
    if (answer.outcome != FileDialogOutcome::chosen) answer.path.clear();
    if (answer.outcome == FileDialogOutcome::chosen && answer.path.empty())
        answer.outcome = FileDialogOutcome::cancelled;
    return answer;
}

class FinishedSession : public FileDialogSession {
public:
    explicit FinishedSession(FileDialogResult result) : result_(std::move(result)) {}
    bool poll(FileDialogResult& result) override {
        // Copied rather than moved out, so every later poll gives the same answer.
        result = result_;
        return true;
    }

private:
    FileDialogResult result_;
};

// Hands the system session's answer over in the same normalised form.
class NormalisedSession : public FileDialogSession {
public:
    explicit NormalisedSession(std::unique_ptr<FileDialogSession> inner) : inner_(std::move(inner)) {}
    bool poll(FileDialogResult& result) override {
        if (!inner_ || !inner_->poll(result)) return false;
        // Reached only once the inner dialog is closed: chosen with path "" leaves here as
        // cancelled.
        result = normalised(result);
        return true;
    }

private:
    std::unique_ptr<FileDialogSession> inner_;
};

}  // namespace

FileDialogResult runFileDialog(const FileDialogRequest& original) {
    FileDialogRequest request = original;
    request.proposedName = safeFileName(request.proposedName);
    if (const FileDialogHandler& handler = handlerSlot()) return normalised(handler(request));
    return normalised(runSystemFileDialog(request));
}

std::unique_ptr<FileDialogSession> finishedFileDialog(const FileDialogResult& result) {
    return std::make_unique<FinishedSession>(normalised(result));
}

std::unique_ptr<FileDialogSession> startFileDialog(const FileDialogRequest& original) {
    FileDialogRequest request = original;
    request.proposedName = safeFileName(request.proposedName);
    // The handler runs to its end inside this call, so the session handed back is already over at
    // its first poll.
    if (const FileDialogHandler& handler = handlerSlot()) return finishedFileDialog(handler(request));
    return std::make_unique<NormalisedSession>(startSystemFileDialog(request));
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
    // A moved-from std::function holds an unspecified value, so the slot is dependable again only
    // after this assignment, even when the new handler is empty.
    handlerSlot() = std::move(handler);
    return previous;
}

}  // namespace platform
