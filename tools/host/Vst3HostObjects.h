/*
 * Answers the calls a plug-in makes back into its host from plain containers, with public fields
 * that the host can fill or read directly. For a block, host code puts notes in an event list and
 * parameter points in queues, and the plug-in reads them back by index; the same interfaces let it
 * add entries of its own. Bytes written to a stream can be read again after a seek back to the
 * start. A view registers its handlers and timers with the frame, and they run when the host calls
 * idle(). Nothing here takes a lock; only the edit counter is atomic.
 */
#pragma once
// The objects a VST3 host hands a plug-in: the application, a component
// handler, a stream over memory, an event list and parameter queues. They
// are static or owned by their maker: their reference counts never end them.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "vst3/Vst3Interfaces.h"
#include "vst3/Vst3Query.h"

namespace vst3host {

// Supplies the three base calls for a class with a single interface. Because addRef and release
// always return 1 and delete nothing, whoever makes the object must keep it alive for as long as a
// plug-in may hold a pointer to it.
template <class Interface>
class HostObject : public Interface {
public:
    vst3::tresult TOLVANE_VST3_CALL queryInterface(const char* iid, void** object) override {
        return vst3::answerQuery<vst3::Offers<Interface, vst3::FUnknown>>(this, iid, object);
    }
    uint32_t TOLVANE_VST3_CALL addRef() override { return 1; }
    uint32_t TOLVANE_VST3_CALL release() override { return 1; }
};

class HostApplication final : public HostObject<vst3::IHostApplication> {
public:
    // Widens the ASCII text one character at a time and ends it with a zero: 12 characters plus
    // the terminator, well within the 128 of a String128.
    vst3::tresult TOLVANE_VST3_CALL getName(vst3::String128 name) override {
        const char* text = "tolvane-host";
        size_t i = 0;
        for (; text[i]; ++i) name[i] = static_cast<vst3::char16>(text[i]);
        name[i] = 0;
        return vst3::kResultOk;
    }
    // No object can be made through this host, whatever class is asked for; the out pointer is
    // cleared so the caller is not left with a stale one.
    vst3::tresult TOLVANE_VST3_CALL createInstance(char*, char*, void** object) override {
        if (object) *object = nullptr;
        return vst3::kNoInterface;
    }
};

class ComponentHandler final : public HostObject<vst3::IComponentHandler> {
public:
    // Counts the performEdit calls. Only the number is kept, not the parameter or its value; being
    // atomic, it can be read while another thread edits.
    std::atomic<long> edits{0};
    vst3::tresult TOLVANE_VST3_CALL beginEdit(vst3::ParamID) override { return vst3::kResultOk; }
    vst3::tresult TOLVANE_VST3_CALL performEdit(vst3::ParamID, vst3::ParamValue) override {
        ++edits;
        return vst3::kResultOk;
    }
    vst3::tresult TOLVANE_VST3_CALL endEdit(vst3::ParamID) override { return vst3::kResultOk; }
    vst3::tresult TOLVANE_VST3_CALL restartComponent(int32_t) override { return vst3::kResultOk; }
};

/// A stream over bytes in memory; reads hand out at most `piece` bytes at a time.
class MemoryStream final : public HostObject<vst3::IBStream> {
public:
    std::vector<char> bytes;
    int64_t position = 0;
    // Lower this to make reads come back short, so that a reader has to loop. With piece 3 and 8
    // bytes stored, reads of 8 return 3, 3, 2 and then 0.
    int32_t piece = 1 << 30;

