/*
 * Runs the player's X11 window, with the plug-in's editor in one child window and the strip in
 * another below it. open() creates the windows and calls buildStrip(), which runs again when the
 * editor's size changes and replaces all the strip's views. The caller then repeats step(), which
 * pumps events into handleEvent(), gives the editor and the plug-in idle time, polls the devices
 * and refreshes the strip. Menu picks arrive in valueChanged(), which sets the program or runs the
 * action stored at the picked index.
 */
#include "tools/play/PlayerWindow.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "plugin/Settings.h"
#include "tools/host/editor_command.h"
#include "tools/play/Player.h"
#include "tools/play/StripViews.h"

using namespace strip;

namespace {
enum Tag { kAudioTag = 1, kMidiTag, kProgramTag };
}  // namespace

// --- The window -----------------------------------------------------------------

PlayerWindow::PlayerWindow(Player& player) : player_(player) {}

PlayerWindow::~PlayerWindow() { close(); }

int32_t PlayerWindow::keyFromKeysym(unsigned long sym) {
    switch (sym) {
        case XK_Left: case XK_KP_Left: return ComputerKeyboard::kKeyLeft;
        case XK_Right: case XK_KP_Right: return ComputerKeyboard::kKeyRight;
        case XK_Up: case XK_KP_Up: return ComputerKeyboard::kKeyUp;
        case XK_Down: case XK_KP_Down: return ComputerKeyboard::kKeyDown;
        case XK_space: return ComputerKeyboard::kKeySpace;
        default: break;
    }
    // Letters fold to lower case, so a key gives the same code either way: 'Q' is 81 - 65 + 97 =
    // 113, 'q'.
    if (sym >= 'A' && sym <= 'Z') return int32_t(sym - 'A' + 'a');
    // Other printable ASCII characters stand for themselves; 0 means the key is not one of ours,
    // and handleEvent() ignores it.
    if (sym > 32 && sym < 127) return int32_t(sym);
    return 0;
}

bool PlayerWindow::open(std::string& error) {
    LoadedPlugin& plugin = player_.plugin();
    int32_t ew = 0, eh = 0;
    const bool hasEditor = (plugin.effect()->flags & effFlagsHasEditor) && editorSize(plugin, ew, eh);
    // With no editor the height is 0 and the strip begins at the top of the window.
    if (!hasEditor) ew = 0, eh = 0;
    editorWidth_ = ew;
    editorHeight_ = eh;
    width_ = std::max<int>(ew, kMinWidth);

    window_ = createEditorHostWindow();
    // This height takes the strip unzoomed; buildStrip() resizes the window once the zoom is
    // known.
    if (!window_ || !window_->create(width_, editorHeight_ + kStripHeight, "Tolvane Play")) {
        error = "cannot open a window (is a display available?)";
        window_.reset();
        return false;
    }
    Display* d = reinterpret_cast<Display*>(window_->displayHandle());
    display_ = d;
    top_ = Window(reinterpret_cast<uintptr_t>(window_->parentHandle()));
    const int screen = DefaultScreen(d);
    // Key repeats as presses alone, so a held key is one note.
    XkbSetDetectableAutoRepeat(d, True, nullptr);
    // XSelectInput replaces the mask this connection had on the window, so everything wanted from
    // top_ must be listed here.
    XSelectInput(d, top_, StructureNotifyMask | ExposureMask | KeyPressMask | KeyReleaseMask | FocusChangeMask);
    // Control+Q quits wherever the keyboard is in the window, the editor
    // too: a passive grab brings the key to us, with Caps and Num Lock on or off.
    const KeyCode q = XKeysymToKeycode(d, XK_q);
    // A grab matches modifiers exactly, so each lock state needs its own: none, Caps, Num, both. A
    // keycode of 0 must be skipped, because to XGrabKey it is AnyKey and would take every Control
    // combination.
    for (unsigned locks : {0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask)})
        if (q) XGrabKey(d, q, ControlMask | locks, top_, True, GrabModeAsync, GrabModeAsync);
    if (hasEditor) {
        // X refuses a window with a zero side, hence the minimum of 1.
        editorHost_ = XCreateSimpleWindow(d, top_, (width_ - ew) / 2, 0, unsigned(std::max(ew, 1)),
                                          unsigned(std::max(eh, 1)), 0, BlackPixel(d, screen), BlackPixel(d, screen));
        XMapWindow(d, editorHost_);
    }
    stripHost_ = XCreateSimpleWindow(d, top_, 0, editorHeight_, unsigned(width_), unsigned(kStripHeight), 0,
                                     BlackPixel(d, screen), BlackPixel(d, screen));
    XMapWindow(d, stripHost_);
    // Waits until the server has made the host windows, so they exist before the editor or the
    // strip uses them, even over another connection.
    XSync(d, False);
    window_->setEventHook([this](void* e) { handleEvent(e); });

    if (editorHost_) {
        plugin.dispatch(effEditOpen, 0, window_->displayHandle(), reinterpret_cast<void*>(uintptr_t(editorHost_)));
        editorOpen_ = true;
    }
    buildStrip();
    // An editor may know its size only once it is open.
    followEditor();
    return true;
}

