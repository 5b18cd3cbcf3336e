// The VST 2 layer: record validation, dispatcher plumbing, editor forwarding
// and the calls towards the host.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "support/FakeHost.h"
#include "vst/AEffGUIEditor.h"
#include "vst/AudioEffectX.h"

namespace {

// Stands in for a real plug-in and records what gets through to the object. It is built with 4
// programs and 3 parameters, so the valid parameter indices are 0 to 2, which the range checks
// below rely on.
class ProbeEffect : public AudioEffectX {
public:
    explicit ProbeEffect(bool* destroyed = nullptr, audioMasterCallback master = FakeHost::callback())
        : AudioEffectX(master, 4, 3), destroyed_(destroyed) {}
    // The flag lives outside the object because effClose deletes the effect, after which none of
    // its members may be read.
    ~ProbeEffect() override {
        if (destroyed_) *destroyed_ = true;
    }
    // Stores the call without forwarding it to the base. Index -1 in last means that no call has
    // arrived yet.
    void setParameter(VstInt32 index, float value) override { last = {index, value}; }
    // Touches only the last frame of the first output, so it needs at least one frame; with frames
    // at 0 it would write to index -1.
    void processReplacing(float**, float** outputs, VstInt32 frames) override {
        ++renders;
        outputs[0][frames - 1] = 1.0f;
    }
    // Writes 200 bytes and no terminator, so both the cut and the closing zero have to come from
    // the layer. The 64-byte buffer in the text test would overflow if it were handed straight to
    // this method.
    bool getEffectName(char* name) override {
        std::memset(name, 'N', 200);  // far past any limit
        return true;
    }
    void close() override { ++closes; }
    std::pair<VstInt32, float> last{-1, 0.0f};
    int renders = 0;
    int closes = 0;

private:
    bool* destroyed_;
};

class ProbeEditor : public AEffGUIEditor {
public:
    // ERect is ordered top, left, bottom, right, so this is 400 wide and 300 high.
    explicit ProbeEditor(AudioEffect* effect) : AEffGUIEditor(effect) { rect = ERect{0, 0, 300, 400}; }
    // Counts the attempt first, then leaves the result to the base, whose answer becomes the
    // dispatcher's.
    bool open(void* ptr) override {
        ++opens;
        return AEffGUIEditor::open(ptr);
    }
    void close() override {
        ++closes;
        AEffGUIEditor::close();
    }
    void update() override { ++updates; }
    // Gives one handled and one unhandled answer, so a test can tell a forwarded 1 from a -1 that
    // the dispatcher turns into 0.
    int32_t onKeyDown(VstKeyCode& key) override {
        lastKey = key;
        return key.character == 'c' ? 1 : -1;
    }
    int opens = 0, closes = 0, updates = 0;
    VstKeyCode lastKey{0, 0, 0};
};

TEST(VstLayer, StaleOrForeignRecordsAreAnsweredWithZero) {
    FakeHost host;
    ProbeEffect effect;
    AEffect* e = effect.getAeffect();
    AEffect copy = *e;  // the same object pointer in a record that is not its own
    EXPECT_EQ(copy.dispatcher(&copy, effGetVstVersion, 0, 0, nullptr, 0), 0);
    EXPECT_EQ(e->dispatcher(nullptr, effGetVstVersion, 0, 0, nullptr, 0), 0);
    EXPECT_EQ(e->dispatcher(e, effGetVstVersion, 0, 0, nullptr, 0), 2400);
    EXPECT_EQ(e->dispatcher(e, 12345, 0, 0, nullptr, 0), 0) << "unknown opcodes answer 0";
    EXPECT_EQ(e->getParameter(nullptr, 0), 0.0f);
    // With 3 parameters, index 3 is the first invalid one and index 2 the last valid one, so the
    // two calls test both sides of the limit.
    e->setParameter(e, 3, 0.5f);  // out of range: never reaches the object
    EXPECT_EQ(effect.last.first, -1);
    e->setParameter(e, 2, 0.5f);
    EXPECT_EQ(effect.last.first, 2);
}

TEST(VstLayer, ProcessEntriesRejectMissingBuffersAndEmptyBlocks) {
    FakeHost host;
    ProbeEffect effect;
    AEffect* e = effect.getAeffect();
    float left[8] = {}, right[8] = {};
    float* outs[2] = {left, right};
    // A valid array with a null second channel; each channel pointer has to be checked, not just
    // the array.
    float* broken[2] = {left, nullptr};
    e->processReplacing(e, nullptr, nullptr, 8);
    e->processReplacing(e, nullptr, broken, 8);
    e->processReplacing(e, nullptr, outs, 0);
    EXPECT_EQ(effect.renders, 0);
    e->processReplacing(e, nullptr, outs, 8);
    EXPECT_EQ(effect.renders, 1);
    // Filled with ones so that silence written by the call can be told from untouched memory.
    double dl[4] = {1, 1, 1, 1}, dr[4] = {1, 1, 1, 1};
    double* douts[2] = {dl, dr};
    e->processDoubleReplacing(e, nullptr, douts, 4);
    EXPECT_EQ(dl[3], 0.0) << "the double path writes silence";
}

TEST(VstLayer, EffCloseClosesAnOpenEditorThenDeletesTheObject) {
    FakeHost host;
    bool destroyed = false;
    // Allocated with new because effClose deletes it; an effect on the stack must not be sent that
    // opcode.
    ProbeEffect* effect = new ProbeEffect(&destroyed);
    ProbeEditor* editor = new ProbeEditor(effect);
    AEffect* e = effect->getAeffect();
    EXPECT_TRUE(e->flags & effFlagsHasEditor) << "registration sets the has-editor flag";
    int parent = 0;
    EXPECT_EQ(e->dispatcher(e, effEditOpen, 0, 0, &parent, 0), 1);
    // Has to be read before effClose; afterwards neither the effect nor its record may be used.
    EXPECT_EQ(editor->opens, 1);
    EXPECT_EQ(e->dispatcher(e, effClose, 0, 0, nullptr, 0), 1);
    EXPECT_TRUE(destroyed);
}

// postUpdate is called from any thread (the audio thread reports parameter
// changes through it) while the user-interface thread idles: a request made
// after an idle took the previous one is never lost, and none is run twice.
TEST(VstLayer, UpdatesPostedFromAnotherThreadRunOnTheNextIdle) {
    FakeHost host;
    ProbeEffect effect;
    ProbeEditor* editor = new ProbeEditor(&effect);
    std::atomic<bool> posting{true};
    std::thread poster([&] {
        for (int i = 0; i < 20000; ++i) editor->postUpdate();
        posting = false;
    });
    while (posting) editor->idle();
    // Joining first guarantees that no post is still to come, so the next idle has the final word
    // on pending requests.
    poster.join();
    editor->idle();  // takes a request the loop left
    // Several posts may merge into one update, so this count depends on timing and only its lower
    // bound can be checked.
    const int seen = editor->updates;
    EXPECT_GE(seen, 1) << "the last request survives every idle that raced with it";
    editor->postUpdate();
    editor->idle();
    editor->idle();
    EXPECT_EQ(editor->updates, seen + 1) << "one request after the others: exactly one more update";
}

TEST(VstLayer, EditorOpcodesAreForwarded) {
    FakeHost host;
    ProbeEffect effect;
    AEffect* e = effect.getAeffect();
    ERect* r = nullptr;
    EXPECT_EQ(e->dispatcher(e, effEditGetRect, 0, 0, &r, 0), 0) << "no editor yet";
    ProbeEditor* editor = new ProbeEditor(&effect);
    ASSERT_EQ(e->dispatcher(e, effEditGetRect, 0, 0, &r, 0), 1);
    EXPECT_EQ(r->right - r->left, 400);
    EXPECT_EQ(r->bottom - r->top, 300);

    // Only the address matters: it serves as a non-null parent window pointer.
    int parent = 0;
    e->dispatcher(e, effEditOpen, 0, 0, &parent, 0);
    e->dispatcher(e, effEditOpen, 0, 0, &parent, 0);  // opened again without a close
    EXPECT_EQ(editor->opens, 2);
    EXPECT_EQ(editor->closes, 1) << "the old window is closed first";

    editor->postUpdate();
    e->dispatcher(e, effEditIdle, 0, 0, nullptr, 0);
    e->dispatcher(e, effEditIdle, 0, 0, nullptr, 0);
    EXPECT_EQ(editor->updates, 1) << "idle runs one update per postUpdate";

    // The character travels in index, the virtual key in value and the modifier bits in opt as a
    // float, so 8.0f arrives as MODIFIER_CONTROL.
    EXPECT_EQ(e->dispatcher(e, effEditKeyDown, 'c', 0, nullptr, 8.0f), 1);
    EXPECT_EQ(editor->lastKey.character, 'c');
    EXPECT_EQ(editor->lastKey.modifier, MODIFIER_CONTROL);
    EXPECT_EQ(e->dispatcher(e, effEditKeyDown, 0, VKEY_LEFT, nullptr, 1.0f), 0) << "-1 from the editor is 0";
    EXPECT_EQ(editor->lastKey.virt, VKEY_LEFT);
    EXPECT_EQ(editor->lastKey.modifier, MODIFIER_SHIFT);

    e->dispatcher(e, effEditClose, 0, 0, nullptr, 0);
    // The second close finds nothing open. The total of 2 is one close from the reopening and one
    // from the first effEditClose.
    e->dispatcher(e, effEditClose, 0, 0, nullptr, 0);
    EXPECT_EQ(editor->closes, 2);
    // The open editor answered 1 to this same key, so 0 shows that the key was not forwarded.
    EXPECT_EQ(e->dispatcher(e, effEditKeyDown, 'c', 0, nullptr, 8.0f), 0) << "no keys while closed";
}

TEST(VstLayer, HostCallsCarryTheirArguments) {
    FakeHost host;
    ProbeEffect effect;
    // One call must do two things: set the parameter on the object and report it to the host.
    // 0.625 is exact in binary, so comparing with == is sound.
    effect.setParameterAutomated(2, 0.625f);
    EXPECT_EQ(effect.last, std::make_pair(2, 0.625f));
    ASSERT_EQ(host.automations().size(), 1u);
    EXPECT_EQ(host.automations()[0], std::make_pair(2, 0.625f));
    EXPECT_EQ(host.calls.back().effect, effect.getAeffect());

    const VstTimeInfo* t = effect.getTimeInfo(kVstTempoValid | kVstPpqPosValid);
    // The host returns the address as an integer result; comparing pointers shows that it comes
    // back unchanged and not as a copy.
    EXPECT_EQ(t, &host.time);
    EXPECT_EQ(host.calls.back().opcode, audioMasterGetTime);
    EXPECT_EQ(host.calls.back().value, kVstTempoValid | kVstPpqPosValid);
    EXPECT_TRUE(effect.wantEvents());
    host.needIdleAnswer = true;
    EXPECT_TRUE(effect.needIdle());
    EXPECT_TRUE(effect.updateDisplay());
    EXPECT_EQ(effect.getMasterVersion(), 2400);

    ProbeEffect orphan(nullptr, nullptr);  // no host at all: every call answers 0
    EXPECT_EQ(orphan.getTimeInfo(kVstTempoValid), nullptr);
    EXPECT_FALSE(orphan.needIdle());
    // Without a host there is nobody to notify, but the parameter must still change.
    orphan.setParameterAutomated(1, 0.5f);
    EXPECT_EQ(orphan.last.first, 1);
}

TEST(VstLayer, TextAnswersNeverOverrunTheNominalLengths) {
    FakeHost host;
    ProbeEffect effect;
    AEffect* e = effect.getAeffect();
    char buffer[64];
    // The fill pattern reveals any write past the permitted length.
    std::memset(buffer, 0x55, sizeof buffer);
    EXPECT_EQ(e->dispatcher(e, effGetEffectName, 0, 0, buffer, 0), 1);
    // 31 characters and the terminator fill indices 0 to 31, so index 32 is the first byte that
    // must keep its pattern.
    EXPECT_EQ(std::strlen(buffer), 31u);
    EXPECT_EQ(static_cast<unsigned char>(buffer[32]), 0x55) << "32 bytes at most";
    EXPECT_EQ(e->dispatcher(e, effGetEffectName, 0, 0, nullptr, 0), 0);
    EXPECT_EQ(e->dispatcher(e, effCanBeAutomated, 2, 0, nullptr, 0), 1);
    EXPECT_EQ(e->dispatcher(e, effCanBeAutomated, 3, 0, nullptr, 0), 0);
    EXPECT_EQ(e->dispatcher(e, effGetPlugCategory, 0, 0, nullptr, 0), kPlugCategUnknown);
}

}  // namespace
