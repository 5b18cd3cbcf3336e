#pragma once
// The editor's undo and redo: each step is one parameter's value before and
// after an edit made in the editor (a whole drag, a typed value, a reset, a
// menu pick). Host automation and program loads never enter it; a program
// load clears it. Lives on the user-interface thread only.
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

struct UndoStep {
    int32_t tag;
    float before;  ///< normalised
    float after;
};

class UndoHistory {
public:
    /// The oldest steps are dropped beyond this many.
    static constexpr size_t kMaxSteps = 500;

    /// One finished edit; an edit that changed nothing is not kept. A new
    /// step ends the redo list.
    void record(int32_t tag, float before, float after);
    /// A gesture (a drag, text entry) on `tag` starts from `before`; the
    /// changes during it become one step when it ends.
    void beginGesture(int32_t tag, float before);
    void endGesture(int32_t tag, float after);
    bool inGesture(int32_t tag) const { return open_.count(tag) != 0; }

    bool canUndo() const { return !done_.empty(); }
    bool canRedo() const { return !undone_.empty(); }
    /// The step to take back (apply its `before`), moved to the redo list;
    /// false when there is none.
    bool undo(UndoStep& step);
    /// The step to make again (apply its `after`); false when there is none.
    bool redo(UndoStep& step);
    /// The step undo() / redo() would answer, or null.
    const UndoStep* nextUndo() const { return done_.empty() ? nullptr : &done_.back(); }
    const UndoStep* nextRedo() const { return undone_.empty() ? nullptr : &undone_.back(); }
    void clear();

private:
    std::vector<UndoStep> done_;
    std::vector<UndoStep> undone_;
    std::map<int32_t, float> open_;  ///< gestures in progress: tag, value before
};
