// What a parameter control offers beside its drag: the context menu of a
// right click (MIDI learn for this control alone, forget its controller,
// reset to the default, enter a value) and the field a value is typed into
// (from that menu, a double click on the readout, or Enter over the control).
// Everything here works per control, from its parameter, on any page.
#include <chrono>
#include <string>
#include <vector>

#include "editor/Editor.h"
#include "editor/EditorUtil.h"
#include "editor/controls/ValueReadout.h"
#include "engine/Parameter.h"
#include "engine/ParameterFormat.h"
#include "engine/ParameterTable.h"

namespace {

constexpr int32_t kEntryWidth = 110;
constexpr int32_t kEntryHeight = 18;

}  // namespace

const EditorPageEntry* Editor::parameterEntryOf(const CView* view) const {
    if (!view) return nullptr;
    for (const EditorPage* page : {&modulePage, &mainPage})
        for (const EditorPageEntry& e : page->entries())
            if (e.control == view && isParameterTag(e.tag)) return &e;
    return nullptr;
}

bool Editor::overReadout(const CPoint& where) const {
    return readout && readout->isVisible() && readout->getControl() && readout->getViewSize().pointInside(where);
}

bool Editor::handlePress(CView* under, const CPoint& where, int32_t buttons) {
    if (dialog || notice) return false;
    if ((buttons & kLButton) && overReadout(where)) {
        // The readout takes no mouse (what lies below it still does): its
        // double click is told apart here.
        const auto now = std::chrono::steady_clock::now();
        if (readoutPressed && now - readoutPressTime <= std::chrono::milliseconds(CFrame::kDoubleClickMs)) {
            readoutPressed = false;
            return openValueEntry(readout->getControl()->getTag());
        }
        readoutPressed = true;
        readoutPressTime = now;
        return false;
    }
    readoutPressed = false;
    if (!(buttons & kRButton)) return false;
    const EditorPageEntry* entry = parameterEntryOf(under);
    if (!entry) return false;
    openControlMenu(entry->control, where);
    return true;
}

std::vector<std::string> Editor::controlMenuEntries(int32_t tag, std::vector<ControlAction>& actions) {
    std::vector<std::string> entries;
    actions.clear();
    const LearnState learn = host->learnState();
    if (learn.armed == tag) {
        entries.push_back("Cancel MIDI learn");
        actions.push_back(ControlAction::cancelLearn);
    } else {
        entries.push_back("MIDI learn");
        actions.push_back(ControlAction::learn);
    }
    const int32_t controller = host->learnedController(tag);
    if (controller >= 0) {
        entries.push_back("Forget CC " + std::to_string(controller));
        actions.push_back(ControlAction::forget);
    }
    std::string reset = "Reset to default";
    if (const Parameter* p = host->parameterRecord(tag)) {
        // The default as the readout would show it.
        const float real = p->valueFor(p->defaultValue());
        std::string shown;
        if (p->info()) {
            shown = formatParameterValue(*p->info(), real);
        } else {
            shown = p->displayTextFor(real);
            if (!p->unit().empty()) shown += " " + p->unit();
        }
        reset += " (" + shown + ")";
    }
    entries.push_back(editorutil::menuEntryText(reset));
    actions.push_back(ControlAction::reset);
    entries.push_back("Enter value...");
    actions.push_back(ControlAction::enter);
    return entries;
}

void Editor::openControlMenu(CControl* control, const CPoint& where) {
    if (!frame || !control) return;
    const int32_t tag = control->getTag();
    if (readout) readout->hide();
    std::vector<ControlAction> actions;
    PopupMenuRequest request = popupRequestInColours(skin.findColor("MenuFontColor"), skin.findColor("MenuBgColor"),
                                                     skin.findColor("MenuFrameColor"), fontPixelSize(kNormalFontSmall));
    request.entries = controlMenuEntries(tag, actions);
    request.checked.assign(request.entries.size(), false);
    request.position = where;
    const int32_t chosen = frame->popupMenu(request);
    if (chosen < 0 || chosen >= static_cast<int32_t>(actions.size()) || !frame) return;
    switch (actions[static_cast<size_t>(chosen)]) {
        case ControlAction::learn: host->command(EditorCommand::learnOneParameter, tag); break;
        case ControlAction::cancelLearn: host->command(EditorCommand::cancelLearning); break;
        case ControlAction::forget:
            host->command(EditorCommand::unlearnParameter, tag);
            readoutFor = nullptr;  // the readout names the controller
            break;
        case ControlAction::reset: {
            const Parameter* p = host->parameterRecord(tag);
            editParameter(tag, p ? p->defaultValue() : control->getDefaultValue());
            break;
        }
        case ControlAction::enter: openValueEntry(tag); break;
    }
    refreshLearnMarks(true);
    // The armed mark goes away once the controller arrives: a controller
    // value and the marks follow at the next idle.
    control->invalid();
}