void PlayerWindow::followEditor() {
    int32_t ew = 0, eh = 0;
    // Returns at once when no editor is open, its size is unknown or nothing changed, so step()
    // can call this regularly without rebuilding the strip each time.
    if (!editorOpen_ || !editorSize(player_.plugin(), ew, eh) || (ew == editorWidth_ && eh == editorHeight_)) return;
    editorWidth_ = ew;
    editorHeight_ = eh;
    // The editor's zoom may have changed with its size: the strip follows.
    buildStrip();
}

void PlayerWindow::buildStrip() {
    Display* d = static_cast<Display*>(display_);
    // Read before the old frame goes, and given to the new wheel below so that it still shows the
    // modulation in force. The pitch wheel's position is not carried over.
    const float modulation = modWheel_ ? modWheel_->value() : 0.0f;
    if (frame_) {
        // The window that heard the keys go down is about to be replaced, so their releases might
        // not reach us.
        player_.keyboard().releaseAll();
        frame_->forget();
        frame_ = nullptr;
    }
    // The strip is laid out in frame pixels, kMinWidth wide at the least, and
    // drawn at the editor's zoom: the user's pick the plug-in keeps per user,
    // else the nearest to the system's scale, as the editor takes it.
    frame_ = new CFrame(CRect(0, 0, kMinWidth, kStripHeight), reinterpret_cast<void*>(uintptr_t(stripHost_)), this);
    // The frame is created before its final size is known because the system's scale is asked of
    // it. The zoom comes in percent: 150 becomes 1.5.
    const double zoom = zoom::effective(PlayerSettings::editorZoomChoice(), frame_->systemScale()) / 100.0;
    // width_ is in window pixels, w in frame pixels. At zoom 1.5 the strip needs 460 * 1.5 = 690:
    // a 600 wide editor gives width_ 690 and w 460, a 900 wide one gives 900 and 600. The second
    // max catches rounding: at 1.14, 524.4 rounds to 524, and 524 / 1.14 truncates to 459.
    width_ = std::max<int>(editorWidth_, int(std::lround(kMinWidth * zoom)));
    const int w = std::max<int>(int(width_ / zoom), kMinWidth);
    const int stripHeight = kStripHeight;
    frame_->setSize(w, stripHeight);
    frame_->setZoom(zoom);
    // Asked only after setSize() and setZoom(), as the host window and the whole window are sized
    // from it.
    const int stripWindowHeight = int(frame_->windowHeight());
    if (editorHost_)
        XMoveResizeWindow(d, editorHost_, (width_ - editorWidth_) / 2, 0, unsigned(std::max(editorWidth_, 1)),
                          unsigned(std::max(editorHeight_, 1)));
    XMoveResizeWindow(d, stripHost_, 0, editorHeight_, unsigned(width_), unsigned(stripWindowHeight));
    window_->resize(width_, editorHeight_ + stripWindowHeight);
    Label* back = new Label(CRect(0, 0, w, stripHeight), "");
    frame_->addView(back);
    int x = 2;
    const int menuTop = 2, menuBottom = kBarHeight - 2;
    // The first two menus take shares of the width and the program menu what remains. At w = 460
    // they span 2 to 163, 166 to 267 and 270 to 400, which leaves 402 to 460 for the CPU load.
    audioMenu_ = new CaptionMenu(CRect(x, menuTop, x + w * 35 / 100, menuBottom), this, kAudioTag);
    x = audioMenu_->getViewSize().right + 3;
    midiMenu_ = new CaptionMenu(CRect(x, menuTop, x + w * 22 / 100, menuBottom), this, kMidiTag);
    x = midiMenu_->getViewSize().right + 3;
    programMenu_ = new CaptionMenu(CRect(x, menuTop, w - 60, menuBottom), this, kProgramTag);
    programMenu_->setNbItemsPerColumn(16);
    x = programMenu_->getViewSize().right + 2;
    cpu_ = new Label(CRect(x, 0, w, kBarHeight), "CPU -", kLeftText);
    for (CView* v : std::initializer_list<CView*>{audioMenu_, midiMenu_, programMenu_, cpu_}) frame_->addView(v);

    // The keys row: octave, velocity, sustain, panic.
    const int rowTop = kBarHeight, rowBottom = kBarHeight + 20;
    ComputerKeyboard& keys = player_.keyboard();
    octave_ = new Label(CRect(2, rowTop, 92, rowBottom), "");
    Label* octDown = new Label(CRect(92, rowTop + 2, 110, rowBottom - 2), "-", kCenterText);
    Label* octUp = new Label(CRect(112, rowTop + 2, 130, rowBottom - 2), "+", kCenterText);
    velocity_ = new Label(CRect(140, rowTop, 230, rowBottom), "");
    Label* velDown = new Label(CRect(230, rowTop + 2, 248, rowBottom - 2), "-", kCenterText);
    Label* velUp = new Label(CRect(250, rowTop + 2, 268, rowBottom - 2), "+", kCenterText);
    sustain_ = new Label(CRect(278, rowTop, 340, rowBottom), "Sustain");
    Label* panic = new Label(CRect(w - 82, rowTop + 2, w - 4, rowBottom - 2), "All notes off", kCenterText);
    // keys refers to the Player's own keyboard, so the captured reference stays valid after this
    // function returns; the Player has to outlive the window.
    octDown->setAction([this, &keys] { keys.shiftOctave(-1); keysChanged(); });
    octUp->setAction([this, &keys] { keys.shiftOctave(1); keysChanged(); });
    velDown->setAction([this, &keys] { keys.setVelocityStep(keys.velocityStep() - 1); keysChanged(); });
    velUp->setAction([this, &keys] { keys.setVelocityStep(keys.velocityStep() + 1); keysChanged(); });
    panic->setAction([this] { player_.allNotesOff(); keysChanged(); });
    for (CView* v : std::initializer_list<CView*>{octave_, octDown, octUp, velocity_, velDown, velUp, sustain_, panic})
        frame_->addView(v);

    status_ = new Label(CRect(0, rowBottom, w, rowBottom + kStatusHeight), "");
    frame_->addView(status_);
    // The piano row: the wheels, the keys, the meter.
    const int pianoTop = rowBottom + kStatusHeight;
    // The wheels and the meter have fixed widths and the piano takes the rest: 56 to 414 at w =
    // 460.
    pitchWheel_ = new WheelView(CRect(2, pianoTop, 26, stripHeight), WheelView::Kind::pitch, "Bend",
                                [&keys](float v) { keys.setPitchBend(ComputerKeyboard::pitchBendValue(v)); });
    modWheel_ = new WheelView(CRect(28, pianoTop, 52, stripHeight), WheelView::Kind::modulation, "Mod",
                              [&keys](float v) { keys.setModulation(ComputerKeyboard::modulationValue(v)); });
    modWheel_->setValue(modulation);
    piano_ = new PianoView(CRect(56, pianoTop, w - 46, stripHeight), keys);
    meter_ = new LevelMeter(CRect(w - 44, pianoTop, w - 2, stripHeight));
    for (CView* v : std::initializer_list<CView*>{pitchWheel_, modWheel_, piano_, meter_}) frame_->addView(v);

    if (void* native = frame_->getBackend() ? frame_->getBackend()->nativeWindow() : nullptr) {
        stripWindow_ = Window(reinterpret_cast<uintptr_t>(native));
        // Our connection hears the strip's keys too (key events may go to
        // several clients), with the detectable repeat set above.
        XSelectInput(d, stripWindow_, KeyPressMask | KeyReleaseMask | FocusChangeMask);
        XSync(d, False);
    }
    // The new strip takes the keyboard as the first did.
    focusGiven_ = false;
    // The new menus are empty, so all three are filled here. keysChanged() and refresh() follow
    // because they write into the views made above.
    rebuildAudioMenu(true);
    rebuildMidiMenu(true);
    rebuildProgramMenu();
    keysChanged();
    refresh();
}