    vst3::tresult TOLVANE_VST3_CALL read(void* buffer, int32_t count, int32_t* done) override {
        const int64_t left = static_cast<int64_t>(bytes.size()) - position;
        // The smallest of the bytes left, the count asked for and the piece limit, but never below
        // zero: a position past the end or a negative count reads nothing. The end of the data is
        // therefore reported as zero bytes with kResultOk, not as an error.
        const int32_t n = static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>({left, count, piece})));
        if (n > 0) std::memcpy(buffer, bytes.data() + position, static_cast<size_t>(n));
        position += n;
        if (done) *done = n;
        return vst3::kResultOk;
    }
    vst3::tresult TOLVANE_VST3_CALL write(void* buffer, int32_t count, int32_t* done) override {
        if (count < 0 || !buffer) return vst3::kInvalidArgument;
        // Grows the buffer only when the write passes its end, so writing in the middle overwrites
        // and keeps what follows. After a seek beyond the end, resize fills the gap with zeros.
        if (static_cast<size_t>(position) + static_cast<size_t>(count) > bytes.size())
            bytes.resize(static_cast<size_t>(position) + static_cast<size_t>(count));
        std::memcpy(bytes.data() + position, buffer, static_cast<size_t>(count));
        position += count;
        if (done) *done = count;
        return vst3::kResultOk;
    }
    vst3::tresult TOLVANE_VST3_CALL seek(int64_t to, int32_t mode, int64_t* result) override {
        // Any mode other than set or current counts from the end. With 10 bytes stored, an offset
        // of -4 from the end gives position 6.
        const int64_t base = mode == kSeekSet ? 0 : mode == kSeekCur ? position : static_cast<int64_t>(bytes.size());
        // A target before the start is refused and the position stays as it was; one past the end
        // is accepted.
        if (base + to < 0) return vst3::kInvalidArgument;
        position = base + to;
        if (result) *result = position;
        return vst3::kResultOk;
    }
    vst3::tresult TOLVANE_VST3_CALL tell(int64_t* at) override {
        if (!at) return vst3::kInvalidArgument;
        *at = position;
        return vst3::kResultOk;
    }
};

class EventList final : public HostObject<vst3::IEventList> {
public:
    std::vector<vst3::Event> events;
    int32_t TOLVANE_VST3_CALL getEventCount() override { return static_cast<int32_t>(events.size()); }
    vst3::tresult TOLVANE_VST3_CALL getEvent(int32_t index, vst3::Event& e) override {
        if (index < 0 || index >= getEventCount()) return vst3::kInvalidArgument;
        e = events[static_cast<size_t>(index)];
        return vst3::kResultOk;
    }
    vst3::tresult TOLVANE_VST3_CALL addEvent(vst3::Event& e) override {
        // Stores a copy in the order of the calls. The list does not sort by sample offset, so
        // whoever fills it decides the order, and it grows until its owner clears it.
        events.push_back(e);
        return vst3::kResultOk;
    }
};

// The points of one parameter within a block, each a sample offset and a value.
class ValueQueue final : public HostObject<vst3::IParamValueQueue> {
public:
    vst3::ParamID id = 0;
    std::vector<std::pair<int32_t, double>> points;
    vst3::ParamID TOLVANE_VST3_CALL getParameterId() override { return id; }
    int32_t TOLVANE_VST3_CALL getPointCount() override { return static_cast<int32_t>(points.size()); }
    vst3::tresult TOLVANE_VST3_CALL getPoint(int32_t index, int32_t& offset, vst3::ParamValue& value) override {
        if (index < 0 || index >= getPointCount()) return vst3::kInvalidArgument;
        offset = points[static_cast<size_t>(index)].first;
        value = points[static_cast<size_t>(index)].second;
        return vst3::kResultOk;
    }
    vst3::tresult TOLVANE_VST3_CALL addPoint(int32_t offset, vst3::ParamValue value, int32_t& index) override {
        // The point goes at the end, so its index is the size before the insertion. Points are
        // neither sorted nor merged by offset; the caller has to add them in time order.
        index = static_cast<int32_t>(points.size());
        points.emplace_back(offset, value);
        return vst3::kResultOk;
    }
};

// A pool of queues of which the first `used` are in play. Entries past that count may hold an old
// id, so lookups must stop at `used`.
class ParameterChanges final : public HostObject<vst3::IParameterChanges> {
public:
    std::vector<ValueQueue> queues;
    size_t used = 0;
    // All queues are made up front because addParameterData hands out pointers into the vector;
    // growing it later would move the queues and leave those pointers dangling.
    ParameterChanges() { queues.resize(512); }
    void clear() {
        // Empties only the queues in play. The vectors keep their capacity, so later blocks can
        // usually reuse it without allocating.
        for (size_t i = 0; i < used; ++i) queues[i].points.clear();
        used = 0;
    }
    void add(vst3::ParamID id, int32_t offset, double value) {
        int32_t index = 0;
        // When 512 different parameters already have a queue, a further one gets none and its
        // change is dropped without notice.
        if (vst3::IParamValueQueue* q = addParameterData(id, index)) q->addPoint(offset, value, index);
    }
    int32_t TOLVANE_VST3_CALL getParameterCount() override { return static_cast<int32_t>(used); }
    vst3::IParamValueQueue* TOLVANE_VST3_CALL getParameterData(int32_t index) override {
        return index >= 0 && static_cast<size_t>(index) < used ? &queues[static_cast<size_t>(index)] : nullptr;
    }
    vst3::IParamValueQueue* TOLVANE_VST3_CALL addParameterData(const vst3::ParamID& id, int32_t& index) override {
        // Each id has at most one queue: a second change of the same parameter finds the first
        // queue again, and its point joins the others there.
        for (size_t i = 0; i < used; ++i)
            if (queues[i].id == id) {
                index = static_cast<int32_t>(i);
                return &queues[i];
            }
        if (used == queues.size()) return nullptr;
        index = static_cast<int32_t>(used);
        queues[used].id = id;
        queues[used].points.clear();
        return &queues[used++];
    }
};

