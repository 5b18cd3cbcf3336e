// The editor's menu and program-control actions, reached from valueChanged:
// the program controls, the File, MIDI-learn and skin menus, and the module
// popup of a module selector.
#include <cstdint>
#include <string>

#include "editor/Editor.h"
#include "editor/EditorUtil.h"
#include "editor/controls/ModuleSelector.h"
#include "editor/controls/ProgramMenu.h"
#include "platform/FileDialog.h"
#include "plugin/Settings.h"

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
    kLoadScale = 6,
    kLoadKeyboardMap = 7,
    kEqualTemperament = 8,
    kTuningName = 9,  // shows the tuning; picking it does nothing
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
    host->command(control->getTag() == kTagPreviousProgram ? EditorCommand::previousProgram
                                                              : EditorCommand::nextProgram);
    if (COptionMenu* menu = asMenu(findMainControl(kTagProgramMenu))) {
        menu->setCurrent(host->currentProgram());
        menu->invalid();
    }
    control->invalid();
}

void Editor::programMenuChanged(CControl* control) {
    std::string file;
    const ProgramMenu::Pick pick =
        dynamic_cast<ProgramMenu*>(control) ? static_cast<ProgramMenu*>(control)->takePick(file) : ProgramMenu::Pick::program;
    switch (pick) {
        case ProgramMenu::Pick::init: host->command(EditorCommand::initProgram); break;
        case ProgramMenu::Pick::userFile:
            host->openFile(EditorFile::program, file);
            host->command(EditorCommand::saveSettings);  // the folder of the file is remembered
            break;
        case ProgramMenu::Pick::program:
            if (COptionMenu* menu = asMenu(control)) host->selectProgram(menu->getCurrent());
            break;
    }
    control->invalid();
}

void Editor::programNameChanged(CControl* control) {
    if (auto* edit = dynamic_cast<CTextEdit*>(control)) host->renameProgram(edit->text());
    control->invalid();
}

void Editor::fileMenuChanged(CControl* control) {
    COptionMenu* menu = asMenu(control);
    if (!menu) return;
    const int32_t entry = menu->getCurrent();
    if (fileUndoEntry >= 0 && (entry == fileUndoEntry || entry == fileUndoEntry + 1)) {
        if (entry == fileUndoEntry) undo();
        else redo();
        return;
    }
    switch (entry) {
        case kLoadProgram:
        case kLoadBank:
        case kSaveProgram:
        case kSaveBank: {
            const bool bank = entry == kLoadBank || entry == kSaveBank;
            const bool save = entry == kSaveProgram || entry == kSaveBank;
            // The whole stored name, not the host's 26-character view of it,
            // so saving again keeps a long name.
            const std::string proposed = entry == kSaveProgram ? host->storedProgramName() : std::string();
            static const char* const kTitles[] = {"Load program", "Load bank", "Save program", "Save bank"};
            static const FileAction kActions[] = {FileAction::loadProgram, FileAction::loadBank,
                                                  FileAction::saveProgram, FileAction::saveBank};
            startFileDialog(kActions[entry],
                            dialogRequest(frame, save ? platform::FileDialogKind::save : platform::FileDialogKind::open,
                                          kTitles[entry], proposed, bank ? "fxb" : "fxp",
                                          host->fileFolder(bank ? EditorFile::bank : EditorFile::program)));
            break;
        }
        case kCopyProgram: host->command(EditorCommand::copyProgram); break;
        case kPasteProgram: host->command(EditorCommand::pasteProgram); break;
        case kLoadScale:
        case kLoadKeyboardMap: {
            const bool scale = entry == kLoadScale;
            const EditorFile kind = scale ? EditorFile::scale : EditorFile::keyboardMap;
            startFileDialog(scale ? FileAction::loadScale : FileAction::loadKeyboardMap,
                            dialogRequest(frame, platform::FileDialogKind::open,
                                          scale ? "Load Scala scale" : "Load keyboard mapping", "",
                                          scale ? "scl" : "kbm", host->fileFolder(kind)));
            break;
        }
        case kEqualTemperament:
            host->resetTuning();
            showTuningName();
            break;
        default: break;
    }
}

