#pragma once
// The player's window (X11): the plug-in's editor at its own size, and under
// it a strip of our own toolkit: a slim bar with the audio and MIDI menus,
// the program menu and the CPU load; the octave, velocity and sustain; a
// status line for messages; and the pitch and mod wheels, the
// computer-keyboard piano, which plays while the strip has the keyboard (it
// takes it at start and on a click), and the level meter. Control+Q quits.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/vstgui.h"
#include "tools/play/Devices.h"

class EditorHostWindow;
class Player;
class PianoView;
class LevelMeter;
class Label;
class CaptionMenu;
class WheelView;

class PlayerWindow : public CControlListener {
public:
    static constexpr int kBarHeight = 24;
    static constexpr int kStatusHeight = 18;
    static constexpr int kPianoHeight = 84;
    static constexpr int kMinWidth = 460;
    static constexpr int kStripHeight = kBarHeight + 20 + kStatusHeight + kPianoHeight;

    explicit PlayerWindow(Player& player);
    ~PlayerWindow() override;

    bool open(std::string& error);
    /// One round of window events, editor idle and display updates; false
    /// once the user closed the window.
    bool step();
    void close();
    bool screenshot(const std::string& path);

    void valueChanged(CDrawContext* context, CControl* control) override;

    /// The X11 key code for the player's keys (tests, the event handler).
    static int32_t keyFromKeysym(unsigned long keysym);

private:
    void handleEvent(void* event);
    /// The strip's views for the window's width (again after a resize).
    void buildStrip();
    /// Follows the editor's size when it changed (another skin): the editor's
    /// place, the strip and the window.
    void followEditor();
    void rebuildAudioMenu(bool rescan);
    void rebuildMidiMenu(bool rescan);
    void rebuildProgramMenu();
    void refresh();
    void keysChanged();

    Player& player_;
    std::unique_ptr<EditorHostWindow> window_;
    void* display_ = nullptr;
    unsigned long top_ = 0, editorHost_ = 0, stripHost_ = 0, stripWindow_ = 0;
    int width_ = 0, editorWidth_ = 0, editorHeight_ = 0;
    bool editorOpen_ = false;
    bool focusGiven_ = false;
    bool hasKeys_ = false;
    bool quit_ = false;

    CFrame* frame_ = nullptr;
    CaptionMenu* audioMenu_ = nullptr;
    CaptionMenu* midiMenu_ = nullptr;
    CaptionMenu* programMenu_ = nullptr;
    Label* cpu_ = nullptr;
    LevelMeter* meter_ = nullptr;
    Label* status_ = nullptr;
    Label* octave_ = nullptr;
    Label* velocity_ = nullptr;
    Label* sustain_ = nullptr;
    PianoView* piano_ = nullptr;
    WheelView* pitchWheel_ = nullptr;
    WheelView* modWheel_ = nullptr;

    std::vector<AudioDeviceInfo> audioDevices_;
    std::vector<MidiPortInfo> midiPorts_;
    std::vector<std::function<void()>> audioActions_, midiActions_;
    int shownProgram_ = -1;
    std::string shownProgramName_;
    int64_t lastRefresh_ = 0;
    int64_t lastProgramCheck_ = 0;
};