void Editor::editParameter(int32_t tag, float value) {
    const float before = host->parameterValue(tag);
    host->startEdit(tag);
    host->performEdit(tag, value);
    host->finishEdit(tag);
    const float after = host->parameterValue(tag);
    history.record(tag, before, after);
    if (frame) {
        setParameterBody(tag, after);
        if (CControl* control = findControl(tag)) control->invalid();
    }
    refreshUndoEntries();
}

bool Editor::cancelLearning() {
    if (host->learnState().armed < 0) return false;
    host->command(EditorCommand::cancelLearning);
    refreshLearnMarks(true);
    return true;
}

// --- Typed values ------------------------------------------------------------------

std::string Editor::valueEntryText(int32_t tag) const {
    // What the readout shows, without its name and controller.
    return readoutText(tag, -1, false);
}

bool Editor::openValueEntry(int32_t tag) { return openValueEntry(tag, valueEntryText(tag)); }

bool Editor::openValueEntry(int32_t tag, const std::string& text) {
    if (!frame || dialog || notice || !isParameterTag(tag)) return false;
    retireValueEntry();
    CControl* control = findControl(tag);
    const CRect target = control ? control->getViewSize() : CRect(0, 0, frame->getWidth(), 0);
    const CRect area(0, 0, frame->getWidth(), frame->getHeight());
    if (readout) readout->hide();
    auto* field = new CTextEdit(ValueReadout::place(target, kEntryWidth, kEntryHeight, area), this, kTagNoAction,
                                text.c_str());
    field->setFont(kNormalFontSmall);
    field->setFontColor(skin.findColor("TextEditFontColor"));
    CColor paper = skin.findColor("TextEditBgColor");
    paper.unused = 255;
    field->setBackColor(paper);
    field->setFrameColor(skin.findColor("HighlightColor"));
    frame->addView(field);
    valueEntry = field;
    valueEntryTag = tag;
    field->takeFocus();
    return true;
}

void Editor::commitValueEntry(CTextEdit* field) {
    const int32_t tag = valueEntryTag;
    const std::string typed = field->text();
    const float before = host->parameterValue(tag);
    host->startEdit(tag);
    const bool taken = host->enterParameterText(tag, typed);
    host->finishEdit(tag);
    if (!taken) {
        // Refused: nothing changed; the field opens again with the text, to
        // be corrected or cancelled.
        refusedEntryText = typed;
        reopenValueEntry = true;
        return;
    }
    history.record(tag, before, host->parameterValue(tag));
    if (CControl* control = findControl(tag)) {
        setParameterBody(tag, host->parameterValue(tag));
        control->invalid();
    }
    refreshUndoEntries();
}

void Editor::retireValueEntry() {
    if (!valueEntry) return;
    if (frame && frame->isChild(valueEntry)) {
        valueEntry->setListener(nullptr);
        valueEntry->setVisible(false);
        valueEntry->setMouseEnabled(false);
        // Removed at the next idle: the field may still be inside its own
        // key or focus handler.
        retiredEntries.push_back(valueEntry);
    }
    valueEntry = nullptr;
}

void Editor::releaseRetiredEntries() {
    for (CView* view : retiredEntries)
        if (frame && frame->isChild(view)) frame->removeView(view, true);
    retiredEntries.clear();
    if (reopenValueEntry) {
        reopenValueEntry = false;
        openValueEntry(valueEntryTag, refusedEntryText);
    }
}

bool Editor::editorKey(const CKeyCode& key) {
    if (dialog) return false;
    if (key.virt == kKeyEscape) return cancelLearning();
    if (key.virt == kKeyReturn || key.virt == kKeyEnter) {
        // Enter over a knob or slider types its value.
        CPoint where;
        frame->getCurrentMouseLocation(where);
        const EditorPageEntry* entry = parameterEntryOf(frame->getViewAt(where));
        if (!entry || !(entry->kind == kGuiKnob || entry->kind == kGuiVerticalSlider ||
                        entry->kind == kGuiHorizontalSlider))
            return false;
        return openValueEntry(entry->tag);
    }
    return false;
}
