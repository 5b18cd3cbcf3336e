// Page building: one control per element of the GUI description, sized and
// drawn from the current skin.
#include <algorithm>
#include <cmath>
#include <string>

#include "editor/Editor.h"
#include "editor/EditorUtil.h"
#include "editor/controls/AboutBox.h"
#include "editor/controls/Buttons.h"
#include "editor/controls/Labels.h"
#include "editor/controls/ModuleSelector.h"
#include "editor/controls/ParameterControls.h"
#include "editor/controls/ProgramMenu.h"
#include "skins/SkinLoader.h"

namespace {

// Sizes for elements that have none of their own when the skin has no bitmap.
constexpr int32_t kFallbackKnobSize = 26;
constexpr int32_t kFallbackMenuWidth = 40;
constexpr int32_t kFallbackMenuHeight = 14;

/// Rectangle of size w x h centred on (x, y); integer division truncates.
CRect centred(int32_t x, int32_t y, int32_t w, int32_t h) {
    // Odd sizes put the spare pixel right and below: x = 100 and w = 25 give left = 100 - 12 = 88
    // and right = 113. The right and bottom edges are built from left and top, so the rectangle is
    // exactly w by h whatever the rounding.
    const int32_t left = x - w / 2;
    const int32_t top = y - h / 2;
    return CRect(left, top, left + w, top + h);
}

/// Centred on the element with the bitmap's size, or the element's own size
/// without a bitmap.
CRect centredOn(const GuiElement& e, const CBitmap* bitmap) {
    // Takes the whole bitmap height, so it fits pictures of a single frame. Buttons, tabs and the
    // module selector halve the height themselves and call centred() directly.
    if (bitmap) return centred(e.x, e.y, bitmap->getWidth(), bitmap->getHeight());
    return centred(e.x, e.y, e.width, e.height);
}

// Returns a reference and not a copy, so the result must not outlive e or fallback. The callers
// pass function-local static strings.
const std::string& keyOr(const GuiElement& e, const std::string& fallback) {
    return e.type.empty() ? fallback : e.type;
}

// Appends in the order given, so on an empty menu an entry's index equals its index in the
// description. The menu handlers in EditorMenus.cpp tell entries apart by that index alone.
void addEntries(COptionMenu* menu, const std::vector<std::string>& entries) {
    for (const std::string& entry : entries) menu->addEntry(editorutil::menuEntryText(entry).c_str());
}

}  // namespace

void Editor::applyMenuColours(CParamDisplay* display) const {
    display->setFont(kNormalFontSmall);
    display->setFontColor(skin.findColor("MenuFontColor"));
    display->setBackColor(skin.findColor("MenuBgColor"));
    display->setFrameColor(skin.findColor("MenuFrameColor"));
}

// The value is mapped using the number of entries the menu has at this moment, so the entries must
// be added before this is called.
void Editor::setMenuFromParameter(COptionMenu* menu, int32_t tag) {
    menu->setCurrent(editorutil::menuIndexForValue(host->parameterValue(tag), menu->getNbEntries()));
}

