#pragma once
#include <string>
#include <vector>

class AudioEffectX;

/// Controller-to-parameter bindings, learned by example and routed from MIDI.
/// One map per process, shared by every instance.
class MidiLearnMap {
public:
    static constexpr int kControllers = 128;
    /// Controllers at or above this are never learned or routed.
    static constexpr int kFirstUnroutable = 120;

    MidiLearnMap();
    virtual ~MidiLearnMap();

    /// Makes the variant named in "module::variant" current for its module.
    void setContext(const std::string& key);
    /// Every controller event, before it is queued: binds the armed parameter.
    void onController(int controller);
    /// setParameterAutomated(p, value) on `plugin` for each parameter bound to controller.
    void route(int controller, float value, AudioEffectX& plugin);

    void setLearnMode(bool on) { learnMode_ = on; }
    bool learnMode() const { return learnMode_; }
    void arm(int parameter, const std::string& context);
    void forget(int parameter, const std::string& context);
    int armedParameter() const { return armed_; }
    /// Empties the active bindings.
    void clear();
    void load(const std::string& path);
    void save(const std::string& path);

private:
    void unbind(int parameter);

    bool learnMode_ = false;
    int armed_ = -1;
    std::string armedContext_;
    std::vector<std::vector<int>> active_;
};
