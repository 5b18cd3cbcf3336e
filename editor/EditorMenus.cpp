// The editor's menu and program-control actions, reached from valueChanged:
// the program controls, the File, MIDI-learn and skin menus, and the module
// popup of a module selector.
#include <cstdint>
#include <string>

#include "editor/Editor.h"
#include "editor/controls/ModuleSelector.h"
#include "platform/FileDialog.h"
#include "plugin/VSTPellinBase.h"

namespace {

// Entries of the File menu and the MIDI-learn menu, in the order the GUI
// description gives them.
enum FileMenuEntry : int32_t {
    kLoadProgram = 0,
    kLoadBank = 1,
    kSaveProgram = 2,
    kSaveBank = 3,
    kCopyProgram = 4,
    kPasteProgram = 5,
};
enum MidiLearnMenuEntry : int32_t {
    kLearnOff = 0,
    kLearnOn = 1,
    kLearnExport = 2,
    kLearnImport = 3,
    kLearnClear = 4,
};
enum ModulePopupEntry : int32_t {
    kModuleCopy = 0,
    kModulePaste = 1,
    kModuleUndo = 2,
};

platform::FileDialogRequest dialogRequest(CFrame* frame, platform::FileDialogKind kind, const char* title,
                                         const std::string& proposedName, const char* extension,
                                         const std::string& folder) {
    platform::FileDialogRequest request;
    request.kind = kind;
    request.title = title;
    request.proposedName = proposedName;
    request.extension = extension;
    request.folder = folder;
    if (frame && frame->getBackend())
        request.owner = reinterpret_cast<uintptr_t>(frame->getBackend()->nativeWindow());
    return request;
}

COptionMenu* asMenu(CControl* control) { return dynamic_cast<COptionMenu*>(control); }

}  // namespace

void Editor::programStepChanged(CControl* control) {
    if (control->getValue() == 0.0f) return;  // the release
    if (control->getTag() == kTagPreviousProgram)
        plugin->previousProgram();
    else
        plugin->nextProgram();
    if (COptionMenu* menu = asMenu(findMainControl(kTagProgramMenu))) {
        menu->setCurrent(plugin->getProgram());
        menu->invalid();
    }
    control->invalid();
}

void Editor::programMenuChanged(CControl* control) {
    if (COptionMenu* menu = asMenu(control)) plugin->selectProgram(menu->getCurrent());
    control->invalid();
}

void Editor::programNameChanged(CControl* control) {
    if (auto* edit = dynamic_cast<CTextEdit*>(control)) {
        std::string name = edit->text();
        plugin->setProgramName(&name[0]);
    }
    control->invalid();
}

void Editor::fileMenuChanged(CControl* control) {
    COptionMenu* menu = asMenu(control);
    if (!menu) return;
    const int32_t entry = menu->getCurrent();
    switch (entry) {
        case kLoadProgram:
        case kLoadBank:
        case kSaveProgram:
        case kSaveBank: {
            const bool bank = entry == kLoadBank || entry == kSaveBank;
            const bool save = entry == kSaveProgram || entry == kSaveBank;
            // The whole stored name, not the host's 26-character view of it,
            // so saving again keeps a long name.
            std::string proposed;
            if (entry == kSaveProgram && !plugin->getStoredProgramName(proposed)) proposed = programName();
            static const char* const kTitles[] = {"Load program", "Load bank", "Save program", "Save bank"};
            static const FileAction kActions[] = {FileAction::loadProgram, FileAction::loadBank,
                                                  FileAction::saveProgram, FileAction::saveBank};
            startFileDialog(kActions[entry],
                            dialogRequest(frame, save ? platform::FileDialogKind::save : platform::FileDialogKind::open,
                                          kTitles[entry], proposed, bank ? "fxb" : "fxp", plugin->getProgramFolder()));
            break;
        }
        case kCopyProgram: plugin->copyCurrentProgram(); break;
        case kPasteProgram: plugin->pasteProgram(); break;
        default: break;
    }
}

