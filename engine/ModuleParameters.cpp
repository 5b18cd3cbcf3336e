/*
 * Routes each parameter operation by index: a module's own records are searched first, and an
 * index not found there goes to the inner module, which does the same in turn. A write stores the
 * value through the record and then calls applyParameter on the module that holds it. Without an
 * inner module, writes to an unknown index do nothing.
 */
#include "engine/ModuleParameters.h"

bool ModuleParameters::ownsParameter(int32_t index) const {
    return parameters_.owns(index) || (inner_ && inner_->ownsParameter(index));
}

void ModuleParameters::setParameter(int32_t index, float normalized) {
    if (Parameter* p = parameters_.find(index)) {
        p->setNormalized(normalized);
        // Must follow the store, because applyParameter gets only the index and reads the new
        // value from the module's field.
        applyParameter(index);
    } else if (inner_) {
        inner_->setParameter(index, normalized);
    }
}

void ModuleParameters::setParameterFromText(int32_t index, const std::string& text) {
    if (Parameter* p = parameters_.find(index)) {
        p->setFromText(text);
        applyParameter(index);
    } else if (inner_) {
        inner_->setParameterFromText(index, text);
    }
}

void ModuleParameters::assignParameter(int32_t index, float value) {
    if (Parameter* p = parameters_.find(index)) {
        p->assign(value);
        applyParameter(index);
    } else if (inner_) {
        inner_->assignParameter(index, value);
    }
}

float ModuleParameters::getParameter(int32_t index) const {
    if (const Parameter* p = findParameter(index)) return p->getNormalized();
    return 0.0f;
}

const Parameter* ModuleParameters::findParameter(int32_t index) const {
    if (const Parameter* p = parameters_.find(index)) return p;
    // inner_ points to a non-const module even here; the cast selects the const overload.
    return inner_ ? static_cast<const ModuleParameters*>(inner_)->findParameter(index) : nullptr;
}

Parameter* ModuleParameters::findParameter(int32_t index) {
    if (Parameter* p = parameters_.find(index)) return p;
    return inner_ ? inner_->findParameter(index) : nullptr;
}

void ModuleParameters::applyParameter(int32_t) {}

void ModuleParameters::applyAll() {
    // Covers this module's own records only; an inner module has to apply its own.
    for (const Parameter& p : parameters_) applyParameter(p.index());
}
