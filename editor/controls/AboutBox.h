#pragma once
// The about box: a clickable area that shows the about picture with text
// lines printed over it; a click on the picture hides it again.
#include <cstdint>
#include <string>
#include <vector>

#include "gui/vstgui.h"

class AboutBox : public CSplashScreen {
public:
    /// `textOrigin`: where the first line's rectangle starts, relative to the
    /// picture's top left; its v is also the step from line to line.
    AboutBox(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* picture, const CRect& toDisplay,
             const CPoint& offset, const CPoint& textOrigin);

    void draw(CDrawContext* context) override;
    void addLine(const std::string& line) { lines_.push_back(line); }
    void setLines(std::vector<std::string> lines) { lines_ = std::move(lines); }
    const std::vector<std::string>& getLines() const { return lines_; }
    const CPoint& getTextOrigin() const { return textOrigin_; }

    static constexpr const char* kCreditLine = "VST Plug-In Technology by Steinberg";

protected:
    CPoint textOrigin_;
    std::vector<std::string> lines_;
};
