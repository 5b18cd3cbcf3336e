#pragma once
#include <cstdint>
#include <string>

#include "engine/Parameter.h"
#include "engine/ParameterTable.h"

/// The parameter plumbing every module of an engine shares (a voice, an
/// effect, an oscillator). A module binds its value fields to identities of
/// the parameter table (ParameterSet::bind) in `parameters_`; a module that
/// holds an inner one (the tremolo and the filter each hold an Lfo) hands it
/// every index it does not hold itself. After one of the module's own values
/// has been stored, applyParameter(id) recomputes what depends on it.
///
/// These operations write the module's fields: in an engine they run on the
/// audio thread only (the engine hands values over to it), or on the one
/// thread that owns a module standing alone.
class ModuleParameters {
public:
    // The records point into the module.
    ModuleParameters(const ModuleParameters&) = delete;
    ModuleParameters& operator=(const ModuleParameters&) = delete;

    /// The whole range, including an inner module's.
    bool ownsParameter(int32_t index) const;
    void setParameter(int32_t index, float normalized);
    void setParameterFromText(int32_t index, const std::string& text);
    /// Stores a real value (as the record maps it) and applies it.
    void assignParameter(int32_t index, float value);
    /// Normalised; 0.0 for an index outside the range.
    float getParameter(int32_t index) const;
    /// Null for an index outside the range.
    const Parameter* findParameter(int32_t index) const;
    Parameter* findParameter(int32_t index);
    /// Own records only (program text order).
    ParameterSet& parameters() { return parameters_; }
    const ParameterSet& parameters() const { return parameters_; }

protected:
    ModuleParameters() = default;
    ~ModuleParameters() = default;

    /// Called once the module's own record `id` has stored its value;
    /// modules whose values are read on every block keep the default, which
    /// does nothing.
    virtual void applyParameter(int32_t id);
    /// applyParameter for every own record.
    void applyAll();
    /// The module that takes the indexes past the own records.
    void setInner(ModuleParameters* inner) { inner_ = inner; }

    ParameterSet parameters_;

private:
    ModuleParameters* inner_ = nullptr;
};
