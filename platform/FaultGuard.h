#pragma once
#include <type_traits>
#include <utility>

namespace platform {

/// Runs `body(context)` with hardware faults translated: a processor fault
/// inside the body (access violation, division by zero, ...) leaves this call
/// as a vstexception::Exception. Faults outside such a call reach whatever
/// handler the process had before us.
void runWithFaultTranslation(void (*body)(void*), void* context);

template <class F>
void withFaultTranslation(F&& f) {
    using Fn = std::remove_reference_t<F>;
    runWithFaultTranslation([](void* c) { (*static_cast<Fn*>(c))(); }, const_cast<void*>(static_cast<const void*>(&f)));
}

}  // namespace platform
