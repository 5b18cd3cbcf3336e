#pragma once
// Windows side of the file dialogs, exposed for tests: the request that is
// handed to the common dialog, the centring hook, and a seam around the two
// common-dialog calls.
#include <windows.h>
#include <commdlg.h>

#include <string>

#include "platform/FileDialog.h"

namespace platform {
namespace win32 {

/// The option bits of every file dialog (0x8B8026).
constexpr DWORD kFileDialogFlags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_ENABLEHOOK | OFN_NOREADONLYRETURN |
                                   OFN_NOTESTFILECREATE | OFN_NONETWORKBUTTON | OFN_EXPLORER | OFN_ENABLESIZING;
constexpr size_t kFileNameBufferSize = 1024;
constexpr size_t kMaxFolderLength = 1023;
constexpr size_t kMaxExtensionLength = 7;

/// The buffers an OPENFILENAMEW points into; they must outlive the dialog
/// call. The texts are UTF-16 (the request's UTF-8 converted), and the limits
/// count UTF-16 units.
struct FileDialogBuffers {
    wchar_t fileName[kFileNameBufferSize] = {};
    std::wstring filter;  ///< "ext\0*.ext\0\0"
    std::wstring folder;
    std::wstring extension;
    std::wstring title;
};

/// Fills `ofn` (and `buffers`) for `request`: owner, filter, 1024-character
/// name buffer pre-filled with the proposed name, initial folder, default
/// extension, the option bits and the centring hook.
void buildFileDialogRequest(const FileDialogRequest& request, FileDialogBuffers& buffers, OPENFILENAMEW& ofn);

/// The centring hook: on WM_INITDIALOG, and again when the dialog reports
/// CDN_INITDONE (it has then taken its final size), it moves the dialog (the
/// hook window's parent), without resizing it, so that its centre is the owner
/// window's centre. Answers 0 to every message.
UINT_PTR CALLBACK centreDialogHook(HWND hook, UINT message, WPARAM wParam, LPARAM lParam);

using FileNameCall = BOOL(WINAPI*)(LPOPENFILENAMEW);
using ExtendedErrorCall = DWORD(WINAPI*)();

/// The calls behind the dialogs; tests put recorders here.
struct FileDialogCalls {
    FileNameCall getOpenFileName = nullptr;
    FileNameCall getSaveFileName = nullptr;
    ExtendedErrorCall extendedError = nullptr;
};

/// The real common-dialog functions.
FileDialogCalls systemFileDialogCalls();
/// Replaces the calls; returns the previous set.
FileDialogCalls setFileDialogCalls(const FileDialogCalls& calls);

}  // namespace win32
}  // namespace platform
