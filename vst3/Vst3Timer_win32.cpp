/*
 * Runs periodic callbacks from the Windows message loop without a window. Starting a timer enters
 * it in a fixed table shared by the process; each tick looks its id up there and calls the stored
 * callback, and stopping takes the entry out again. One mutex guards the table.
 */
#include "vst3/Vst3Timer.h"

#include <windows.h>

#include <mutex>

// Thread timers (no window): the system hands the callback only the timer's
// id, which the registry maps back to its SystemTimer.
struct SystemTimerRegistry {
    static constexpr int kSlots = 64;
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static SystemTimer** slots() {
        static SystemTimer* s[kSlots] = {};
        return s;
    }
    static void CALLBACK fire(HWND, UINT, UINT_PTR id, DWORD) {
        SystemTimer* timer = nullptr;
        {
            std::lock_guard<std::mutex> hold(mutex());
            for (int i = 0; i < kSlots; ++i)
                if (slots()[i] && slots()[i]->id_ == id) timer = slots()[i];
        }
        // Called with the lock released, because the callback may stop or restart its timer, which
        // takes the same non-recursive mutex.
        if (timer && timer->callback_) timer->callback_(timer->context_);
    }
};

bool SystemTimer::start(uint32_t milliseconds, Callback callback, void* context) {
    // Must come before the lock, which stop() takes itself.
    stop();
    std::lock_guard<std::mutex> hold(SystemTimerRegistry::mutex());
    SystemTimer** slots = SystemTimerRegistry::slots();
    int free = -1;
    for (int i = 0; i < SystemTimerRegistry::kSlots && free < 0; ++i)
        if (!slots[i]) free = i;
    if (free < 0) return false;
    // Without a window the system picks the id. A slot is already found by now, so a full table
    // leaves no timer running.
    const UINT_PTR id = SetTimer(nullptr, 0, milliseconds, &SystemTimerRegistry::fire);
    if (!id) return false;
    id_ = id;
    callback_ = callback;
    context_ = context;
    slots[free] = this;
    return true;
}

void SystemTimer::stop() {
    if (!id_) return;
    KillTimer(nullptr, id_);
    std::lock_guard<std::mutex> hold(SystemTimerRegistry::mutex());
    SystemTimer** slots = SystemTimerRegistry::slots();
    for (int i = 0; i < SystemTimerRegistry::kSlots; ++i)
        if (slots[i] == this) slots[i] = nullptr;
    id_ = 0;
    callback_ = nullptr;
}
