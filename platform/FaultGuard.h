#pragma once
#include <type_traits>
#include <utility>

namespace platform {

/// Runs `body(context)` with hardware faults translated: a processor fault on
/// the calling thread inside the body (access violation, division by zero,
/// illegal instruction, ...) leaves this call as a vstexception::Exception
/// (vstexception::translateStructuredException) instead of taking the process
/// down. Ordinary C++ exceptions from the body pass through unchanged.
///
/// The translation works through a recovery point that this call keeps for
/// its thread: a fault returns control straight to here and the exception is
/// thrown from this call. The frames between the fault and this call are
/// abandoned, not unwound: their destructors do not run and their catch
/// handlers do not see the fault. Catch sites above this call (between it and
/// the caller's catch) see the exception as usual, and calls nest: a fault
/// goes to the innermost guard of its thread.
///
/// Outside such a call, and on every thread that is not inside one, a fault
/// goes where it would go without us: on Linux to the signal handler the
/// process had installed before ours (or the default action), on Windows to
/// the structured-exception handlers further up the thread's stack (and a
/// handler of the thread's own below the guard, such as a host's around a
/// callback made from inside it, comes before ours).
///
/// Steady-state cost: a few instructions and no system call; the one-time
/// installation of the Linux handlers happens on the first call.
void runWithFaultTranslation(void (*body)(void*), void* context);

template <class F>
void withFaultTranslation(F&& f) {
    using Fn = std::remove_reference_t<F>;
    runWithFaultTranslation([](void* c) { (*static_cast<Fn*>(c))(); }, const_cast<void*>(static_cast<const void*>(&f)));
}

}  // namespace platform
