/*
 * Builds the popups of the header's program menu and draws the program name with its edited mark
 * and bank place. A press reaches takeFocus, which fetches groups and user files from the host and
 * calls run once per popup level until something is chosen or dismissed. choose then records the
 * result and notifies the listener, which can fetch it with takePick. The name field is separate:
 * setMarks stores what to show, and textArea and draw have to agree on the room the place takes.
 */
#include "editor/controls/ProgramMenu.h"

#include <algorithm>

#include "engine/GuiDescription.h"
#include "platform/Directory.h"
#include "plugin/EditorHost.h"

ProgramMenu::ProgramMenu(EditorHost* host, const CRect& size, CControlListener* listener, int32_t tag,
                         CBitmap* background, int32_t style)
    : ParameterMenu(host, size, listener, tag, background, nullptr, style) {
    // The base class starts with learning on. Switched off here, a press goes straight to the menu
    // until setLearning(true) is called.
    setLearning(false);
}

// Shows one popup and waits for its result. Everything that is not a usable choice becomes -1: no
// frame, a dismissed popup, an index out of range or a "-" separator. Callers therefore need no
// separator check of their own.
int32_t ProgramMenu::run(const std::vector<std::string>& entries, int32_t checked) {
    if (!frame_) return -1;
    PopupMenuRequest request = popupRequestInColours(fontColor_, backColor_, frameColor_, fontPixelSize(font_));
    request.entries = entries;
    // The flags run parallel to the entries; a `checked` of -1 leaves them all unset.
    request.checked.assign(entries.size(), false);
    if (checked >= 0 && checked < int32_t(entries.size())) request.checked[size_t(checked)] = true;
    request.current = checked;
    request.itemsPerColumn = itemsPerColumn_;
    request.position = CPoint(size_.left, size_.bottom);
    // open_ is true only while the popup runs, and both changes mark the control dirty so that it
    // is redrawn in either state.
    open_ = true;
    setDirty(true);
    const int32_t result = frame_->popupMenu(request);
    open_ = false;
    setDirty(true);
    if (result < 0 || result >= int32_t(entries.size()) || entries[size_t(result)] == "-") return -1;
    return result;
}

void ProgramMenu::takeFocus(CDrawContext*) {
    if (!frame_ || !host_ || entries_.empty()) return;
    // Local copies, so the indexes worked out below stay valid while popups are open.
    const std::vector<ProgramGroup> groups = host_->programGroups();
    const std::vector<std::string> files = host_->userProgramFiles();
    const bool nested = groups.size() > 1;
    // Level one: Init, the categories and User; without categories the
    // programs themselves (entry k is program k), then Init and User.
    std::vector<std::string> top;
    std::vector<int32_t> topProgram;  // per entry of `top`: the program, or -1
    if (nested) {
        top = {kInitEntry, "-"};
        topProgram.assign(top.size(), -1);
    }
    int32_t topChecked = -1;
    // Nested, the groups start at index 2, after Init and the separator. A chosen index minus
    // firstGroup is then the index into `groups`.
    const size_t firstGroup = top.size();
    for (const ProgramGroup& g : groups) {
        const bool holdsCurrent = std::find(g.programs.begin(), g.programs.end(), current_) != g.programs.end();
        if (nested) {
            if (holdsCurrent) topChecked = int32_t(top.size());
            top.push_back(g.name + kOpensMark);
            topProgram.push_back(-1);
        } else {
            for (int32_t p : g.programs) {
                if (p == current_) topChecked = int32_t(top.size());
                top.push_back(getEntry(p));
                topProgram.push_back(p);
            }
        }
    }
    top.push_back("-");
    topProgram.push_back(-1);
    // With three categories the list is Init 0, separator 1, categories 2 to 4, separator 5, User
    // 6. Flat with three programs it is programs 0 to 2, separator 3, Init 4, User 5.
    const int32_t initEntry = nested ? 0 : int32_t(top.size());
    if (!nested) {
        top.push_back(kInitEntry);
        topProgram.push_back(-1);
    }
    const int32_t userEntry = int32_t(top.size());
    top.push_back(std::string(kUserEntry) + kOpensMark);
    topProgram.push_back(-1);

    // Each round shows the top level and at most one inner menu; only the inner menu's back entry
    // starts another round.
    for (;;) {
        const int32_t chosen = run(top, topChecked);
        if (chosen < 0) return;
        // Init and user files pass current_ on, so the menu's current entry stays as it was and
        // only the pick tells them apart.
        if (chosen == initEntry) return choose(Pick::init, current_, "");
        if (topProgram[size_t(chosen)] >= 0) return choose(Pick::program, topProgram[size_t(chosen)], "");
        std::vector<std::string> inner;
        int32_t innerChecked = -1;
        if (chosen == userEntry) {
            inner = {std::string(kBackMark) + kUserEntry, "-"};
            for (const std::string& path : files) inner.push_back(platform::nameFromPath(path));
            if (files.empty()) inner.push_back("(no programs saved yet)");
        } else {
            // Only the nested list gets here: in the flat one the programs, Init and User have
            // been dealt with above.
            const ProgramGroup& g = groups[size_t(chosen) - firstGroup];
            inner = {kBackMark + g.name, "-"};
            for (int32_t p : g.programs) {
                if (p == current_) innerChecked = int32_t(inner.size());
                inner.push_back(getEntry(p));
            }
        }
        const int32_t picked = run(inner, innerChecked);
        if (picked < 0) return;
        if (picked == 0) continue;  // back to the categories
        // Entry 0 leads back and run turns the separator at 1 into -1, so `picked` is at least 2
        // here. Entry 2 is item 0.
        const size_t item = size_t(picked) - 2;
        if (chosen == userEntry) {
            // With no files the placeholder is item 0 of an empty list, so choosing it ends the
            // menu without a pick.
            if (item < files.size()) return choose(Pick::userFile, current_, files[item]);
            return;
        }
        const ProgramGroup& g = groups[size_t(chosen) - firstGroup];
        if (item < g.programs.size()) return choose(Pick::program, g.programs[item], "");
        return;
    }
}