void PlayerWindow::close() {
    // Makes a second call harmless: the destructor calls close() again after an explicit one.
    if (!window_) return;
    player_.keyboard().releaseAll();
    if (editorOpen_) {
        // The editor is closed while its host window still exists.
        player_.plugin().dispatch(effEditClose);
        editorOpen_ = false;
    }
    if (frame_) {
        // The frame goes before the window that contains it is destroyed.
        frame_->forget();
        frame_ = nullptr;
    }
    // Unhooked before the last pump, so events still waiting no longer reach handleEvent() while
    // the window is being taken down.
    window_->setEventHook(nullptr);
    window_->pump();
    window_->destroy();
    window_.reset();
}

void PlayerWindow::handleEvent(void* event) {
    XEvent& e = *static_cast<XEvent*>(event);
    ComputerKeyboard& keys = player_.keyboard();
    switch (e.type) {
        case KeyPress:
        case KeyRelease: {
            // Tested before the checks below, which would drop it: the key may belong to another
            // window, and Control combinations are ignored there. Index 0 asks for the unshifted
            // symbol, so Caps Lock makes no difference.
            if (e.type == KeyPress && (e.xkey.state & ControlMask) && XLookupKeysym(&e.xkey, 0) == XK_q) {
                quit_ = true;
                break;
            }
            // Keys reported for any other window, such as one of the editor's, do not play notes.
            if (e.xkey.window != stripWindow_ && e.xkey.window != top_) break;
            if (e.xkey.state & (ControlMask | Mod1Mask)) break;  // shortcuts are not notes
            const KeySym sym = XLookupKeysym(&e.xkey, 0);
            if (e.type == KeyPress && sym == XK_Escape) {
                player_.allNotesOff();
            } else {
                const int32_t key = keyFromKeysym(sym);
                if (!key) break;
                if (e.type == KeyPress)
                    keys.keyDown(key);
                else
                    keys.keyUp(key);
            }
            keysChanged();
            break;
        }
        case FocusIn:
            if (e.xfocus.window == stripWindow_ || e.xfocus.window == top_) {
                hasKeys_ = true;
                keysChanged();
            }
            break;
        case FocusOut:
            // A key or pointer grab, our own Control+Q included, also sends FocusOut although the
            // focus has not moved. Those carry the grab modes and must not cut held notes.
            if ((e.xfocus.window == stripWindow_ || e.xfocus.window == top_) && e.xfocus.mode != NotifyGrab &&
                e.xfocus.mode != NotifyUngrab) {
                // Keys held while the keyboard goes elsewhere would never be released.
                keys.releaseAll();
                hasKeys_ = false;
                keysChanged();
            }
            break;
        default: break;
    }
}

