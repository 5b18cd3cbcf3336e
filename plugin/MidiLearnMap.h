#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

/// What a routed controller value reaches: a parameter of the instrument,
/// changed as the user changes it (the host is told).
class LearnTarget {
public:
    /// Parameters 0 up to this count can be routed to.
    virtual int32_t learnableParameterCount() = 0;
    virtual void setLearnedParameter(int32_t index, float value) = 0;

protected:
    ~LearnTarget() = default;
};

/// The process-wide bindings of MIDI controllers to parameters (MIDI learn).
///
/// Bindings are stored per context key ("Module::Variant"); the active lists,
/// the only ones routing reads, are the union of the stored bindings of every
/// module's current variant. The store is what the .mcc file holds: one line
/// per context, the key, ";", then "controller:parameter,parameter;" for each
/// controller with bindings, and one empty line at the end.
///
/// Threads: onController and route run on the audio thread, everything else
/// on the user-interface thread. The audio side never waits: it only tries a
/// guard flag that the user-interface side holds for short edits; when the
/// flag is taken, learning is deferred to the next controller or routing call
/// and route answers false so the caller can route that value later. Learning
/// on the audio thread does not allocate: arm() reserves what a binding needs.
class MidiLearnMap {
public:
    static constexpr int32_t kControllers = 128;
    /// Controllers 120..127 are channel-mode messages: never learned or routed.
    static constexpr int32_t kFirstUnroutable = 120;
    /// Bound on one controller's list (a file may repeat a parameter).
    static constexpr size_t kMaxListLength = 1024;
    /// Most contexts the store keeps; a file's further keys are not stored.
    static constexpr size_t kMaxContexts = 256;
    /// Largest .mcc file read; a larger one is ignored.
    static constexpr size_t kMaxFileSize = 4u << 20;

    using Lists = std::array<std::vector<int32_t>, kControllers>;

    MidiLearnMap();
    virtual ~MidiLearnMap();
    MidiLearnMap(const MidiLearnMap&) = delete;
    MidiLearnMap& operator=(const MidiLearnMap&) = delete;

    // --- User-interface thread ---------------------------------------------
    void setLearnMode(bool on) { learnMode_.store(on); }
    bool learnMode() const { return learnMode_.load(); }
    /// Makes the variant named in key ("Module::Variant") current for its
    /// module and rebuilds the active lists if that changes anything.
    void setContext(const std::string& key);
    /// The next learned controller binds `parameter` in `context`: in learn
    /// mode, or, when `alone`, outside it too (a control's own "learn"); the
    /// binding, disarm() or the next arm() ends that.
    void arm(int32_t parameter, const std::string& context, bool alone = false);
    /// No parameter waits for a controller any more.
    void disarm();
    /// Whether the armed parameter learns outside learn mode.
    bool armedAlone() const { return armedAlone_.load(); }
    /// In learn mode (or always, when `evenOutsideLearnMode`): removes every
    /// binding of `parameter` (in `context`'s stored lists and in all active
    /// lists).
    void forget(int32_t parameter, const std::string& context, bool evenOutsideLearnMode = false);
    /// Stops all routing; the store (and so the next save) keeps its bindings.
    void clear();
    /// Back to the state of a new process: no bindings, contexts, store, learn
    /// mode or armed parameter.
    void reset();
    /// Adds a .mcc file's bindings; a file that cannot be read changes nothing.
    bool load(const std::string& path);
    /// Writes the store as a .mcc file (replacing the old one only when the new
    /// one is complete); false, with the system's reason in `reason` when
    /// given, when it cannot be written.
    bool save(const std::string& path, std::string* reason = nullptr) const;
    /// The same on text in memory.
    void loadText(const char* data, size_t size);
    std::string saveText() const;
    /// Makes the store exactly what `text` (.mcc) holds and rebuilds the
    /// active lists from it.
    void replaceStore(const std::string& text);
    /// Three-way merge of .mcc texts: `ours` with the changes `theirs` (the
    /// file as another process left it) made to `base` (the file as this
    /// process found it). Per context and parameter, a parameter whose
    /// bindings this process did not change takes the other writer's; one
    /// this process changed keeps its own.
    static std::string mergeTexts(const std::string& base, const std::string& ours, const std::string& theirs);

    // --- Audio thread --------------------------------------------------------
    /// A controller arrived: binds it to the armed parameter in learn mode.
    void onController(int32_t controller);
    /// Sends `value` (0..1) to every parameter bound to `controller` through
    /// target.setLearnedParameter, in list order; indexes outside the
    /// target's parameter range are skipped. False when the bindings were
    /// being edited at that moment and nothing was routed.
    bool route(int32_t controller, float value, LearnTarget& target);

    /// On the failure path of a call that a fault left (its frames abandoned,
    /// not unwound): releases the guard if this thread still holds it.
    void releaseAbandonedHold() const;

    // --- Inspection (any thread that does not race with edits) ---------------
    int32_t armedParameter() const { return armed_.load(); }
    std::string armedContext() const;
    std::vector<int32_t> activeBindings(int32_t controller) const;
    std::vector<int32_t> storedBindings(const std::string& context, int32_t controller) const;
    bool hasStoredContext(const std::string& context) const;

private:
    class Guard;
    /// A .mcc text: the store it gives (first line of each key of more than 3
    /// characters) and the bindings all its lines make active.
    struct Parsed {
        std::map<std::string, Lists> store;
        Lists active;
    };
    static Parsed parse(const char* data, size_t size);
    static std::string formatStore(const std::map<std::string, Lists>& store);

    void lock() const;
    bool tryLock() const;
    void unlock() const;

    /// A controller that arrives now is learned.
    bool learning() const { return learnMode() || armedAlone_.load(); }
    void rebuild();
    void unbind(int32_t parameter);
    void bind(int32_t controller, int32_t parameter);
    void learn(int32_t controller);
    void learnDeferred();
    void prepareForLearning();

    std::atomic<bool> learnMode_{false};
    std::atomic<int32_t> armed_{-1};
    std::atomic<bool> armedAlone_{false};
    std::atomic<int32_t> deferredController_{-1};
    mutable std::atomic<bool> busy_{false};

    std::string armedContext_;
    Lists active_;
    std::map<std::string, Lists> store_;
    /// A ready-made store entry for the armed context, moved into the store by
    /// the first binding so that learning does not allocate.
    std::map<std::string, Lists> spare_;
    std::map<std::string, std::string> variants_;
};
