/*
 * Keeps storage per slot, grown on demand, and a bounded history that works at the deque's back
 * and drops from its front. Growing either vector may move its elements, so a reference from entry
 * or stack lasts only until a higher slot is requested.
 */
#include "plugin/ModuleClipboard.h"

#include <utility>

std::vector<float>& ModuleClipboard::entry(size_t slot) {
    if (slot >= entries_.size()) entries_.resize(slot + 1);
    return entries_[slot];
}

void ModuleUndoStack::push(std::vector<float> values) {
    entries_.push_back(std::move(values));
    while (entries_.size() > kDepth) entries_.pop_front();
}

bool ModuleUndoStack::pop(std::vector<float>& values) {
    if (entries_.empty()) return false;
    values = std::move(entries_.back());
    entries_.pop_back();
    return true;
}

ModuleUndoStack& ModuleUndoStacks::stack(size_t slot) {
    if (slot >= stacks_.size()) stacks_.resize(slot + 1);
    return stacks_[slot];
}