void Editor::midiLearnMenuChanged(CControl* control) {
    COptionMenu* menu = asMenu(control);
    if (!menu) {
        control->invalid();
        return;
    }
    switch (menu->getCurrent()) {
        case kLearnOff: plugin->setMidiLearn(false); break;
        case kLearnOn: plugin->setMidiLearn(true); break;
        case kLearnExport:
        case kLearnImport: {
            const bool exporting = menu->getCurrent() == kLearnExport;
            startFileDialog(exporting ? FileAction::exportMidiLearn : FileAction::importMidiLearn,
                            dialogRequest(frame, exporting ? platform::FileDialogKind::save : platform::FileDialogKind::open,
                                          exporting ? "Export MIDI learn" : "Import MIDI learn",
                                          exporting ? "midilearn" : "", "mcc", plugin->getMidiLearnFolder()));
            break;
        }
        case kLearnClear: plugin->clearMidiLearn(); break;
        default: break;
    }
    // The menu shows the learn mode, whichever action was picked.
    refreshLearnMarks(true);
    control->invalid();
}

// --- File dialogs ------------------------------------------------------------------

void Editor::startFileDialog(FileAction action, const platform::FileDialogRequest& request) {
    if (dialog || !frame) return;
    dialogAction = action;
    dialog = platform::startFileDialog(request);
    frame->setInputEnabled(false);
    // A dialog that is over already (the Windows one is modal) is handled now.
    pollDialog();
}

void Editor::pollDialog() {
    if (!dialog) return;
    platform::FileDialogResult result;
    if (!dialog->poll(result)) return;
    const FileAction action = dialogAction;
    endDialog();
    finishFileAction(action, result);
}

void Editor::endDialog() {
    dialog.reset();
    dialogAction = FileAction::none;
    if (frame) frame->setInputEnabled(true);
}

void Editor::finishFileAction(FileAction action, const platform::FileDialogResult& result) {
    if (result.outcome == platform::FileDialogOutcome::unavailable) {
        // Told over the editor, rather than the menu silently doing nothing.
        showNotice(platform::fileDialogUnavailableMessage());
        return;
    }
    const std::string path = result.outcome == platform::FileDialogOutcome::chosen ? result.path : std::string();
    FileResult saved;
    switch (action) {
        // A cancelled dialog hands over "", which the plug-in ignores.
        case FileAction::loadProgram: plugin->loadProgram(path, true); break;
        case FileAction::loadBank: plugin->loadBank(path); break;
        case FileAction::saveProgram: saved = plugin->saveProgram(path); break;
        case FileAction::saveBank: saved = plugin->saveBank(path); break;
        case FileAction::exportMidiLearn: saved = plugin->exportMidiLearn(path); break;
        case FileAction::importMidiLearn: plugin->importMidiLearn(path); break;
        case FileAction::none: return;
    }
    // A save the user asked for that failed is never passed over in silence.
    if (!saved.ok) showNotice(saved.message());
    // The folder of the chosen file is remembered for the next start.
    if (!path.empty()) plugin->saveSettings();
    refreshLearnMarks(true);
}

void Editor::skinMenuChanged(CControl* control) {
    COptionMenu* menu = asMenu(control);
    if (!menu) return;
    const int32_t chosen = menu->getCurrent();
    const int32_t previous = plugin->getSkinIndex();
    plugin->setSkinIndex(chosen);
    if (rebuildSkin()) {
        // Every main-page control, this menu included, is new now.
        plugin->saveSettings();
        return;
    }
    // The skin cannot be read (a packed file deleted since the scan): keep
    // the old one, silently.
    plugin->setSkinIndex(previous);
    menu->setCurrent(previous);
    menu->invalid();
}

void Editor::modulePopupChanged(CControl* control) {
    auto* popup = dynamic_cast<ModulePopupMenu*>(control);
    if (!popup) return;
    const int32_t module = popup->getPage() - 1;
    switch (popup->getCurrent()) {
        case kModuleCopy: plugin->copyModule(module); break;
        case kModulePaste: plugin->pasteModule(module); break;
        case kModuleUndo: plugin->undoModule(module); break;
        default: break;  // "Mute" belongs to the selector
    }
}