/// The frame a host gives a view, with its run loop: timers the view
/// registers fire from idle() on the host's thread; a resize request is kept
/// for the host's window.
class Frame final : public vst3::IPlugFrame, public vst3::IRunLoop {
public:
    // With two interface bases the cast matters: each has its own address inside the object, and
    // the caller uses the pointer as the interface it asked for. FUnknown is reached through
    // IPlugFrame, since a direct cast would be ambiguous.
    vst3::tresult TOLVANE_VST3_CALL queryInterface(const char* iid, void** object) override {
        if (!object) return vst3::kInvalidArgument;
        *object = nullptr;
        if (vst3::FUnknown::iid.is(iid) || vst3::IPlugFrame::iid.is(iid))
            *object = static_cast<vst3::IPlugFrame*>(this);
        else if (vst3::IRunLoop::iid.is(iid))
            *object = static_cast<vst3::IRunLoop*>(this);
        return *object ? vst3::kResultOk : vst3::kNoInterface;
    }
    uint32_t TOLVANE_VST3_CALL addRef() override { return 1; }
    uint32_t TOLVANE_VST3_CALL release() override { return 1; }

    vst3::tresult TOLVANE_VST3_CALL resizeView(vst3::IPlugView* view, vst3::ViewRect* size) override {
        if (!view || !size) return vst3::kInvalidArgument;
        // The size is recorded before the view is told, so it is already in place if onSize calls
        // back. The flag stays set until the window's owner resets it.
        requested = *size;
        resizeRequested = true;
        view->onSize(size);
        return vst3::kResultOk;
    }
    // This host does not poll the descriptors: each handler runs on every
    // idle, as if its descriptor were readable (the editor's event handling
    // never blocks).
    vst3::tresult TOLVANE_VST3_CALL registerEventHandler(vst3::IEventHandler* handler, int fd) override {
        if (!handler || fd < 0) return vst3::kInvalidArgument;
        // The same handler may be listed with several descriptors; it then runs once for each, and
        // unregistering removes all its entries.
        handlers.emplace_back(handler, fd);
        return vst3::kResultOk;
    }
    vst3::tresult TOLVANE_VST3_CALL unregisterEventHandler(vst3::IEventHandler* handler) override {
        handlers.erase(std::remove_if(handlers.begin(), handlers.end(),
                                      [&](const std::pair<vst3::IEventHandler*, int>& h) { return h.first == handler; }),
                       handlers.end());
        return vst3::kResultOk;
    }
    vst3::tresult TOLVANE_VST3_CALL registerTimer(vst3::ITimerHandler* handler, uint64_t) override {
        if (!handler) return vst3::kInvalidArgument;
        // A timer already listed is not added twice, so it fires once per idle(). The interval is
        // ignored: the pace is that of the idle() calls.
        if (std::find(timers.begin(), timers.end(), handler) == timers.end()) timers.push_back(handler);
        return vst3::kResultOk;
    }
    vst3::tresult TOLVANE_VST3_CALL unregisterTimer(vst3::ITimerHandler* handler) override {
        timers.erase(std::remove(timers.begin(), timers.end(), handler), timers.end());
        return vst3::kResultOk;
    }
    /// Runs every registered event handler and timer once (one may unregister itself).
    void idle() {
        // Loops over a copy, since a handler that registers or unregisters changes the real list
        // and would invalidate the iterators.
        const std::vector<std::pair<vst3::IEventHandler*, int>> watched = handlers;
        for (const auto& [handler, fd] : watched) handler->onFDIsSet(fd);
        // Copied only after the event handlers have run, so timers they added or removed are
        // already taken into account.
        const std::vector<vst3::ITimerHandler*> due = timers;
        for (vst3::ITimerHandler* t : due) t->onTimer();
    }

    std::vector<vst3::ITimerHandler*> timers;
    std::vector<std::pair<vst3::IEventHandler*, int>> handlers;
    vst3::ViewRect requested{};
    bool resizeRequested = false;
};

}  // namespace vst3host