void PlayerWindow::keysChanged() {
    // There are no views before the first buildStrip() or after close().
    if (!frame_) return;
    const ComputerKeyboard& keys = player_.keyboard();
    octave_->setText("Octave " + ComputerKeyboard::noteName(keys.baseNote()));
    velocity_->setText("Velocity " + std::to_string(keys.velocity()));
    sustain_->setColor(keys.sustain() ? kLit : kDim);
    // The piano was given the keyboard when it was made, so a redraw is enough to show the keys
    // held now.
    piano_->setDirty();
}

void PlayerWindow::rebuildAudioMenu(bool rescan) {
    if (rescan) audioDevices_ = listAudioDevices();
    audioMenu_->removeAllEntry();
    audioActions_.clear();
    // Each menu line gets exactly one action, separators and dead lines a null one, because
    // valueChanged() uses the menu index as the index into audioActions_. With two devices the
    // separator is 2, the rates are 3 to 6, and "48000 Hz" is 4. An entry added without its action
    // would shift all those after it.
    auto add = [this](const std::string& text, bool checked, std::function<void()> action) {
        audioMenu_->addEntry(text.c_str());
        audioMenu_->checkEntry(audioMenu_->getNbEntries() - 1, checked);
        audioActions_.push_back(std::move(action));
    };
    auto separator = [this] {
        audioMenu_->addSeparator();
        audioActions_.push_back(nullptr);
    };
    const AudioOutput& out = player_.audio();
    for (const AudioDeviceInfo& d : audioDevices_) {
        const std::string id = d.id();
        // The tick follows the stream that is open, not the choice. id is captured by value
        // because a rescan replaces audioDevices_.
        add(id + (d.isDefault ? " (default)" : ""), out.isOpen() && out.deviceId() == id, [this, id] {
            // Starts from the current choice, so the rate and block size stay as they were.
            AudioChoice c = player_.audioChoice();
            c.device = id;
            player_.openAudio(c);
        });
    }
    if (audioDevices_.empty()) add("(no output device)", false, nullptr);
    separator();
    // A rate the device took in place of the chosen one gets the tick; if it is not among these
    // four, none is ticked.
    for (int rate : {44100, 48000, 88200, 96000})
        add(std::to_string(rate) + " Hz", out.isOpen() && out.rate() == rate, [this, rate] {
            AudioChoice c = player_.audioChoice();
            c.rate = rate;
            // An empty name means the default, which may be another device by now; naming the one
            // last used keeps the change to the rate alone.
            if (c.device.empty()) c.device = player_.audio().deviceId();
            player_.openAudio(c);
        });
    separator();
    for (int block : {64, 128, 256, 512, 1024})
        add("Block " + std::to_string(block), out.isOpen() && out.block() == block, [this, block] {
            AudioChoice c = player_.audioChoice();
            c.block = block;
            if (c.device.empty()) c.device = player_.audio().deviceId();
            player_.openAudio(c);
        });
    separator();
    add("Rescan devices", false, [this] { rebuildAudioMenu(true); });
    add("Audio off", false, [this] { player_.audio().close(); });
}

