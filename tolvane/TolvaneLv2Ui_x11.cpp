#include "tolvane/TolvaneLv2Ui.h"

#include <memory>

#include "tolvane/TolvaneEditorWindow.h"
#include "tolvane/TolvaneIdentity.h"
#include "tolvane/TolvaneLv2.h"

namespace {

Lv2UiBase* makeUi() { return new TolvaneLv2Ui(); }

const Lv2UiProduct kProduct = {TolvaneLv2::kUiUri, makeUi};

}  // namespace

TolvaneLv2Ui::TolvaneLv2Ui() : Lv2UiBase(tolvane::kNumPrograms, tolvane::kNumParams, tolvane::kVersion) {
    tolvane::claimIdentity(engineObject);
    attachEngine(engineObject);
    setEditorWindow(std::make_unique<TolvaneEditorWindow>(this));
    initialise();
}

TolvaneLv2Ui::~TolvaneLv2Ui() {
    // The editor goes first (it reads the instrument as it closes), then the
    // engine, before the base's destructor runs.
    dropEditor();
    engine = nullptr;
}

const Lv2UiProduct& TolvaneLv2Ui::product() { return kProduct; }
