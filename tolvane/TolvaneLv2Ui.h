#pragma once
// The product's LV2 user interface (Linux): the editor of the other formats
// over the LV2 user interface's mirror of the instrument (Lv2UiBase).
#include "lv2/Lv2UiBase.h"
#include "tolvane/TolvaneEngine.h"

class TolvaneLv2Ui : public Lv2UiBase {
public:
    TolvaneLv2Ui();
    ~TolvaneLv2Ui() override;

    static const Lv2UiProduct& product();

private:
    /// Read for the editor's pages and records; it never renders.
    TolvaneEngine engineObject;
};