void PlayerWindow::rebuildMidiMenu(bool rescan) {
    if (rescan) midiPorts_ = listMidiPorts();
    midiMenu_->removeAllEntry();
    midiActions_.clear();
    // Unlike the audio menu, the ticks here follow the choice, even when its port could not be
    // opened.
    const std::string current = player_.midiChoice();
    auto add = [this](const std::string& text, bool checked, std::function<void()> action) {
        midiMenu_->addEntry(text.c_str());
        midiMenu_->checkEntry(midiMenu_->getNbEntries() - 1, checked);
        midiActions_.push_back(std::move(action));
    };
    add("All inputs", current == "all", [this] { player_.openMidi("all"); });
    add("None", current == "none", [this] { player_.openMidi("none"); });
    midiMenu_->addSeparator();
    midiActions_.push_back(nullptr);
    for (const MidiPortInfo& p : midiPorts_) {
        const std::string id = p.id();
        add(id, current == id, [this, id] { player_.openMidi(id); });
    }
    midiMenu_->addSeparator();
    midiActions_.push_back(nullptr);
    add("Rescan ports", false, [this] { rebuildMidiMenu(true); });
}

void PlayerWindow::rebuildProgramMenu() {
    LoadedPlugin& plugin = player_.plugin();
    const int count = plugin.effect()->numPrograms;
    const int current = int(plugin.dispatch(effGetProgram));
    programMenu_->removeAllEntry();
    for (int i = 0; i < count; ++i) {
        char number[16];
        // Programs count from 0 in the plug-in and from 1 on screen: program 0 reads "01". Entries
        // are added in program order, so a menu index is the program number itself.
        std::snprintf(number, sizeof number, "%02d ", i + 1);
        programMenu_->addEntry((number + plugin.text(effGetProgramNameIndexed, i)).c_str());
    }
    if (current >= 0 && current < count) programMenu_->setCurrent(current);
    // Remembered with the name so that step() can tell when the bar is out of date.
    shownProgram_ = current;
    shownProgramName_ = plugin.text(effGetProgramName);
    char number[16];
    std::snprintf(number, sizeof number, "%02d ", current + 1);
    programMenu_->setCaption(number + shownProgramName_);
}

