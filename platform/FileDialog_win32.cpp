#include "platform/FileDialog_win32.h"

#include <algorithm>
#include <cstring>

#include "platform/Utf16_win32.h"

namespace platform {
namespace win32 {

namespace {

FileDialogCalls& callSlot() {
    static FileDialogCalls calls = systemFileDialogCalls();
    return calls;
}

}  // namespace

void buildFileDialogRequest(const FileDialogRequest& request, FileDialogBuffers& buffers, OPENFILENAMEW& ofn) {
    std::memset(&ofn, 0, sizeof ofn);
    std::memset(buffers.fileName, 0, sizeof buffers.fileName);

    // One filter whose description is the bare extension: "fxp\0*.fxp\0\0".
    const std::wstring extension = widen(request.extension);
    buffers.filter.assign(extension);
    buffers.filter.push_back(L'\0');
    buffers.filter.append(L"*.");
    buffers.filter.append(extension);
    buffers.filter.push_back(L'\0');
    buffers.filter.push_back(L'\0');

    const std::wstring name = widen(request.proposedName);
    const size_t nameLength = std::min(name.size(), kFileNameBufferSize - 1);
    std::copy(name.begin(), name.begin() + std::ptrdiff_t(nameLength), buffers.fileName);
    buffers.folder = widen(request.folder).substr(0, kMaxFolderLength);
    buffers.extension = extension.substr(0, kMaxExtensionLength);

    ofn.lStructSize = sizeof(OPENFILENAMEW);
    ofn.hwndOwner = reinterpret_cast<HWND>(request.owner);
    ofn.lpstrFilter = buffers.filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = buffers.fileName;
    ofn.nMaxFile = kFileNameBufferSize - 1;
    ofn.lpstrInitialDir = buffers.folder.c_str();
    ofn.lpstrDefExt = buffers.extension.c_str();
    buffers.title = widen(request.title);
    ofn.lpstrTitle = buffers.title.empty() ? nullptr : buffers.title.c_str();
    ofn.Flags = kFileDialogFlags;
    ofn.lpfnHook = centreDialogHook;
}

namespace {

void centreOver(HWND dialog, HWND owner) {
    RECT ownerRect, box;
    if (dialog == nullptr || owner == nullptr || !GetWindowRect(owner, &ownerRect) || !GetWindowRect(dialog, &box))
        return;
    // C++ division truncates toward zero, as the placement rule asks.
    const LONG ownerWidth = ownerRect.right - ownerRect.left, ownerHeight = ownerRect.bottom - ownerRect.top;
    const LONG boxWidth = box.right - box.left, boxHeight = box.bottom - box.top;
    LONG left = ownerRect.left + ownerWidth / 2 - boxWidth / 2;
    LONG top = ownerRect.top + ownerHeight / 2 - boxHeight / 2;
    // An editor near a screen edge must not push the dialog off the screen.
    MONITORINFO monitor;
    monitor.cbSize = sizeof monitor;
    if (GetMonitorInfoW(MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &monitor)) {
        const RECT& work = monitor.rcWork;
        left = std::max(work.left, std::min(left, work.right - boxWidth));
        top = std::max(work.top, std::min(top, work.bottom - boxHeight));
    }
    SetWindowPos(dialog, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

UINT_PTR CALLBACK centreDialogHook(HWND hook, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        const auto* ofn = reinterpret_cast<const OPENFILENAMEW*>(lParam);
        if (ofn != nullptr) centreOver(GetParent(hook), ofn->hwndOwner);
    } else if (message == WM_NOTIFY) {
        // An explorer-style dialog grows to fit its child after WM_INITDIALOG;
        // centring again once it is laid out keeps it centred at its final size.
        const auto* notify = reinterpret_cast<const OFNOTIFYW*>(lParam);
        if (notify != nullptr && notify->hdr.code == CDN_INITDONE && notify->lpOFN != nullptr)
            centreOver(GetParent(hook), notify->lpOFN->hwndOwner);
    }
    return 0;
}

FileDialogCalls systemFileDialogCalls() {
    FileDialogCalls calls;
    calls.getOpenFileName = GetOpenFileNameW;
    calls.getSaveFileName = GetSaveFileNameW;
    calls.extendedError = CommDlgExtendedError;
    return calls;
}

FileDialogCalls setFileDialogCalls(const FileDialogCalls& calls) {
    FileDialogCalls previous = callSlot();
    callSlot() = calls;
    return previous;
}

}  // namespace win32

FileDialogResult runSystemFileDialog(const FileDialogRequest& request) {
    win32::FileDialogBuffers buffers;
    OPENFILENAMEW ofn;
    win32::buildFileDialogRequest(request, buffers, ofn);
    const win32::FileDialogCalls& calls = win32::callSlot();
    const win32::FileNameCall call =
        request.kind == FileDialogKind::save ? calls.getSaveFileName : calls.getOpenFileName;

    FileDialogResult result;
    if (call == nullptr) {
        result.outcome = FileDialogOutcome::unavailable;
        return result;
    }
    if (call(&ofn)) {
        buffers.fileName[win32::kFileNameBufferSize - 1] = L'\0';
        result.path = win32::narrow(buffers.fileName);
        result.outcome = result.path.empty() ? FileDialogOutcome::cancelled : FileDialogOutcome::chosen;
        return result;
    }
    // A zero extended error is the user's cancel; anything else is a failure
    // (a name longer than the buffer, a dialog that could not be created).
    const DWORD error = calls.extendedError ? calls.extendedError() : 0;
    result.outcome = error == 0 ? FileDialogOutcome::cancelled : FileDialogOutcome::failed;
    return result;
}

std::unique_ptr<FileDialogSession> startSystemFileDialog(const FileDialogRequest& request) {
    // The common dialogs are modal and run their own message loop, so the
    // host and the editor keep painting while they are open.
    return finishedFileDialog(runSystemFileDialog(request));
}

std::string safeFileName(const std::string& name) {
    std::string safe = name;
    for (char& c : safe)
        if (std::strchr("\\/:*?\"<>|", c) != nullptr || static_cast<unsigned char>(c) < 0x20) c = '_';
    return safe;
}

const char* fileDialogUnavailableMessage() { return "The file dialog could not be opened."; }

}  // namespace platform