// Pick and file are stored before the listener is notified, because a listener calling takePick
// from its callback has to find them.
void ProgramMenu::choose(Pick pick, int32_t program, const std::string& file) {
    pick_ = pick;
    pickedFile_ = file;
    lastResult_ = program;
    setCurrent(program);
    notifyListener(frame_ ? frame_->getDrawContext() : nullptr);
}

// Reading consumes the pick: a second call returns Pick::program and an empty file. `file` is
// overwritten whatever the pick was.
ProgramMenu::Pick ProgramMenu::takePick(std::string& file) {
    const Pick pick = pick_;
    file = pickedFile_;
    pick_ = Pick::program;
    pickedFile_.clear();
    return pick;
}

// --- ProgramNameField ---------------------------------------------------------------------

namespace {
constexpr int32_t kPlaceGap = 4;
}

ProgramNameField::ProgramNameField(EditorHost* host, const CRect& size, CControlListener* listener, int32_t tag,
                                   const char* text, CBitmap* background)
    : ParameterTextEdit(host, size, listener, tag, text, background, 0) {}

// `program` counts from 0 and is shown from 1, padded to the width of `count` but at least two
// digits: program 2 of 128 gives "003/128", of 5 gives "03/5". A negative program or an empty bank
// leaves the place blank. Unchanged marks cause no redraw.
void ProgramNameField::setMarks(bool edited, int32_t program, int32_t count) {
    std::string place;
    if (count > 0 && program >= 0) {
        const size_t digits = std::max<size_t>(2, std::to_string(count).size());
        std::string number = std::to_string(program + 1);
        if (number.size() < digits) number.insert(0, digits - number.size(), '0');
        place = number + "/" + std::to_string(count);
    }
    if (edited == edited_ && place == place_) return;
    edited_ = edited;
    place_ = place;
    setDirty(true);
}

CRect ProgramNameField::textArea() const {
    CRect r = size_;
    if (!place_.empty() && !isEditing()) {
        // The same size formula as in draw; if they differed, the reserved width would not match
        // the drawn place. The gap counts twice, once on each side of the place.
        const int32_t size = std::max(kSmallestShrunkText - 1, fontPixelSize(font_) - 2);
        r.right -= text::stringWidth(place_.c_str(), size) + 2 * kPlaceGap;
    }
    return r;
}

void ProgramNameField::draw(CDrawContext* context) {
    // While editing, or with drawing switched off by style, the base draws the field without
    // marks.
    if (!context || isEditing() || (style_ & kNoDrawStyle)) {
        ParameterTextEdit::draw(context);
        return;
    }
    drawBackground(context);
    if (edited_) {
        // The text is drawn smaller where it does not fit; a name too long
        // even then gives way to the mark, which always shows.
        const char* kMark = " *";
        const int32_t smallest = kSmallestShrunkText;
        // Width left for the name at the smallest size. A text area of 100 with a mark 6 wide
        // leaves 88, or 92 when centred.
        const int32_t room =
            textArea().width() - 2 - (horiAlign_ != kCenterText ? 4 : 0) - text::stringWidth(kMark, smallest);
        const std::string name =
            text::stringWidth(text_.c_str(), smallest) > room ? text::elide(text_, smallest, room) : text_;
        drawText(context, (name + kMark).c_str());
    } else {
        drawText(context, text_.c_str());
    }
    if (!place_.empty()) {
        // The place, smaller and fainter, at the right end.
        const int32_t size = std::max(kSmallestShrunkText - 1, fontPixelSize(font_) - 2);
        // Starts from the full rectangle, since textArea has already cut this strip off.
        CRect r = size_;
        r.right -= kPlaceGap;
        context->setFont(font_, size);
        context->setFontColor(CColor{fontColor_.red, fontColor_.green, fontColor_.blue, 170});
        context->drawString(place_.c_str(), r, false, kRightText);
    }
    // This path bypasses LearnableControl::draw, so it has to draw the armed outline and clear the
    // dirty flag itself.
    if (armed_) midilearn::drawArmedMark(context, size_, markColour_);
    setDirty(false);
}
