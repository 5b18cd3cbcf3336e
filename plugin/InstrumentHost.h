#pragma once
// What the instrument core asks of the plug-in format it runs in. Each format's
// adapter implements it over its own host protocol; the core never sees one.
#include <cstdint>

class InstrumentHost {
public:
    /// The user changed parameter `index` (the editor, a learned controller):
    /// the host records it as automation.
    virtual void parameterAutomated(int32_t index, float value) = 0;
    /// A user's edit of parameter `index` starts or ends (a drag, a click).
    virtual void parameterGestureBegins(int32_t index) = 0;
    virtual void parameterGestureEnds(int32_t index) = 0;
    /// Program names or parameter values changed: the host reads them again.
    virtual void displayChanged() = 0;
    /// The host's current tempo; false when it gives none (or none it marks valid).
    virtual bool hostTempo(double& beatsPerMinute) = 0;
    /// Whether the host's transport plays, and its song position in quarter
    /// notes where it gives one (hasPosition); false when it tells nothing.
    virtual bool hostTransport(bool& playing, bool& hasPosition, double& quarters) {
        (void)playing, (void)hasPosition, (void)quarters;
        return false;
    }
    /// The instrument was switched on: the adapter asks for MIDI; true when the
    /// host promised idle calls (MIDI program changes then wait for one).
    virtual bool instrumentResumed() = 0;
    /// A MIDI program change waits for the next idle call (runIdle, off the
    /// audio thread): an adapter whose host idles only when asked asks now.
    /// Called on the audio thread; real-time safe.
    virtual void programChangeWaiting() {}
    /// Tells the editor, if there is one, of a parameter value or an editor tag.
    virtual void editorValueChanged(int32_t tag, float value) = 0;
    /// The editor asks for a window of another size; false when refused.
    virtual bool resizeEditor(int32_t width, int32_t height) = 0;
    /// The version the host knows the instrument by (program and bank files carry it).
    virtual int32_t instrumentVersion() = 0;

protected:
    ~InstrumentHost() = default;
};
