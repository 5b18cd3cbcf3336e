#pragma once
#include <cstddef>
#include <deque>
#include <vector>

/// The process-wide clipboard of module settings: one list of normalised
/// parameter values per clipboard slot. Entries are created on demand and
/// start empty.
class ModuleClipboard {
public:
    /// The entry for `slot`, created (empty) if the clipboard is shorter.
    std::vector<float>& entry(size_t slot);
    size_t size() const { return entries_.size(); }
    void clear() { entries_.clear(); }

private:
    std::vector<std::vector<float>> entries_;
};

/// One instance's undo history for one clipboard slot: the values a paste
/// overwrote, newest last, at most kDepth of them.
class ModuleUndoStack {
public:
    static constexpr size_t kDepth = 16;

    /// Saves `values`; the oldest entry goes when the stack would exceed kDepth.
    void push(std::vector<float> values);
    /// Moves the newest entry into `values` and removes it; false when empty.
    bool pop(std::vector<float>& values);
    bool empty() const { return entries_.empty(); }
    size_t size() const { return entries_.size(); }

private:
    std::deque<std::vector<float>> entries_;
};

/// The undo stacks of one plug-in instance, one per clipboard slot, created on demand.
class ModuleUndoStacks {
public:
    ModuleUndoStack& stack(size_t slot);
    size_t size() const { return stacks_.size(); }
    void clear() { stacks_.clear(); }

private:
    std::vector<ModuleUndoStack> stacks_;
};
