/*
 * Keeps one selector on among those that share a group and a current page variable. Selectors find
 * each other through a registry they join at construction and leave at destruction. A left click
 * changes the values and the page first, repaints, and only then calls the listener. A right click
 * opens a popup that carries the group and page; a Mute pick is applied here, while the other
 * picks get no handling in the selector.
 */
#include "editor/controls/ModuleSelector.h"

#include <algorithm>

#include "engine/GuiDescription.h"

ModulePopupMenu::ModulePopupMenu(EditorHost* host, int32_t group, int32_t page, const CRect& size,
                                 CControlListener* listener, int32_t tag, CBitmap* background,
                                 CBitmap* bgWhenClick, int32_t style)
    : COptionMenu(size, listener, tag, background, bgWhenClick, style), host_(host), group_(group), page_(page) {}

ModuleSelectorRegistry& ModuleSelectorRegistry::instance() {
    static ModuleSelectorRegistry registry;
    return registry;
}

void ModuleSelectorRegistry::add(int32_t group, ModuleSelector* selector) { entries_.emplace_back(group, selector); }

// Compares addresses only, so it can run from the selector's destructor.
void ModuleSelectorRegistry::remove(ModuleSelector* selector) {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [selector](const std::pair<int32_t, ModuleSelector*>& e) { return e.second == selector; }),
                   entries_.end());
}

// Returns a copy, so a caller can loop over it while selectors register or leave; the pointers in
// it may be stale after that.
std::vector<ModuleSelector*> ModuleSelectorRegistry::members(int32_t group) const {
    std::vector<ModuleSelector*> out;
    for (const auto& e : entries_)
        if (e.first == group) out.push_back(e.second);
    return out;
}

ModuleSelector::ModuleSelector(EditorHost* host, const CRect& size, CControlListener* listener, int32_t tag,
                               CBitmap* background, const char* caption, int32_t group, int32_t page,
                               int32_t* currentPage)
    : COnOffButton(size, listener, tag, background),
      host_(host),
      group_(group),
      caption_(caption ? caption : ""),
      currentPage_(currentPage),
      page_(page) {
    ModuleSelectorRegistry::instance().add(group_, this);
}

ModuleSelector::~ModuleSelector() { ModuleSelectorRegistry::instance().remove(this); }

// An alert wins over muting: a selector that is both shows the alert colour.
CColor ModuleSelector::currentCaptionColor() const {
    if (alert_) return kRedCColor;
    if (muted_) return mutedColor_;
    return captionColor_;
}

void ModuleSelector::draw(CDrawContext* context) {
    if (background_) {
        const CPoint offset(0, value_ == 0.0f ? 0 : size_.height());
        background_->draw(context, size_, offset);
    }
    context->setFontColor(currentCaptionColor());
    context->setFont(font_);
    context->drawString(caption_.c_str(), size_, false, kCenterText);
    setDirty(false);
}

void ModuleSelector::mouse(CDrawContext* context, CPoint& where, int32_t buttons) {
    if (!getMouseEnabled()) return;
    if (buttons == -1) buttons = context ? context->getMouseButtons() : 0;
    handleClick(context, buttons);
}

std::vector<ModuleSelector*> ModuleSelector::groupMembers() const {
    // Selectors of the same group that follow the same current page: those of
    // this editor, earlier builds included, but never another instance's.
    std::vector<ModuleSelector*> out;
    for (ModuleSelector* s : ModuleSelectorRegistry::instance().members(group_))
        if (s->currentPage_ == currentPage_) out.push_back(s);
    return out;
}

void ModuleSelector::clearOthers() {
    for (ModuleSelector* other : groupMembers()) {
        if (other == this) continue;
        other->setValue(0.0f);
        other->setDirty();
    }
}

