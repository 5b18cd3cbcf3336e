#pragma once
// One page of the editor's controls: an entry per control in creation order,
// each with the tag and the element kind it was built for. The frame owns the
// controls; the page only refers to them.
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

class CControl;

struct EditorPageEntry {
    int32_t tag;
    int32_t kind;
    CControl* control;
};

class EditorPage {
public:
    /// Appends an entry; the first entry with a tag answers find() for it.
    void add(int32_t tag, int32_t kind, CControl* control) {
        firstByTag_.emplace(tag, entries_.size());
        entries_.push_back(EditorPageEntry{tag, kind, control});
    }
    /// The first entry with `tag`, or none.
    const EditorPageEntry* find(int32_t tag) const {
        auto it = firstByTag_.find(tag);
        return it == firstByTag_.end() ? nullptr : &entries_[it->second];
    }
    const std::vector<EditorPageEntry>& entries() const { return entries_; }
    std::vector<CControl*> controls() const {
        std::vector<CControl*> list;
        list.reserve(entries_.size());
        for (const EditorPageEntry& e : entries_) list.push_back(e.control);
        return list;
    }
    bool empty() const { return entries_.empty(); }
    void clear() {
        entries_.clear();
        firstByTag_.clear();
    }

private:
    std::vector<EditorPageEntry> entries_;
    std::map<int32_t, size_t> firstByTag_;
};
