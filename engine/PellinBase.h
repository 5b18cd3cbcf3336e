#pragma once
#include <atomic>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "engine/EngineEvent.h"
#include "engine/GuiDescription.h"
#include "engine/HostTransport.h"
#include "engine/KeyboardTuning.h"
#include "engine/Parameter.h"

class MidiLearnMap;

/// The engine interface the plug-in shell drives. Every operation has a
/// harmless default; product engines override what they need.
class PellinBase {
public:
    PellinBase();
    virtual ~PellinBase();

    virtual void setSampleRate(double rate);
    virtual void setBlockSize(int32_t frames);
    virtual void setPluginFolder(const std::string& folder);
    virtual void setupModules();
    virtual void setUniqueId(int32_t id);
    virtual bool hasParameter(int32_t index);
    virtual int32_t getModuleFirstParameter(int32_t module);
    virtual int32_t getModuleLastParameter(int32_t module);
    /// A row of the module past its first run (beyond getModuleLastParameter):
    /// one appended to the table later, after other modules' rows. The
    /// module clipboard carries these after the run. None by default.
    virtual bool isModuleAppendedParameter(int32_t module, int32_t index);
    virtual void setParameterFromText(int32_t index, const std::string& text);
    virtual void setParameter(int32_t index, float value);
    virtual float getParameter(int32_t index);
    virtual std::string getParameterName(int32_t index);
    virtual std::string getParameterLabel(int32_t index);
    virtual std::string getParameterDisplay(int32_t index);
    /// The real value (in the record's unit) that queries answer now.
    virtual float getParameterValue(int32_t index);
    /// The record of parameter `index` (range, integer flag, default), or
    /// none; valid as long as the engine.
    virtual const Parameter* getParameterRecord(int32_t index);
    /// Page 0 is the main page. The list stays valid until the next call.
    virtual GuiDescription* getGuiDescription(int32_t page);
    /// The program text of the engine's current state (read into it).
    virtual void readParameters(std::istream& stream);
    virtual void writeParameters(std::ostream& stream);
    /// The program text of stored normalised values (by host index), without
    /// touching the engine's state, so a stored program that is not playing
    /// can be written or read on any thread. Reading starts from `values`: an
    /// item the text does not set keeps its value. False when the text ends
    /// inside an item (cut short). The defaults write nothing and read through
    /// the engine's state.
    virtual bool readParameters(std::istream& stream, std::vector<float>& values);
    virtual void writeParameters(std::ostream& stream, const std::vector<float>& values);
    /// The same with the program's keyboard tuning (KeyboardTuning's stored
    /// form, "" for equal temperament): written into the text where its
    /// version holds one, and read from it ("" where the text holds none).
    /// The defaults write and read none.
    virtual bool readParameters(std::istream& stream, std::vector<float>& values, std::string& tuning);
    virtual void writeParameters(std::ostream& stream, const std::vector<float>& values, const std::string& tuning);
    /// Any thread: the keyboard tuning that notes struck from the next block
    /// on take (nothing here allocates). The default has none.
    virtual void setTuning(const KeyboardTuning& tuning);
    /// User-interface thread: the name of a host-wide tuning that tunes the
    /// notes in place of the program's, as the user is shown it ("" while
    /// none does, the default).
    virtual std::string hostTuningName();
    virtual void setUseSse(bool flag);
    virtual void setUseSse2(bool flag);
    virtual void setTempoSource(const bool* changed, const double* bpm);
    /// The host's transport, read at the start of each block (may be null:
    /// no transport, the oscillators run freely).
    virtual void setTransportSource(const HostTransport* source);
    virtual void setMidiLearnMap(MidiLearnMap* map);
    virtual const std::string& getMidiLearnKey(int32_t index);
    /// A value that a whole program pushed into the engine sets: applied as
    /// loaded (a filter jumps to a loaded cutoff instead of gliding). Any
    /// thread, like setParameter; the default sets it as any other value.
    virtual void setLoadedParameter(int32_t index, float value);
    virtual void getModuleArea(int32_t* x, int32_t* y, int32_t* width, int32_t* height);
    virtual int32_t getModuleClipboardSlot(int32_t module);
    virtual void process(float** inputs, float** outputs, int32_t frames);
    virtual void processReplacing(float** inputs, float** outputs, int32_t frames);
    /// Queues the events; a frame at or past maxFrames is moved to maxFrames - 1
    /// in the caller's record. The queue's storage is reserved up front, so
    /// queueing on the audio thread does not allocate in steady state. Called
    /// on the thread that renders, before the block the events belong to. A
    /// parameter change (EngineEvent::kParameter) takes effect at its frame,
    /// as a note does; queries answer its value once the block has reached it.
    virtual void processEvents(EngineEventList& events, int32_t frames);
    /// The host switched the plug-in on again (after a suspend, or for the
    /// first time): what the last run left in the sound state goes.
    virtual void resume();
    /// Frames the output can go on sounding once every note has ended (the
    /// release, then the effects ringing out), at the current rate and
    /// values; 0 when nothing rings, below 0 when the engine cannot say (the
    /// default). Any thread.
    virtual int32_t getTailFrames();

    // Fields, public like the plain state every engine shares.
    int32_t uniqueId = 0;
    bool useSse = false;
    bool useSse2 = false;
    double sampleRate = 44100.0;
    int32_t blockSize = 256;
    int32_t maxFrames = 4096;
    const bool* tempoChanged = nullptr;
    const double* tempoBpm = nullptr;
    const HostTransport* transport = nullptr;
    GuiDescription guiDescription;
    std::string pluginFolder;
    ParameterSet parameters;
    EngineEventList eventQueue;
};
