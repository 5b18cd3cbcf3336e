#pragma once
// Radio-style buttons that select the editor's module page, and the popup
// menu of a selector that copies, pastes and undoes its module.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "gui/vstgui.h"

class EditorHost;
class ModuleSelector;

/// The popup of a module selector; carries the selector's module for the
/// editor's menu action.
class ModulePopupMenu : public COptionMenu {
public:
    ModulePopupMenu(EditorHost* host, int32_t group, int32_t page, const CRect& size,
                    CControlListener* listener, int32_t tag, CBitmap* background, CBitmap* bgWhenClick,
                    int32_t style);
    EditorHost* getHost() const { return host_; }
    int32_t getGroup() const { return group_; }
    int32_t getPage() const { return page_; }

protected:
    EditorHost* host_;
    int32_t group_;
    int32_t page_;
};

/// Every live selector with its group, in construction order. Selectors
/// register themselves at construction and leave at destruction; all access
/// is from the user-interface thread.
class ModuleSelectorRegistry {
public:
    static ModuleSelectorRegistry& instance();
    void add(int32_t group, ModuleSelector* selector);
    void remove(ModuleSelector* selector);
    /// The selectors of `group`, in registration order.
    std::vector<ModuleSelector*> members(int32_t group) const;
    size_t size() const { return entries_.size(); }

private:
    std::vector<std::pair<int32_t, ModuleSelector*>> entries_;
};

class ModuleSelector : public COnOffButton {
public:
    ModuleSelector(EditorHost* host, const CRect& size, CControlListener* listener, int32_t tag,
                   CBitmap* background, const char* caption, int32_t group, int32_t page, int32_t* currentPage);
    ~ModuleSelector() override;

    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where, int32_t buttons = -1) override;

    /// A press with the given buttons: right opens the module popup, left
    /// selects (unless already selected) and tells the listener.
    virtual void handleClick(CDrawContext* context, int32_t buttons);
    virtual void setCaptionColor(const CColor& c);
    virtual void setFont(CFont font);
    virtual void setAlert(bool state);
    virtual void setCaption(const char* caption);
    /// The first selector of `group` that is selected, or none.
    virtual ModuleSelector* findSelected(int32_t group) const;
    /// The linked current page equals this selector's page.
    virtual bool isSelected() const;
    virtual void openModulePopup(CDrawContext* context);
    virtual void setMuted(bool state);

    /// Selects without a click: the other selectors of the group are cleared,
    /// value = 1, current page = page. The listener is not told.
    void select();

    int32_t getGroup() const { return group_; }
    int32_t getPage() const { return page_; }
    bool isMuted() const { return muted_; }
    bool isAlert() const { return alert_; }
    const std::string& getCaption() const { return caption_; }
    bool hasCaptionColor() const { return hasCaptionColor_; }
    CColor getCaptionColor() const { return captionColor_; }
    CColor getMutedColor() const { return mutedColor_; }
    CFont getFont() const { return font_; }
    /// The colour the caption is drawn in now.
    CColor currentCaptionColor() const;

protected:
    void clearOthers();
    std::vector<ModuleSelector*> groupMembers() const;

    EditorHost* host_;
    int32_t group_;
    std::string caption_;
    CColor captionColor_ = kBlackCColor;
    bool hasCaptionColor_ = false;
    CColor mutedColor_ = CColor{255, 0, 0, 255};
    CFont font_ = kNormalFontSmall;
    bool alert_ = false;
    int32_t* currentPage_;
    int32_t page_;
    bool muted_ = false;
};
