/*
 * Keeps edits on two stacks, done_ and undone_: undo() and redo() move the newest step across,
 * while record() adds to done_ and empties undone_.
 */
#include "editor/UndoHistory.h"

void UndoHistory::record(int32_t tag, float before, float after) {
    // Returning before the clear lets the redo list survive an edit that changed nothing.
    if (before == after) return;
    undone_.clear();
    done_.push_back(UndoStep{tag, before, after});
    if (done_.size() > kMaxSteps) done_.erase(done_.begin());
}

// emplace keeps the first value if a gesture on this tag is already open.
void UndoHistory::beginGesture(int32_t tag, float before) { open_.emplace(tag, before); }

void UndoHistory::endGesture(int32_t tag, float after) {
    const auto it = open_.find(tag);
    if (it == open_.end()) return;
    const float before = it->second;
    open_.erase(it);
    record(tag, before, after);
}

bool UndoHistory::undo(UndoStep& step) {
    if (done_.empty()) return false;
    step = done_.back();
    done_.pop_back();
    undone_.push_back(step);
    return true;
}

bool UndoHistory::redo(UndoStep& step) {
    if (undone_.empty()) return false;
    step = undone_.back();
    undone_.pop_back();
    done_.push_back(step);
    return true;
}

void UndoHistory::clear() {
    done_.clear();
    undone_.clear();
    open_.clear();
}
