#pragma once
// A timer on the user-interface thread for a view the host gives no run loop
// (Windows: the thread's message loop runs it). Linux views use the host's
// run loop; there the system timer starts nothing.
#include <cstdint>

class SystemTimer {
public:
    using Callback = void (*)(void* context);
    SystemTimer() = default;
    ~SystemTimer() { stop(); }
    SystemTimer(const SystemTimer&) = delete;
    SystemTimer& operator=(const SystemTimer&) = delete;

    /// Calls callback(context) every `milliseconds`; false when the system has none to offer.
    bool start(uint32_t milliseconds, Callback callback, void* context);
    void stop();

private:
    uintptr_t id_ = 0;
    Callback callback_ = nullptr;
    void* context_ = nullptr;
    friend struct SystemTimerRegistry;
};
