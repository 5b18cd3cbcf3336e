// Hardware-fault translation on 32-bit Windows.
//
// Each guarded call links a structured-exception registration of its own into
// the calling thread's handler chain (fs:[0]) for as long as its body runs, so
// the translation is active exactly inside guarded calls, per thread, and
// nothing of ours stands in the chain anywhere else. Handlers further down the
// chain (inside the body) still get the first chance, as with a frame-based
// translator.
//
// GCC's exceptions on this target are table-driven (DWARF), so they cannot be
// thrown from inside the system's exception dispatch. The handler therefore
// records the fault, unwinds the handler frames below its own (RtlUnwind, as
// every x86 frame handler does before it takes over), and jumps back to the
// guard, which throws the vstexception::Exception from ordinary code.

#include <windows.h>

#include <cstdint>

#include "platform/Exception.h"
#include "platform/FaultGuard.h"
#include "platform/FaultRecord_win32.h"

#if !defined(__i386__)
#error "The Windows fault translation is written for 32-bit x86"
#endif

namespace platform {
namespace {

using vstexception::FaultRecord;
using vstexception::Registers;

struct SehRegistration {
    SehRegistration* previous;
    void* handler;
};

struct RecoveryPoint {
    SehRegistration registration;  // first: the dispatcher hands us its address
    void* env[5];                  // __builtin_setjmp buffer
    FaultRecord record;
    Registers registers;
    uint32_t mxcsr = 0x1F80;
    uint16_t x87Control = 0x027F;
    bool faulted = false;
};

SehRegistration* currentRegistration() {
    SehRegistration* r;
    asm volatile("movl %%fs:0, %0" : "=r"(r));
    return r;
}

void setCurrentRegistration(SehRegistration* r) { asm volatile("movl %0, %%fs:0" ::"r"(r) : "memory"); }

bool hasSse() {
    static const bool sse = [] {
        unsigned a = 1, b, c, d;
        asm volatile("cpuid" : "+a"(a), "=b"(b), "=c"(c), "=d"(d));
        return (d & (1u << 25)) != 0;
    }();
    return sse;
}

// RtlUnwind to `frame`: calls the unwind handlers of every registration below
// ours and leaves fs:[0] at ours. It does not keep ebx, esi and edi on every
// Windows version, so they are saved around the call.
void unwindTo(SehRegistration* frame, EXCEPTION_RECORD* record) {
    asm volatile(
        "pushl %%ebx\n\t"
        "pushl %%esi\n\t"
        "pushl %%edi\n\t"
        "pushl %%ebp\n\t"
        "pushl $0\n\t"
        "pushl %1\n\t"
        "pushl $1f\n\t"
        "pushl %0\n\t"
        "call _RtlUnwind@16\n"
        "1:\n\t"
        "popl %%ebp\n\t"
        "popl %%edi\n\t"
        "popl %%esi\n\t"
        "popl %%ebx\n\t"
        :
        : "r"(frame), "r"(record)
        : "eax", "ecx", "edx", "memory", "cc");
}

[[noreturn]] __attribute__((noinline)) void landFromFault(RecoveryPoint* rp) {
    // Reset the x87 unit (pending exceptions, values the abandoned frames left
    // on its stack) and the sticky SSE flags, and put back the control words
    // the guarded call started with.
    asm volatile("fninit\n\tfldcw %0" ::"m"(rp->x87Control));
    if (hasSse()) asm volatile("ldmxcsr %0" ::"m"(rp->mxcsr));
    __builtin_longjmp(rp->env, 1);
}

extern "C" EXCEPTION_DISPOSITION __cdecl tolvaneGuardHandler(EXCEPTION_RECORD* record, void* frame, CONTEXT* context,
                                                            void* /*dispatcherContext*/) {
    if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) return ExceptionContinueSearch;
    auto* rp = static_cast<RecoveryPoint*>(frame);
    if (rp->faulted || !translatable(record->ExceptionCode)) return ExceptionContinueSearch;
    rp->faulted = true;

    FaultRecord& f = rp->record;
    f = platform::faultRecordOf(*record);

    Registers& r = rp->registers;
    r.eax = context->Eax;
    r.ebx = context->Ebx;
    r.ecx = context->Ecx;
    r.edx = context->Edx;
    r.edi = context->Edi;
    r.esi = context->Esi;
    r.ebp = context->Ebp;
    r.esp = context->Esp;
    r.eip = context->Eip;
    platform::copySegmentsAndFlags(*context, r);

    unwindTo(&rp->registration, record);
    landFromFault(rp);
}

// Runs the body with our registration at the head of the thread's chain.
__attribute__((noinline)) void callBody(RecoveryPoint& rp, void (*body)(void*), void* context) {
    rp.registration.previous = currentRegistration();
    rp.registration.handler = reinterpret_cast<void*>(&tolvaneGuardHandler);
    setCurrentRegistration(&rp.registration);
    try {
        body(context);
    } catch (...) {
        setCurrentRegistration(rp.registration.previous);
        throw;
    }
    setCurrentRegistration(rp.registration.previous);
}

// False when the body faulted; the fault is then described in `rp`.
__attribute__((noinline)) bool runToRecoveryPoint(RecoveryPoint& rp, void (*body)(void*), void* context) {
    if (__builtin_setjmp(rp.env) != 0) {
        setCurrentRegistration(rp.registration.previous);
        return false;
    }
    callBody(rp, body, context);
    return true;
}

}  // namespace

void runWithFaultTranslation(void (*body)(void*), void* context) {
    RecoveryPoint rp;
    asm volatile("fnstcw %0" : "=m"(rp.x87Control));
    if (hasSse()) asm volatile("stmxcsr %0" : "=m"(rp.mxcsr));
    if (!runToRecoveryPoint(rp, body, context)) vstexception::translateStructuredException(rp.record, rp.registers);
}

}  // namespace platform