void ModuleSelector::handleClick(CDrawContext* context, int32_t buttons) {
    if (buttons & kRButton) {
        openModulePopup(context);
        return;
    }
    if (!(buttons & kLButton)) return;
    // Without a linked page variable, with a negative current page, or when already on, the click
    // does nothing, so clicking the chosen selector again does not call the listener.
    if (!currentPage_ || *currentPage_ < 0 || value_ != 0.0f) return;

    setValue(1.0f);
    setDirty();
    *currentPage_ = page_;
    clearOthers();
    // Paints the new state before the listener starts its work.
    if (CFrame* frame = getFrame()) frame->update(context);

    // The listener rebuilds the module page on the first of these calls; the
    // selectors themselves stay (they are on the main page).
    const std::vector<ModuleSelector*> group = groupMembers();
    if (listener_) {
        listener_->valueChanged(context, this);
        // With pages 0, 1 and 2 registered in that order, a click on page 2 reports 2 first, then
        // 0 and 1.
        for (ModuleSelector* other : group) {
            if (other == this) continue;
            // A listener may have destroyed selectors meanwhile; only live ones are told.
            const std::vector<ModuleSelector*> live = ModuleSelectorRegistry::instance().members(group_);
            if (std::find(live.begin(), live.end(), other) == live.end()) continue;
            listener_->valueChanged(context, other);
        }
    }
}

void ModuleSelector::select() {
    clearOthers();
    setValue(1.0f);
    if (currentPage_) *currentPage_ = page_;
    setDirty();
}

void ModuleSelector::setCaptionColor(const CColor& c) {
    captionColor_ = c;
    hasCaptionColor_ = true;
    setDirty();
}

void ModuleSelector::setFont(CFont font) {
    font_ = font;
    setDirty();
}

void ModuleSelector::setAlert(bool state) {
    alert_ = state;
    setDirty();
}

void ModuleSelector::setCaption(const char* caption) {
    caption_.assign(caption ? caption : "");
    setDirty();
}

ModuleSelector* ModuleSelector::findSelected(int32_t group) const {
    for (ModuleSelector* s : ModuleSelectorRegistry::instance().members(group))
        if (s->isSelected()) return s;
    return nullptr;
}

// Goes by the shared page and not by value_, which is what handleClick() tests.
bool ModuleSelector::isSelected() const { return currentPage_ && *currentPage_ == page_; }

void ModuleSelector::setMuted(bool state) {
    muted_ = state;
    setDirty();
}

void ModuleSelector::openModulePopup(CDrawContext* context) {
    CFrame* frame = getFrame();
    if (!frame) return;
    CPoint where;
    if (context) context->getMouseLocation(where);
    else frame->getCurrentMouseLocation(where);
    // Zero width and height: the view only anchors the popup, two pixels below the pointer.
    const CRect menuRect(where.h, where.v + 2, where.h, where.v + 2);

    auto* menu = new ModulePopupMenu(host_, group_, page_, menuRect, listener_, kTagModulePopup, nullptr, nullptr,
                                     kNoDrawStyle | kCheckStyle | 1);
    menu->addEntry("Copy");
    menu->addEntry("Paste");
    menu->addEntry("Undo");
    // Mute becomes entry 3, after Copy 0, Paste 1 and Undo 2. For other modules the menu ends at
    // entry 2, so the mute branch below is not taken.
    if (group_ == 1 && page_ > 1) {
        menu->addEntry("Mute");
        menu->checkEntry(3, muted_);
    }
    menu->setDirty(false);
    frame->addView(menu);
    menu->remember();  // keep it alive across a listener that rebuilds pages
    const bool picked = menu->popup(context, CPoint(where.h, where.v + 2));
    if (picked && menu->getLastResult() == 3) {
        setMuted(!muted_);
        redraw();
    }
    // Focus is given up while the menu is still in the frame. removeView() drops the frame's
    // reference and forget() the one taken by remember(), so the menu must not be used after that.
    menu->looseFocus(context);
    frame->removeView(menu, true);
    menu->forget();
}