void PlayerWindow::valueChanged(CDrawContext*, CControl* control) {
    const int tag = control->getTag();
    if (tag == kProgramTag) {
        const int pick = programMenu_->getLastResult();
        if (pick >= 0) {
            LoadedPlugin& plugin = player_.plugin();
            // VST brackets a program change by the host with these two calls, so begin and end
            // must stay paired around effSetProgram.
            plugin.dispatch(effBeginSetProgram);
            plugin.dispatch(effSetProgram, 0, pick);
            plugin.dispatch(effEndSetProgram);
        }
        // Done with or without a pick, so the tick and caption show what the plug-in itself
        // reports.
        rebuildProgramMenu();
    } else if (tag == kAudioTag || tag == kMidiTag) {
        auto& actions = tag == kAudioTag ? audioActions_ : midiActions_;
        const int pick = static_cast<COptionMenu*>(control)->getLastResult();
        if (pick >= 0 && pick < int(actions.size()) && actions[size_t(pick)]) {
            actions[size_t(pick)]();
            // Every pick that has an action is saved at once, the plug-in's bank included.
            player_.save();
        }
        // No rescan here: the devices are the same, only ticks may have moved.
        if (tag == kAudioTag)
            rebuildAudioMenu(false);
        else
            rebuildMidiMenu(false);
    }
    refresh();
}

void PlayerWindow::refresh() {
    audioMenu_->setCaption(player_.audioText());
    midiMenu_->setCaption(player_.midiText());
    PlayEngine& engine = player_.engine();
    char text[32];
    const float load = engine.cpuLoad() * 100.0f;
    // From 9.95 on, one decimal would print as 10.0, so whole numbers take over there: 9.94 reads
    // "9.9%", 9.97 reads "10%".
    std::snprintf(text, sizeof text, load < 9.95f ? "CPU %.1f%%" : "CPU %.0f%%", double(load));
    cpu_->setText(player_.audio().isOpen() ? text : "CPU -");
    // takePeak() starts afresh at each call, so the meter shows the highest sample since the last
    // refresh. A second reader would take peaks away from it.
    meter_->setPeaks(engine.takePeak(0), engine.takePeak(1));
    if (!player_.message().empty()) {
        status_->setText(player_.message());
        status_->setColor(player_.messageIsFault() ? kFault : kText);
    } else {
        status_->setText(hasKeys_ ? "Keys Z-/ and Q-] play, arrows: octave and velocity, space: sustain, Esc: all off, "
                                            "Ctrl+Q: quit"
                                  : "Click here to play from the computer keyboard");
        status_->setColor(kDim);
    }
}

bool PlayerWindow::step() {
    // quit_ is tested after pump(), so a Control+Q handled in this round ends the loop at once.
    if (!window_ || !window_->pump() || quit_) return false;
    Display* d = static_cast<Display*>(display_);
    if (!focusGiven_ && stripWindow_) {
        XWindowAttributes a;
        // X answers a focus request for a window that is not viewable with an error, so this
        // waits, round by round, until the strip is mapped.
        if (XGetWindowAttributes(d, stripWindow_, &a) && a.map_state == IsViewable) {
            XSetInputFocus(d, stripWindow_, RevertToParent, CurrentTime);
            XFlush(d);
            focusGiven_ = true;
        }
    }
    if (editorOpen_) player_.plugin().dispatch(effEditIdle);
    // A MIDI program change is carried out here and shows in the bar at once.
    if (player_.idle()) rebuildProgramMenu();
    const int64_t now = monotonicNanos();
    // 40 ms, so at most 25 refreshes a second however often step() is called.
    if (now - lastRefresh_ > 40000000LL) {
        lastRefresh_ = now;
        const bool wasOpen = player_.audio().isOpen();
        player_.poll();
        // poll() may have closed a lost stream or reopened it, so both the device list and the
        // ticks need renewing.
        if (wasOpen != player_.audio().isOpen()) rebuildAudioMenu(true);
        refresh();
    }
    // Every 250 ms at most, since each check calls into the plug-in several times.
    if (now - lastProgramCheck_ > 250000000LL) {
        // The editor may change its size (another skin), the program or its name.
        lastProgramCheck_ = now;
        followEditor();
        LoadedPlugin& plugin = player_.plugin();
        // The name is compared too, because idle() only notices a new program number and would
        // miss a renamed program.
        if (int(plugin.dispatch(effGetProgram)) != shownProgram_ || plugin.text(effGetProgramName) != shownProgramName_)
            rebuildProgramMenu();
    }
    // Comes last, after this round's changes to the views.
    frame_->idle();
    return true;
}

bool PlayerWindow::screenshot(const std::string& path) {
    if (!window_) return false;
    // Brings the strip up to date before the picture is taken.
    frame_->update();
    return saveScreenshot(*window_, path);
}