// Creates the control for one element, or returns nullptr when the element has no place on this
// page, lacks a bitmap it cannot do without, or is of a kind not handled here. The control is not
// yet in the frame: the page builders pass each non-null result to registerControl. Element
// positions are relative to their page, and each case moves them into the frame where module pages
// are allowed.
CControl* Editor::buildElement(const GuiElement& e, bool onModulePage) {
    const int32_t dx = onModulePage ? moduleArea.x : 0;
    // The 10 extra pixels apply to knobs, sliders, parameter menus, text labels and text edits.
    // On/off buttons and module menus use offsets of their own. With moduleArea at (200, 300), a
    // knob at (50, 40) is centred on (250, 350).
    const int32_t dy = onModulePage ? moduleArea.y + 10 : 0;

    switch (e.kind) {
        case kGuiKnob: {
            static const std::string kKnob = "Knob";
            CBitmap* strip = skin.findBitmap(keyOr(e, kKnob));
            if (!strip && skinMissing) {
                // Without any skin a knob is drawn as an outlined dial, so the
                // window stays usable.
                CRect r = centred(e.x, e.y, kFallbackKnobSize, kFallbackKnobSize);
                r.offset(dx, dy);
                // One frame of height 0 and no bitmap: there is no strip to step through, so the
                // colours set below matter here, while the bitmap knob further down sets none.
                auto* knob = new ParameterKnob(host, r, this, e.tag, 1, 0, nullptr, CPoint(0, 0));
                knob->setValue(host->parameterValue(e.tag));
                knob->setDefaultValue(e.defaultValue);
                knob->setWheelInc(0.01f);
                knob->setColors(skin.findColor("LabelColor"), skin.findColor("MenuFrameColor"));
                applyParameterSteps(knob, e.tag);
                return knob;
            }
            // A skin is loaded but has no strip under this key: the knob is left out, and the
            // outlined dial is not used.
            if (!strip) return nullptr;
            // The strip stacks kKnobFrames pictures, so one frame's height is the control's
            // height. A strip 30 * kKnobFrames pixels high gives 30, and a knob at y = 100 spans
            // 85 to 115. Any remainder of the division is dropped.
            const int32_t frameHeight = strip->getHeight() / kKnobFrames;
            const int32_t w = strip->getWidth();
            const int32_t left = e.x - w / 2;
            const int32_t top = e.y - frameHeight / 2;
            CRect r(left, top, left + w, top + frameHeight);
            r.offset(dx, dy);
            auto* knob = new ParameterKnob(host, r, this, e.tag, kKnobFrames, frameHeight, strip, CPoint(0, 0));
            knob->setValue(host->parameterValue(e.tag));
            knob->setDefaultValue(e.defaultValue);
            // A notch or an arrow key moves a knob as finely as a slider.
            knob->setWheelInc(0.01f);
            applyParameterSteps(knob, e.tag);
            return knob;
        }
        case kGuiVerticalSlider:
        case kGuiHorizontalSlider: {
            const bool vertical = e.kind == kGuiVerticalSlider;
            CBitmap* track = skin.findBitmap(vertical ? "VSliderBackground" : "HSliderBackground");
            CBitmap* handle = skin.findBitmap(vertical ? "VSliderKnob" : "HSliderKnob");
            // Both pictures are needed, since the handle's travel is worked out from their two
            // sizes. There is no drawn substitute, even without a skin.
            if (!track || !handle) return nullptr;
            CRect r = centred(e.x, e.y, track->getWidth(), track->getHeight());
            // Must come before the travel limits below, which are taken from r and so include the
            // module page offset.
            r.offset(dx, dy);
            CSlider* slider;
            if (vertical) {
                const int32_t minPos = r.top + 2;
                // The limits are positions of the handle's top edge. With r.top = 50, a track 100
                // high and a handle 20 high, it runs from 52 to 129, so at the far end the handle
                // stops at 149, one pixel short of the track's edge at 150.
                const int32_t maxPos = r.top + track->getHeight() - handle->getHeight() - 1;
                slider = new ParameterVSlider(host, r, this, e.tag, minPos, maxPos, handle, track, CPoint(0, 0));
            } else {
                const int32_t minPos = r.left;
                // Same sum as for the vertical slider, but the low end has no margin: r.left = 50,
                // a track 100 wide and a handle 20 wide give 50 to 129.
                const int32_t maxPos = r.left + track->getWidth() - handle->getWidth() - 1;
                slider = new ParameterHSlider(host, r, this, e.tag, minPos, maxPos, handle, track, CPoint(0, 0),
                                              kLeft);
            }
            slider->setOffsetHandle(CPoint(0, 0));
            slider->setValue(host->parameterValue(e.tag));
            slider->setDefaultValue(e.defaultValue);
            slider->setWheelInc(0.01f);
            applyParameterSteps(slider, e.tag);
            return slider;
        }
        case kGuiParameterMenu:
        case kGuiModuleMenu: {
            const bool moduleMenu = e.kind == kGuiModuleMenu;
            if (moduleMenu && !onModulePage) return nullptr;
            CBitmap* bitmap = skin.findBitmap(moduleMenu ? "ModuleMenu" : "Menu");
            // The size comes from the bitmap, else from the element if both its sides are
            // positive, else from the fallback. An element of 60 x 0 without a bitmap therefore
            // gets 40 x 14, not a menu of no height.
            CRect r = bitmap || (e.width > 0 && e.height > 0) ? centredOn(e, bitmap)
                                                               : centred(e.x, e.y, kFallbackMenuWidth, kFallbackMenuHeight);
            // A module menu is placed from the bare module origin, without the 10 pixels in dy.
            if (moduleMenu) r.offset(moduleArea.x, moduleArea.y);
            else r.offset(dx, dy);
            auto* menu = new ParameterMenu(host, r, this, e.tag, bitmap, nullptr, kCheckStyle);
            // Parameter menus alone have this on; the module, file, skin, program and MIDI-learn
            // menus all switch it off.
            menu->setLearning(!moduleMenu);
            applyMenuColours(menu);
            addEntries(menu, e.entries);
            setMenuFromParameter(menu, e.tag);
            menu->setNbItemsPerColumn(16);
            return menu;
        }
        case kGuiStepButton: {
            if (onModulePage) return nullptr;
            // An empty type means no bitmap at all here; unlike knobs and text edits there is no
            // default key to fall back on.
            CBitmap* bitmap = e.type.empty() ? nullptr : skin.findBitmap(e.type);
            const int32_t w = bitmap ? bitmap->getWidth() : 10;
            // The bitmap holds two frames one above the other, so a 20 x 24 picture makes a 20 x
            // 12 button. The same h is handed to the button as its frame height.
            const int32_t h = bitmap ? bitmap->getHeight() / 2 : 10;
            auto* button = new StepButton(centred(e.x, e.y, w, h), this, e.tag, h, bitmap, CPoint(0, 0));
            // Zero is the released state, which programStepChanged ignores.
            button->setValue(0.0f);
            button->setDefaultValue(0.0f);
            return button;
        }
        case kGuiTextLabel:
        case kGuiTitleLabel: {
            if (e.kind == kGuiTitleLabel && onModulePage) return nullptr;
            CRect r = centred(e.x, e.y, e.width, e.height);
            r.offset(dx, dy);
            const CColor colour = skin.findColor("LabelColor");
            TextLabel* label = e.kind == kGuiTitleLabel ? new TitleLabel(r, e.name.c_str(), colour)
                                                          : new TextLabel(r, e.name.c_str(), colour);
            label->setFont(kNormalFontSmall);
            // The label itself carries no action tag, yet registerControl still files it under the
            // element's tag.
            label->setTag(kTagNoAction);
            label->setMouseEnabled(false);
            return label;
        }
        case kGuiTextEdit: {
            static const std::string kTextEdit = "TextEdit";
            CBitmap* bitmap = skin.findBitmap(keyOr(e, kTextEdit));
            CRect r = centredOn(e, bitmap);
            r.offset(dx, dy);
            // The text from displayText is the field's starting content; no setValue from the host
            // follows, as it does for knobs and sliders.
            auto* edit = new ParameterTextEdit(host, r, this, e.tag, displayText(e.tag).c_str(), bitmap, 0);
            edit->setFont(kNormalFontSmall);
            edit->setFontColor(skin.findColor("TextEditFontColor"));
            edit->setBackColor(skin.findColor("TextEditBgColor"));
            edit->setFrameColor(skin.findColor("TextEditFrameColor"));
            edit->setDefaultValue(e.defaultValue);
            return edit;
        }
        case kGuiOnOffButton: {
            CBitmap* bitmap = skin.findBitmap("OnOffButton");
            // No substitute is drawn: without this bitmap the button is left out of the page.
            if (!bitmap) return nullptr;
            const int32_t w = bitmap->getWidth();
            const int32_t h = bitmap->getHeight() / 2;
            CRect r = centred(e.x, e.y, w, h);
            // Module-page buttons sit one pixel below the module origin; a
            // main-page button stays where its element puts it.
            if (onModulePage) r.offset(moduleArea.x, moduleArea.y + 1);
            // The caption is the element's name, in the colour of button captions.
            auto* button = new CaptionOnOffButton(r, this, e.tag, bitmap, e.name.c_str());
            button->setFont(kNormalFontSmall);
            button->setFontColor(skin.findColor("ButtonFontColor"));
            button->setValue(host->parameterValue(e.tag));
            button->setDefaultValue(e.defaultValue);
            return button;
        }
        case kGuiModuleSelector: {
            if (onModulePage) return nullptr;
            CBitmap* bitmap = skin.findBitmap("SelectButton");
            const int32_t w = bitmap ? bitmap->getWidth() : 10;
            const int32_t h = bitmap ? bitmap->getHeight() / 2 : 10;
            // The control's own tag is kTagNoAction and the element's tag travels as a separate
            // argument. The selector also gets the address of currentPage, the variable
            // buildModulePage reads to choose its page.
            auto* selector = new ModuleSelector(host, centred(e.x, e.y, w, h), this, kTagNoAction, bitmap,
                                                e.name.c_str(), 0, e.tag, &currentPage);
            selector->setDefaultValue(0.0f);
            selector->setCaptionColor(skin.findColor("ButtonFontColor"));
            selector->setFont(kNormalFontSmall);
            selector->setValue(e.defaultValue);
            // A positive default marks the selector that starts out selected. The value is set
            // first, then select() is called.
            if (e.defaultValue > 0.0f) selector->select();
            return selector;
        }
        case kGuiFileMenu: {
            if (onModulePage) return nullptr;
            CBitmap* bitmap = e.type.empty() ? nullptr : skin.findBitmap(e.type);
            auto* menu = new LabelledMenu(host, centredOn(e, bitmap), this, e.tag, e.name.c_str(),
                                          skin.findColor("LabelColor"), bitmap, 0);
            menu->setLearning(false);
            applyMenuColours(menu);
            // These must come first and unchanged in order, because fileMenuChanged compares the
            // picked index with fixed numbers such as kLoadProgram = 0.
            addEntries(menu, e.entries);
            // The editor's own entries follow the description's.
            menu->addSeparator();
            // The current count is the index the next entry will get, so it has to be read after
            // the separator and just before "Undo". fileMenuChanged takes this index as undo and
            // the one after it as redo, so nothing may come between the two.
            fileUndoEntry = menu->getNbEntries();
            menu->addEntry("Undo");
            menu->addEntry("Redo");
            menu->setCurrent(0);
            return menu;
        }
        case kGuiMidiLearnMenu:
        case kGuiSkinMenu:
        case kGuiProgramMenu: {
            if (onModulePage) return nullptr;
            CBitmap* bitmap = e.type.empty() ? nullptr : skin.findBitmap(e.type);
            const int32_t style = e.kind == kGuiProgramMenu ? (kCheckStyle | kNoTextStyle) : kCheckStyle;
            ParameterMenu* menu = e.kind == kGuiProgramMenu
                                      ? new ProgramMenu(host, centredOn(e, bitmap), this, e.tag, bitmap, style)
                                      : new ParameterMenu(host, centredOn(e, bitmap), this, e.tag, bitmap, nullptr, style);
            menu->setLearning(false);
            applyMenuColours(menu);
            if (e.kind == kGuiSkinMenu) {
                const SkinChoice choice = host->skins();
                // The menu shows display names, but the index stays that of choice.list, and
                // skinMenuChanged passes it to chooseSkin.
                for (const std::string& path : choice.list) menu->addEntry(skinDisplayName(path).c_str());
                // Zoom entries follow the skins. skinMenuChanged finds where they start from the
                // list size, so the size given here has to match the skins added above.
                addZoomEntries(menu, static_cast<int32_t>(choice.list.size()));
                menu->setCurrent(choice.index);
                menu->setNbItemsPerColumn(16);
            } else {
                addEntries(menu, e.entries);
                // Only a starting point: programStepChanged, for one, moves the program menu to
                // the host's current program.
                menu->setCurrent(0);
                if (e.kind == kGuiProgramMenu) menu->setNbItemsPerColumn(16);
            }
            return menu;
        }
        case kGuiAboutBox: {
            if (onModulePage) return nullptr;
            // Here x and y are the top left corner and not the centre, unlike the other kinds:
            // (10, 20) with size 100 x 30 covers 10 to 110 across and 20 to 50 down.
            const CRect clickable(e.x, e.y, e.x + e.width, e.y + e.height);
            CBitmap* picture = skin.findBitmap("About");
            const int32_t w = picture ? picture->getWidth() : 300;
            const int32_t h = picture ? picture->getHeight() : 200;
            // Centred in the editor at 100% (its frame pixels), whatever the zoom.
            const int32_t editorWidth = unzoomedWidth;
            const int32_t editorHeight = unzoomedHeight;
            // An 800 x 600 editor and a 300 x 200 picture give left = 250 and top = 200. A picture
            // larger than the editor gets negative values and sticks out on both sides.
            const int32_t left = (editorWidth - w) / 2;
            const int32_t top = (editorHeight - h) / 2;
            auto* about = new AboutBox(clickable, this, kTagNoAction, picture, CRect(left, top, left + w, top + h),
                                       CPoint(0, 0), CPoint(0, 15));
            about->setLines(e.entries);
            return about;
        }
        case kGuiPageTab: {
            if (onModulePage) return nullptr;
            static const std::string kSelectButton = "SelectButton";
            // A tab without a type shares the module selector's bitmap, and with no bitmap found
            // it takes the element's own size.
            CBitmap* bitmap = skin.findBitmap(keyOr(e, kSelectButton));
            const int32_t w = bitmap ? bitmap->getWidth() : e.width;
            const int32_t h = bitmap ? bitmap->getHeight() / 2 : e.height;
            auto* tab = new PageTab(centred(e.x, e.y, w, h), this, bitmap, e.name.c_str(), e.tag);
            tab->setFont(kNormalFontSmall);
            tab->setFontColor(skin.findColor("ButtonFontColor"));
            tab->setFrameColor(skin.findColor("MenuFrameColor"));
            tab->setValue(0.0f);
            return tab;
        }
        case kGuiPanel: {
            if (onModulePage) return nullptr;
            CBitmap* background = skin.findBitmap("Background");
            const CRect r = centred(e.x, e.y, e.width, e.height);
            // Nothing to hide without a background picture.
            if (!background || background->getWidth() <= r.left || background->getHeight() <= r.top ||
                r.left < 0 || r.top < 0)
                return nullptr;
            // One pixel, under the panel's top left corner, gives the colour of the whole cover,
            // so it blends in only where the background is plain. The test above keeps this read
            // inside the picture.
            const uint32_t argb = background->pixel(r.left, r.top);
            // The casts keep the low eight bits of each shift and the alpha is replaced by 255:
            // 0x80336699 becomes 51, 102, 153 and fully opaque.
            auto* panel = new PanelCover(r, CColor{static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8),
                                                   static_cast<uint8_t>(argb), 255});
            panel->setTag(kTagNoAction);
            return panel;
        }
        case kGuiProgramName: {
            if (onModulePage) return nullptr;
            CBitmap* bitmap = e.type.empty() ? nullptr : skin.findBitmap(e.type);
            auto* edit = new ProgramNameField(host, centredOn(e, bitmap), this, e.tag, programName().c_str(), bitmap);
            edit->setFont(kNormalFontSmall);
            edit->setFontColor(skin.findColor("ProgNameFontColor"));
            edit->setBackColor(skin.findColor("ProgNameBgColor"));
            edit->setFrameColor(skin.findColor("ProgNameFrameColor"));
            return edit;
        }
        default:
            return nullptr;
    }
}

