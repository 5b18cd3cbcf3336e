/*
 * Keeps which MIDI controller moves which parameters, learns new pairs from incoming controllers,
 * and reads and writes them as text. Text goes through parse into the per-context store, rebuild
 * joins the current variants' stored lists into the active ones, and route copies an active list
 * and calls the target. Arming a parameter reserves memory on the user-interface thread;
 * onController, or route for a controller that had to wait, then binds within that room. Lists,
 * store and armed context share one guard flag: the user-interface side waits for it through
 * Guard, the audio side tries once.
 */
#include "plugin/MidiLearnMap.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/Directory.h"
#include "platform/Os.h"

namespace {

using platform::kLineBreak;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n'; }

/// A decimal number at the start of [begin, end): blanks skipped, digits up to
/// the first other character; none reads 0. Values past the int range
/// saturate (a controller that big is then ignored, a parameter skipped when
/// routed).
int64_t readNumber(const char* begin, const char* end) {
    while (begin < end && isBlank(*begin)) ++begin;
    int64_t value = 0;
    while (begin < end && *begin >= '0' && *begin <= '9') {
        // Digits past INT32_MAX are consumed but no longer added. The largest step is 2147483646 *
        // 10 + 9, well inside int64_t: "99999999999" stops growing at 9999999999 and the return
        // clamps it to 2147483647.
        if (value < INT32_MAX) value = value * 10 + (*begin - '0');
        ++begin;
    }
    return std::min<int64_t>(value, INT32_MAX);
}

// A full list drops the value silently, whether it comes from learning, loading or merging.
void appendCapped(std::vector<int32_t>& list, int32_t value) {
    if (list.size() < MidiLearnMap::kMaxListLength) list.push_back(value);
}

// Erasing leaves the capacity as it was, so learn can unbind and then append on the audio thread
// without allocating.
void removeAll(std::vector<int32_t>& list, int32_t value) {
    list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

// A list with a free place is left alone; a full one grows in steps, so repeated arming seldom
// reallocates: 2 of 2 becomes room for 8, 8 of 8 becomes room for 16.
void reserveOneMore(std::vector<int32_t>& list) {
    if (list.capacity() < list.size() + 1) list.reserve(std::max<size_t>(8, list.size() * 2));
}

}  // namespace

/// Holds the edit guard for one user-interface operation.
class MidiLearnMap::Guard {
public:
    // Not reentrant: a second Guard on the same map in the same thread would wait for itself
    // forever. That is why rebuild, unbind and prepareForLearning take none and expect the caller
    // to hold it.
    explicit Guard(const MidiLearnMap& map) : map_(map) { map_.lock(); }
    ~Guard() { map_.unlock(); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    const MidiLearnMap& map_;
};

MidiLearnMap::MidiLearnMap() {
    for (auto& list : active_) list.reserve(8);
}

MidiLearnMap::~MidiLearnMap() = default;

namespace {
/// The map whose guard this thread holds (at most one at a time), so that a
/// hold abandoned by a fault can be released by the same thread.
thread_local const MidiLearnMap* heldByThisThread = nullptr;
}  // namespace

void MidiLearnMap::lock() const {
    // The audio side holds the flag only for a few list operations, and a
    // fault there releases it on its failure path (releaseAbandonedHold):
    // never enter without it.
    for (unsigned spins = 0; busy_.exchange(true, std::memory_order_acquire); ++spins) {
        // Yields 64 times for the usual short hold, then sleeps 100 microseconds a turn so a
        // longer one does not burn the processor.
        if (spins < 64) std::this_thread::yield();
        else std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    heldByThisThread = this;
}

bool MidiLearnMap::tryLock() const {
    if (busy_.exchange(true, std::memory_order_acquire)) return false;
    heldByThisThread = this;
    return true;
}

void MidiLearnMap::unlock() const {
    // Cleared before the flag is released: in the other order a fault in between would leave this
    // thread marked as holder, and releaseAbandonedHold could free a hold another thread had just
    // taken.
    heldByThisThread = nullptr;
    busy_.store(false, std::memory_order_release);
}

void MidiLearnMap::releaseAbandonedHold() const {
    if (heldByThisThread == this) unlock();
}

// --- Contexts ------------------------------------------------------------------

void MidiLearnMap::setContext(const std::string& key) {
    // The first "::" splits the key, so "A::B::C" is module "A" with variant "B::C"; rebuild joins
    // the two again to find the store entry. A key without a separator changes nothing.
    const size_t separator = key.find("::");
    if (separator == std::string::npos) return;
    const std::string module = key.substr(0, separator);
    const std::string variant = key.substr(separator + 2);
    Guard guard(*this);
    const auto found = variants_.find(module);
    // Naming the current variant again leaves the active lists untouched, so lists emptied by
    // clear() stay empty here.
    if (found != variants_.end() && found->second == variant) return;
    variants_[module] = variant;
    rebuild();
    prepareForLearning();
}

// Needs the guard held. With controller 7 bound to 3 in "Amp::X" and to 5 in "Osc::A", both
// current, active_[7] becomes {3, 5}: modules follow in the map's key order. A variant with
// nothing stored adds nothing.
void MidiLearnMap::rebuild() {
    for (auto& list : active_) list.clear();
    for (const auto& entry : variants_) {
        const auto stored = store_.find(entry.first + "::" + entry.second);
        if (stored == store_.end()) continue;
        for (int32_t c = 0; c < kControllers; ++c) {
            for (const int32_t p : stored->second[c]) appendCapped(active_[c], p);
        }
    }
}

// --- Learning ----------------------------------------------------------------------

void MidiLearnMap::arm(int32_t parameter, const std::string& context, bool alone) {
    Guard guard(*this);
    armedContext_ = context;
    armedAlone_.store(alone);
    armed_.store(parameter);
    // Still under the guard: a controller that sees the parameter armed before this is done fails
    // tryLock and is deferred, so learn does not run before the room exists.
    prepareForLearning();
}

void MidiLearnMap::disarm() {
    Guard guard(*this);
    armed_.store(-1);
    armedAlone_.store(false);
}

void MidiLearnMap::forget(int32_t parameter, const std::string& context, bool evenOutsideLearnMode) {
    if (!learnMode() && !evenOutsideLearnMode) return;
    Guard guard(*this);
    // unbind works on the armed context, so the context is switched here. A parameter still armed
    // will then bind in this context too.
    armedContext_ = context;
    unbind(parameter);
    prepareForLearning();
}

void MidiLearnMap::prepareForLearning() {
    // Called with the guard held, on the user-interface thread: make room for
    // one more binding in every list a learned controller may touch.
    for (auto& list : active_) reserveOneMore(list);
    // Either the context has a store entry, whose lists get room, or a spare entry is built under
    // its key. A spare that already matches is kept, which saves allocating 128 lists again.
    const auto stored = store_.find(armedContext_);
    if (stored != store_.end()) {
        spare_.clear();
        for (auto& list : stored->second) reserveOneMore(list);
    } else if (spare_.size() != 1 || spare_.begin()->first != armedContext_) {
        spare_.clear();
        Lists& lists = spare_[armedContext_];
        for (auto& list : lists) list.reserve(4);
    }
}

void MidiLearnMap::onController(int32_t controller) {
    // These checks come before the guard, so a controller arriving with nothing to learn costs a
    // few atomic reads.
    if (controller < 0 || controller >= kFirstUnroutable || !learning() || armed_.load() == -1) return;
    if (!tryLock()) {
        // Holds one controller: if several arrive while the guard is taken, the last one is
        // learned.
        deferredController_.store(controller);
        return;
    }
    // A controller still waiting is older than this one. If 7 was deferred and 10 now gets the
    // guard, 10 is bound and 7 is dropped rather than learned for a later parameter.
    deferredController_.store(-1);
    learn(controller);
    unlock();
}

// Called by route with the guard held. The exchange takes the waiting controller out even when
// learning has ended meanwhile, so it cannot bind later.
void MidiLearnMap::learnDeferred() {
    const int32_t controller = deferredController_.exchange(-1);
    if (controller >= 0 && learning() && armed_.load() != -1) learn(controller);
}

void MidiLearnMap::learn(int32_t controller) {
    const int32_t parameter = armed_.load();
    // Read again under the guard, since disarm() may have run after onController's own check.
    if (parameter == -1) return;
    // Unbinding first moves the parameter instead of adding to it: with 3 on controller 7,
    // learning 10 leaves it on 10 alone in this context, and learning 7 again does not list it
    // twice.
    unbind(parameter);
    bind(controller, parameter);
    armed_.store(-1);
    armedAlone_.store(false);
}

// Needs the guard held. The store loses the parameter in the armed context only, while the active
// lists lose it whichever module it came from; another context's stored binding returns with the
// next rebuild.
void MidiLearnMap::unbind(int32_t parameter) {
    const auto stored = store_.find(armedContext_);
    if (stored != store_.end()) {
        for (auto& list : stored->second) removeAll(list, parameter);
    }
    for (auto& list : active_) removeAll(list, parameter);
}

void MidiLearnMap::bind(int32_t controller, int32_t parameter) {
    if (controller < 0 || controller >= kFirstUnroutable) return;
    auto stored = store_.find(armedContext_);
    if (stored == store_.end()) {
        // Moving the spare's map node into the store allocates nothing, which keeps this usable on
        // the audio thread. The emplace is the fallback when no spare carries this key.
        auto node = spare_.extract(armedContext_);
        stored = node.empty() ? store_.emplace(armedContext_, Lists()).first : store_.insert(std::move(node)).position;
    }
    appendCapped(stored->second[controller], parameter);
    appendCapped(active_[controller], parameter);
}

void MidiLearnMap::clear() {
    Guard guard(*this);
    // Clearing keeps each list's capacity, so a parameter armed before this can still learn
    // without allocating.
    for (auto& list : active_) list.clear();
}

void MidiLearnMap::reset() {
    Guard guard(*this);
    for (auto& list : active_) list.clear();
    store_.clear();
    spare_.clear();
    variants_.clear();
    armedContext_.clear();
    armed_.store(-1);
    armedAlone_.store(false);
    deferredController_.store(-1);
    learnMode_.store(false);
}

// --- Routing ---------------------------------------------------------------------------

bool MidiLearnMap::route(int32_t controller, float value, LearnTarget& target) {
    // True because there is nothing to retry: false would tell the caller to route the value again
    // later.
    if (controller < 0 || controller >= kFirstUnroutable) return true;
    if (!tryLock()) return false;
    // Before the list is copied, so a controller bound here already moves its new parameter with
    // this value.
    learnDeferred();
    // Copy the list so the host calls below run without the guard: the host
    // may call back into the plug-in from its automation callback.
    int32_t targets[kMaxListLength];
    const std::vector<int32_t>& list = active_[controller];
    // Keeps the copy inside the fixed array on the stack, which spares the audio thread an
    // allocation.
    const size_t count = std::min(list.size(), kMaxListLength);
    std::copy(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(count), targets);
    unlock();
    const int32_t parameterCount = target.learnableParameterCount();
    for (size_t i = 0; i < count; ++i) {
        if (targets[i] >= 0 && targets[i] < parameterCount) target.setLearnedParameter(targets[i], value);
    }
    return true;
}

// --- The .mcc file --------------------------------------------------------------------------

std::string MidiLearnMap::formatStore(const std::map<std::string, Lists>& store) {
    // A context with 3 and 5 on controller 7 and 2 on controller 10 gives "Osc::A;7:3,5;10:2;".
    // Map order and ascending controllers make equal stores give equal text; a context without
    // bindings still gets its line.
    std::string text;
    for (const auto& entry : store) {
        text += entry.first;
        text += ';';
        for (int32_t c = 0; c < kControllers; ++c) {
            const auto& list = entry.second[static_cast<size_t>(c)];
            if (list.empty()) continue;
            text += std::to_string(c);
            text += ':';
            for (size_t i = 0; i < list.size(); ++i) {
                if (i > 0) text += ',';
                text += std::to_string(list[i]);
            }
            text += ';';
        }
        text += kLineBreak;
    }
    text += kLineBreak;
    return text;
}

std::string MidiLearnMap::saveText() const {
    Guard guard(*this);
    return formatStore(store_);
}

bool MidiLearnMap::save(const std::string& path, std::string* reason) const {
    if (path.empty()) return false;
    // The text is taken under the guard and written after its release, so a slow disk does not
    // keep the audio side from routing.
    const std::string text = saveText();
    return platform::writeFileIfChanged(path, text.data(), text.size(), reason);
}

MidiLearnMap::Parsed MidiLearnMap::parse(const char* data, size_t size) {
    // Every line's bindings become active; the first line of each new key (of
    // more than 3 characters) is also stored, up to kMaxContexts keys, so a
    // hostile file of many short lines cannot make the store grow out of bounds.
    Parsed parsed;
    if (data == nullptr) return parsed;
    Lists lists;
    // The controllers filled by the current line, so that only those are emptied for the next one
    // instead of all 128 lists.
    std::vector<size_t> touched;
    const char* const end = data + size;
    const char* at = data;
    while (at < end) {
        const char* lineEnd = std::find(at, end, '\n');
        const char* next = lineEnd < end ? lineEnd + 1 : end;
        // Accepts both line endings: a carriage return before the line feed is not part of the
        // last field or key.
        if (lineEnd > at && lineEnd[-1] == '\r') --lineEnd;
        const char* keyEnd = std::find(at, lineEnd, ';');
        for (const size_t c : touched) lists[c].clear();
        touched.clear();
        const char* field = keyEnd < lineEnd ? keyEnd + 1 : lineEnd;
        while (field < lineEnd) {
            const char* fieldEnd = std::find(field, lineEnd, ';');
            const char* colon = std::find(field, fieldEnd, ':');
            if (colon < fieldEnd) {
                const int64_t controller = readNumber(field, colon);
                // Controllers 120 to 127 pass here and so survive a load and save, although bind
                // and route refuse them.
                if (controller >= 0 && controller < kControllers) {
                    const size_t c = static_cast<size_t>(controller);
                    // Noted once per line, while its list is still empty; in "7:3;7:5" the second
                    // field adds to the first and gives {3, 5}.
                    if (lists[c].empty()) touched.push_back(c);
                    const char* number = colon + 1;
                    for (;;) {
                        const char* comma = std::find(number, fieldEnd, ',');
                        const int32_t parameter = static_cast<int32_t>(readNumber(number, comma));
                        appendCapped(lists[c], parameter);
                        appendCapped(parsed.active[c], parameter);
                        if (comma == fieldEnd) break;
                        number = comma + 1;
                    }
                }
            }
            field = fieldEnd < lineEnd ? fieldEnd + 1 : lineEnd;
        }
        const size_t keyLength = static_cast<size_t>(keyEnd - at);
        // Shorter keys, such as the empty closing line, are not stored, but bindings on such a
        // line have already gone into parsed.active.
        if (keyLength > 3 && parsed.store.size() < kMaxContexts) {
            // emplace keeps an earlier line of the same key.
            parsed.store.emplace(std::string(at, keyEnd), lists);
        }
        at = next;
    }
    return parsed;
}

void MidiLearnMap::loadText(const char* data, size_t size) {
    if (data == nullptr) return;
    // Parse without the guard; merge under it.
    Parsed parsed = parse(data, size);
    Guard guard(*this);
    for (int32_t c = 0; c < kControllers; ++c) {
        // Bindings of variants that are not current route as well, until the next rebuild narrows
        // the lists to the current ones.
        for (const int32_t p : parsed.active[c]) appendCapped(active_[c], p);
    }
    for (auto& entry : parsed.store) {
        if (store_.size() >= kMaxContexts) break;
        // A context already in the store wins over the file's; its lists are not merged.
        if (store_.find(entry.first) == store_.end()) store_.emplace(entry.first, std::move(entry.second));
    }
    prepareForLearning();
}

void MidiLearnMap::replaceStore(const std::string& text) {
    Parsed parsed = parse(text.data(), text.size());
    Guard guard(*this);
    store_ = std::move(parsed.store);
    spare_.clear();
    // The active lists come from the current variants alone here; parsed.active is not used,
    // unlike in loadText.
    rebuild();
    prepareForLearning();
}

namespace {

/// The controllers that bind `parameter` in one context's lists, in order.
std::vector<int32_t> controllersOf(const std::map<std::string, MidiLearnMap::Lists>& store, const std::string& key,
                                   int32_t parameter) {
    // A missing context and one that does not bind the parameter both give an empty result, so the
    // merge treats them alike. Ascending order makes two results comparable with ==.
    std::vector<int32_t> controllers;
    const auto found = store.find(key);
    if (found == store.end()) return controllers;
    for (int32_t c = 0; c < MidiLearnMap::kControllers; ++c) {
        for (const int32_t p : found->second[static_cast<size_t>(c)])
            if (p == parameter) controllers.push_back(c);
    }
    return controllers;
}

}  // namespace

std::string MidiLearnMap::mergeTexts(const std::string& base, const std::string& ours, const std::string& theirs) {
    const Parsed baseStore = parse(base.data(), base.size());
    const Parsed theirStore = parse(theirs.data(), theirs.size());
    std::map<std::string, Lists> merged = parse(ours.data(), ours.size()).store;
    // A copy of our side as it was, because merged changes during the loop and the comparison must
    // not see changes already taken over.
    const std::map<std::string, Lists> mine = merged;
    // Per context and parameter: where this process left a parameter as it
    // found it, the other writer's change to it is taken; where this process
    // changed it, this process's bindings stay.
    for (const auto* side : {&baseStore.store, &theirStore.store}) {
        // Both sides are walked: a parameter the other writer unbound may appear only in base, a
        // newly bound one only in theirs.
        for (const auto& entry : *side) {
            const std::string& key = entry.first;
            std::vector<int32_t> parameters;
            for (const auto& list : entry.second) parameters.insert(parameters.end(), list.begin(), list.end());
            std::sort(parameters.begin(), parameters.end());
            parameters.erase(std::unique(parameters.begin(), parameters.end()), parameters.end());
            for (const int32_t p : parameters) {
                const std::vector<int32_t> before = controllersOf(baseStore.store, key, p);
                const std::vector<int32_t> now = controllersOf(theirStore.store, key, p);
                // If base has 3 on controller 7 and theirs has it on 10, ours still on 7 takes 10;
                // ours moved to 12 differs from base and keeps 12.
                if (now == before || controllersOf(mine, key, p) != before) continue;
                // A full store takes no new context, but contexts it already has still receive
                // changes.
                if (merged.size() >= kMaxContexts && merged.find(key) == merged.end()) continue;
                Lists& lists = merged[key];
                for (auto& list : lists) removeAll(list, p);
                for (const int32_t c : now) appendCapped(lists[static_cast<size_t>(c)], p);
            }
        }
    }
    return formatStore(merged);
}

bool MidiLearnMap::load(const std::string& path) {
    std::string bytes;
    if (path.empty() || platform::readFile(path, kMaxFileSize, bytes) != platform::ReadFileResult::ok) return false;
    loadText(bytes.data(), bytes.size());
    return true;
}

// --- Inspection --------------------------------------------------------------------------------

std::string MidiLearnMap::armedContext() const {
    Guard guard(*this);
    return armedContext_;
}

std::vector<int32_t> MidiLearnMap::activeBindings(int32_t controller) const {
    if (controller < 0 || controller >= kControllers) return {};
    Guard guard(*this);
    // Returned as a copy, so the caller's list stays valid when the guard is gone and learning
    // changes the original.
    return active_[controller];
}

std::vector<int32_t> MidiLearnMap::storedBindings(const std::string& context, int32_t controller) const {
    if (controller < 0 || controller >= kControllers) return {};
    Guard guard(*this);
    const auto found = store_.find(context);
    return found == store_.end() ? std::vector<int32_t>() : found->second[controller];
}

bool MidiLearnMap::hasStoredContext(const std::string& context) const {
    Guard guard(*this);
    return store_.count(context) != 0;
}
