#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

/// The system's open and save file dialogs, used by the editor's menus for
/// program, bank and MIDI-learn files.
///
/// Windows shows the common dialogs (GetOpenFileNameA / GetSaveFileNameA),
/// centred over the owner window. Linux starts `zenity` or, when that is not
/// installed, `kdialog`, always with an argument vector (never a shell), so a
/// file or folder name can never change what the command does.
namespace platform {

enum class FileDialogKind { open, save };

/// One dialog, built fresh for every use.
struct FileDialogRequest {
    FileDialogKind kind = FileDialogKind::open;
    /// File name shown when the dialog opens; empty for none.
    std::string proposedName;
    /// Extension without the dot ("fxp", "fxb", "mcc"): the one filter of the
    /// dialog, and appended to a typed name that has none.
    std::string extension;
    /// Folder the dialog starts in; empty for the dialog's own choice.
    std::string folder;
    /// Native window the dialog belongs to and is centred over: an HWND on
    /// Windows, an X11 window id on Linux; 0 for none.
    uintptr_t owner = 0;
    /// The dialog's title ("Load program"); empty for the system's own.
    std::string title;
};

enum class FileDialogOutcome {
    chosen,       ///< the user picked a file; `path` holds its full path
    cancelled,    ///< the user closed the dialog without a file
    failed,       ///< the dialog could not be shown or reported an error
    unavailable,  ///< no dialog program is installed (Linux: neither zenity nor kdialog)
};

struct FileDialogResult {
    FileDialogOutcome outcome = FileDialogOutcome::cancelled;
    /// Full path of the chosen file; empty unless `outcome` is chosen.
    std::string path;
};

/// Shows the dialog described by `request` (its proposed name made safe with
/// safeFileName) and waits until it is closed.
FileDialogResult runFileDialog(const FileDialogRequest& request);

/// One dialog that runs while its caller goes on (Linux: the dialog program
/// runs as a child process; Windows: the common dialog is modal, so the
/// session is over when it is returned). Destroying a session whose dialog
/// is still open ends the dialog and leaves no process behind.
class FileDialogSession {
public:
    virtual ~FileDialogSession() = default;
    /// Never blocks: true once the dialog is closed, with its answer in
    /// `result` (then and on every later call).
    virtual bool poll(FileDialogResult& result) = 0;
};

/// Starts the dialog described by `request` (the proposed name made safe as
/// for runFileDialog) without waiting for it.
std::unique_ptr<FileDialogSession> startFileDialog(const FileDialogRequest& request);

/// A session that is over from the start, answering `result`.
std::unique_ptr<FileDialogSession> finishedFileDialog(const FileDialogResult& result);

/// Open dialog: sets `result` to the chosen file's full path and returns true,
/// or sets it to "" and returns false when the user cancels or the dialog fails.
bool chooseOpenFile(std::string& result, const std::string& proposedName, const std::string& extension,
                    const std::string& folder, uintptr_t owner = 0);
/// Save dialog, with the same contract; it asks before replacing a file.
bool chooseSaveFile(std::string& result, const std::string& proposedName, const std::string& extension,
                    const std::string& folder, uintptr_t owner = 0);

/// The proposed name as a bare file name: characters the file system does not
/// take in a name (path separators above all, so a program called "../x" is
/// never proposed as a path) and control characters become '_'.
std::string safeFileName(const std::string& name);

/// The text the editor shows when `runFileDialog` answered `unavailable`.
const char* fileDialogUnavailableMessage();

/// Test seam: while a handler is set, `runFileDialog` (and so both choose
/// functions) hands every request to it instead of showing a dialog. An empty
/// handler restores the system dialogs. Returns the handler that was set before.
using FileDialogHandler = std::function<FileDialogResult(const FileDialogRequest&)>;
FileDialogHandler setFileDialogHandler(FileDialogHandler handler);

/// The system dialog itself, bypassing any handler (the per-OS implementation).
FileDialogResult runSystemFileDialog(const FileDialogRequest& request);
/// The same without waiting (the per-OS implementation).
std::unique_ptr<FileDialogSession> startSystemFileDialog(const FileDialogRequest& request);

}  // namespace platform