// Files the control in its page's list and then puts it into the frame. Both steps are needed:
// buildModulePage clears the old page through that list, so a control added to the frame alone
// would be missed. The frame must exist, which both page builders check first.
void Editor::registerControl(CControl* control, const GuiElement& e, bool onModulePage) {
    // The first element with a tag keeps it. A tab's tag is the page it shows,
    // not a parameter: it answers to no tag.
    const int32_t tag = e.kind == kGuiPageTab ? static_cast<int32_t>(kTagNoAction) : e.tag;
    (onModulePage ? modulePage : mainPage).add(tag, e.kind, control);
    frame->addView(control);
}

// Removes nothing beforehand, unlike buildModulePage, so controls of an earlier main page have to
// be gone before the call.
void Editor::buildMainPage() {
    if (!frame) return;
    GuiDescription* desc = host->guiPage(mainPageNumber);
    // A null or empty page sends the editor back to the main page, and the changed number stays in
    // mainPageNumber for later calls. An empty main page is accepted and simply yields no
    // controls.
    if (mainPageNumber != kGuiMainPage && (!desc || desc->empty())) {
        mainPageNumber = kGuiMainPage;  // a page this plug-in does not have
        desc = host->guiPage(kGuiMainPage);
    }
    if (!desc) return;
    const GuiDescription elements = *desc;  // the engine may rebuild its list meanwhile
    for (const GuiElement& e : elements) {
        if (CControl* control = buildElement(e, false)) registerControl(control, e, false);
    }
    // Has to follow the loop, since building the file menu is what sets fileUndoEntry.
    refreshUndoEntries();
}

void Editor::buildModulePage() {
    if (!frame) return;
    // The old controls go before the new description is asked for, so a page without one leaves
    // the area empty and not showing the previous module.
    removeControls(modulePage);

    GuiDescription* desc = host->guiPage(currentPage);
    if (desc) {
        // Copied for the same reason as in buildMainPage: building the elements calls into the
        // host.
        const GuiDescription elements = *desc;
        for (const GuiElement& e : elements) {
            // Kinds outside this list are skipped, even if buildElement could make them. A new
            // kind for module pages needs a case here as well as support for onModulePage there.
            switch (e.kind) {
                case kGuiKnob:
                case kGuiVerticalSlider:
                case kGuiHorizontalSlider:
                case kGuiParameterMenu:
                case kGuiTextLabel:
                case kGuiTextEdit:
                case kGuiOnOffButton:
                case kGuiModuleMenu:
                    if (CControl* control = buildElement(e, true)) registerControl(control, e, true);
                    break;
                default:
                    break;
            }
        }
    }
    // Reached with or without a description, so the area is redrawn even when controls were only
    // removed.
    frame->setDirty(true);
}
