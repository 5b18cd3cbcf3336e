#pragma once
// The LV2 user interface: the product's editor in the host's window, talking
// to the plug-in only through its ports (Lv2Protocol.h). It keeps an
// instrument core of its own, a mirror of the plug-in's: the editor reads
// values, names and pages from it, and what the user changes goes out:
//   a parameter value: written to its control port (the host records it and
//     hands it to the plug-in, which takes it inside the next block);
//   anything that changes the programs (a rename, a paste, a file opened):
//     the mirror's whole bank, in pieces, which the plug-in takes as its own;
//   a program chosen, MIDI learn: a command the plug-in carries out.
// The plug-in's changes come back as its bank text (asked for at the start
// and whenever the plug-in says it changed) and as port values.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <lv2/atom/forge.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include "lv2/Lv2Protocol.h"
#include "plugin/EmbeddedEditor.h"
#include "plugin/InstrumentCore.h"

class Lv2UiBase : public InstrumentCore, private InstrumentHost {
public:
    Lv2UiBase(int32_t programCount, int32_t parameterCount, int32_t version);
    ~Lv2UiBase() override;

    /// Takes the host's features (urid:map and ui:parent required; ui:resize
    /// and ui:touch when offered), opens the editor in the parent and asks
    /// the plug-in for its bank. False when the editor cannot be shown.
    bool instantiate(LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                     const LV2_Feature* const* features);
    void portEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer);
    /// The host's idle call: the editor's idle work and the pieces due.
    int idle();
    /// Options the host sets (opts:interface): ui:scaleFactor, its scale for
    /// the window. LV2_OPTIONS_SUCCESS, or ERR_BAD_KEY for any other.
    uint32_t setOptions(const LV2_Options_Option* options);
    uint32_t getOptions(LV2_Options_Option* options);
    static const void* extensionData(const char* uri);

    // --- What the editor does that goes to the plug-in ----------------------------------
    void selectProgram(int32_t program) override;
    void command(EditorCommand command, int32_t argument = 0) override;
    /// MIDI-learn files are also read and written by the plug-in, whose
    /// bindings route the controllers (and take what it learned).
    void openFile(EditorFile kind, const std::string& path) override;
    FileResult saveFile(EditorFile kind, const std::string& path) override;

    /// The bank text is being sent (tests).
    bool sendingBank() const { return bankSent_ < bank_.size(); }

protected:
    void setEditorWindow(std::unique_ptr<EmbeddedEditor> window) { editor_ = std::move(window); }
    /// Closes the editor and lets it go; the product's destructor calls it
    /// while the engine the editor reads is still there.
    void dropEditor();

private:
    // --- InstrumentHost ------------------------------------------------------------------
    void parameterAutomated(int32_t index, float value) override;
    void parameterGestureBegins(int32_t index) override;
    void parameterGestureEnds(int32_t index) override;
    void displayChanged() override;
    bool hostTempo(double&) override { return false; }
    bool instrumentResumed() override { return false; }
    void editorValueChanged(int32_t tag, float value) override;
    bool resizeEditor(int32_t width, int32_t height) override;
    int32_t instrumentVersion() override { return version_; }

    void readMessage(const LV2_Atom_Object* object);
    /// Takes the plug-in's bank into the mirror (but the values newer than
    /// it; and nothing while the mirror's own bank is on its way) and writes the ports whose host value differs from what the
    /// mirror now holds.
    void applyPluginState(const char* text, uint32_t size, int32_t program);
    /// Takes the plug-in's MIDI-learn bindings (and its armed parameter, or -1).
    void applyPluginLearn(const char* text, uint32_t size, int32_t armed);
    void writePort(int32_t index, float normalized);
    void sendMessage(const LV2_Atom* atom);
    void sendStateRequest();
    void sendCommand(int32_t command, int32_t argument, const char* path = nullptr);
    void sendBankPieces(int count);

    int32_t version_;
    LV2UI_Write_Function write_ = nullptr;
    LV2UI_Controller controller_ = nullptr;
    const LV2UI_Resize* hostResize_ = nullptr;
    const LV2UI_Touch* touch_ = nullptr;
    LV2_URID scaleFactor_ = 0;
    float scale_ = 0.0f;  ///< the host's scale, 0 while it gives none
    lv2protocol::Urids urids_{};
    LV2_Atom_Forge forge_{};
    std::vector<uint8_t> message_;
    std::unique_ptr<EmbeddedEditor> editor_;
    bool open_ = false;

    lv2protocol::TextAssembly incoming_;
    lv2protocol::TextAssembly incomingLearn_;
    std::vector<float> hostValue_;  ///< per parameter: the port's value as the host last told it (real)
    std::vector<char> hostValueKnown_;
    /// Per parameter: a value the UI learned or wrote after it last asked
    /// for the plug-in's state, so newer than the state that answers.
    std::vector<char> newerThanState_;
    /// A state of the plug-in was taken: the port values the host tells
    /// before it (as the user interface opens) are not newer than the state.
    bool haveState_ = false;
    bool applying_ = false;   ///< the plug-in's own change is being taken: nothing goes back
    bool selecting_ = false;  ///< a program chosen: a command goes out, not the bank
    bool bankDirty_ = false;
    std::string bank_;
    size_t bankSent_ = 0;
    int32_t bankProgram_ = 0;
    /// The bank went out: until the plug-in says it changed (it took it), or
    /// for kAwaitIdles idle calls, no other bank goes out and no state of the
    /// plug-in (older than the bank) is taken.
    bool awaitingTake_ = false;
    int awaitIdles_ = 0;
    static constexpr int kAwaitIdles = 100;
};

/// The descriptor of a library holding one LV2 user interface.
struct Lv2UiProduct {
    const char* uri;
    Lv2UiBase* (*create)();
};

namespace lv2uientry {
const LV2UI_Descriptor* descriptor(const Lv2UiProduct& product);
}  // namespace lv2uientry
