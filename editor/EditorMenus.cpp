// The editor's menu and program-control actions, reached from valueChanged:
// the program controls, the File, MIDI-learn and skin menus, and the module
// popup of a module selector.
#include <cstdint>
#include <string>

#include "editor/Editor.h"
#include "editor/controls/ModuleSelector.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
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

/// Shows one file dialog over the editor's window and answers the chosen
/// path, or "" when the user cancelled or no dialog could be shown. When the
/// system has no dialog at all the user is told so, instead of the menu
/// silently doing nothing.
std::string askForFile(VSTPellinBase* plugin, CFrame* frame, platform::FileDialogKind kind,
                       const std::string& proposedName, const char* extension, const std::string& folder) {
    platform::FileDialogRequest request;
    request.kind = kind;
    request.proposedName = proposedName;
    request.extension = extension;
    request.folder = folder;
    if (frame && frame->getBackend())
        request.owner = reinterpret_cast<uintptr_t>(frame->getBackend()->nativeWindow());
    platform::FileDialogResult result = platform::runFileDialog(request);
    if (result.outcome == platform::FileDialogOutcome::unavailable) {
        char caption[64] = {};
        if (!plugin->getEffectName(caption) || caption[0] == '\0') caption[0] = '\0';
        platform::showMessageBox(caption[0] ? caption : "File dialog", platform::fileDialogUnavailableMessage());
    }
    return result.outcome == platform::FileDialogOutcome::chosen ? result.path : std::string();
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
            // Folder copied: the plug-in replaces it while it loads or saves.
            const std::string folder = plugin->getProgramFolder();
            const std::string path = askForFile(plugin, frame, save ? platform::FileDialogKind::save : platform::FileDialogKind::open,
                                                proposed, bank ? "fxb" : "fxp", folder);
            // A cancelled dialog hands over "", which the plug-in ignores.
            switch (entry) {
                case kLoadProgram: plugin->loadProgram(path, true); break;
                case kLoadBank: plugin->loadBank(path); break;
                case kSaveProgram: plugin->saveProgram(path); break;
                default: plugin->saveBank(path); break;
            }
            if (!path.empty()) plugin->saveSettings();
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
            const std::string folder = plugin->getMidiLearnFolder();
            const std::string path =
                askForFile(plugin, frame, exporting ? platform::FileDialogKind::save : platform::FileDialogKind::open,
                           exporting ? "midilearn" : "", "mcc", folder);
            if (!path.empty()) {
                if (exporting)
                    plugin->exportMidiLearn(path);
                else
                    plugin->importMidiLearn(path);
                plugin->saveSettings();
            }
            // The menu offers actions here, not a mode: it goes back to "Off"
            // whatever the learn mode is.
            menu->setCurrent(kLearnOff);
            break;
        }
        case kLearnClear:
            plugin->clearMidiLearn();
            menu->setCurrent(kLearnOff);
            break;
        default: break;
    }
    control->invalid();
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