void Editor::showTuningName() {
    COptionMenu* menu = asMenu(findMainControl(kTagFileMenu));
    if (!menu || menu->getNbEntries() <= kTuningName) return;
    const std::string text = editorutil::menuEntryText("Tuning: " + host->tuningName());
    if (menu->getEntry(kTuningName) == text) return;
    menu->removeEntry(kTuningName);
    menu->addEntry(text.c_str(), kTuningName);
}

void Editor::midiLearnMenuChanged(CControl* control) {
    COptionMenu* menu = asMenu(control);
    if (!menu) {
        control->invalid();
        return;
    }
    switch (menu->getCurrent()) {
        case kLearnOff: host->command(EditorCommand::learnOff); break;
        case kLearnOn: host->command(EditorCommand::learnOn); break;
        case kLearnExport:
        case kLearnImport: {
            const bool exporting = menu->getCurrent() == kLearnExport;
            startFileDialog(exporting ? FileAction::exportMidiLearn : FileAction::importMidiLearn,
                            dialogRequest(frame, exporting ? platform::FileDialogKind::save : platform::FileDialogKind::open,
                                          exporting ? "Export MIDI learn" : "Import MIDI learn",
                                          exporting ? "midilearn" : "", "mcc", host->fileFolder(EditorFile::midiLearn)));
            break;
        }
        case kLearnClear: host->command(EditorCommand::clearLearn); break;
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
        case FileAction::loadProgram: host->openFile(EditorFile::program, path); break;
        case FileAction::loadBank: host->openFile(EditorFile::bank, path); break;
        case FileAction::saveProgram: saved = host->saveFile(EditorFile::program, path); break;
        case FileAction::saveBank: saved = host->saveFile(EditorFile::bank, path); break;
        case FileAction::exportMidiLearn: saved = host->saveFile(EditorFile::midiLearn, path); break;
        case FileAction::importMidiLearn: host->openFile(EditorFile::midiLearn, path); break;
        case FileAction::loadScale:
        case FileAction::loadKeyboardMap: {
            // A file that is no scale or mapping is told, the tuning kept.
            const std::string refused =
                host->loadTuning(action == FileAction::loadScale ? EditorFile::scale : EditorFile::keyboardMap, path);
            if (!refused.empty()) showNotice(refused);
            showTuningName();
            break;
        }
        case FileAction::none: return;
    }
    // A save the user asked for that failed is never passed over in silence.
    if (!saved.ok) showNotice(saved.message());
    // The folder of the chosen file is remembered for the next start.
    if (!path.empty()) host->command(EditorCommand::saveSettings);
    refreshLearnMarks(true);
}

void Editor::skinMenuChanged(CControl* control) {
    COptionMenu* menu = asMenu(control);
    if (!menu) return;
    const int32_t chosen = menu->getCurrent();
    const SkinChoice skins = host->skins();
    const int32_t previous = skins.index;
    const int32_t zoomEntry = chosen - firstZoomEntry(static_cast<int32_t>(skins.list.size()));
    if (zoomEntry >= 0) {
        // A zoom entry: the skin stays, the menu shows it again.
        menu->setCurrent(previous);
        chooseZoom(zoomEntry < zoom::kChoiceCount ? zoom::kChoices[zoomEntry] : 0);
        return;
    }
    host->chooseSkin(chosen);
    if (rebuildSkin()) {
        // Every main-page control, this menu included, is new now.
        host->command(EditorCommand::saveSettings);
        return;
    }
    // The skin cannot be read (a packed file deleted since the scan): keep
    // the old one, silently.
    host->chooseSkin(previous);
    menu->setCurrent(previous);
    menu->invalid();
}

void Editor::modulePopupChanged(CControl* control) {
    auto* popup = dynamic_cast<ModulePopupMenu*>(control);
    if (!popup) return;
    const int32_t module = popup->getPage() - 1;
    switch (popup->getCurrent()) {
        case kModuleCopy: host->command(EditorCommand::copyModule, module); break;
        case kModulePaste: host->command(EditorCommand::pasteModule, module); break;
        case kModuleUndo: host->command(EditorCommand::undoModule, module); break;
        default: break;  // "Mute" belongs to the selector
    }
}
