#include "tolvane/TolvaneLv2Ui.h"

#include <memory>

#include "editor/Editor.h"
#include "gui/CFrame.h"
#include "tolvane/TolvaneIdentity.h"
#include "tolvane/TolvaneLv2.h"

namespace {

/// The product's editor, the one the VST 2 library shows.
class Lv2EditorWindow : public Lv2UiBase::EditorWindow {
public:
    explicit Lv2EditorWindow(EditorHost* instrument) : editor(nullptr, instrument) {}
    bool open(void* parent) override { return editor.open(parent) && editor.isOpen(); }
    void close() override { editor.close(); }
    void idle() override { editor.idle(); }
    void size(uint32_t& width, uint32_t& height) override {
        const ERect& r = editor.getEditorRect();
        width = static_cast<uint32_t>(r.right - r.left);
        height = static_cast<uint32_t>(r.bottom - r.top);
    }
    void* window() override {
        CFrame* frame = editor.getFrame();
        return frame && frame->getBackend() ? frame->getBackend()->nativeWindow() : nullptr;
    }
    void value(int32_t tag, float v) override { editor.setParameter(tag, v); }
    void scale(double factor) override { editor.setHostScale(factor); }

private:
    Editor editor;
};

Lv2UiBase* makeUi() { return new TolvaneLv2Ui(); }

const Lv2UiProduct kProduct = {TolvaneLv2::kUiUri, makeUi};

}  // namespace

TolvaneLv2Ui::TolvaneLv2Ui() : Lv2UiBase(tolvane::kNumPrograms, tolvane::kNumParams, tolvane::kVersion) {
    tolvane::claimIdentity(engineObject);
    attachEngine(engineObject);
    setEditorWindow(std::make_unique<Lv2EditorWindow>(this));
    initialise();
}

TolvaneLv2Ui::~TolvaneLv2Ui() {
    // The editor goes first (it reads the instrument as it closes), then the
    // engine, before the base's destructor runs.
    dropEditor();
    engine = nullptr;
}

const Lv2UiProduct& TolvaneLv2Ui::product() { return kProduct; }
