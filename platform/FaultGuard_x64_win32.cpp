// Hardware-fault translation on 64-bit Windows.
//
// On x86-64 the structured-exception handlers of a thread are not a chain in
// memory but a table: the dispatcher walks the stack frame by frame and asks
// the language handler that each function's unwind information names. So each
// guarded call runs its body through a small function of its own,
// `tolvaneGuardedCall` below, whose unwind information names our handler for
// the search phase. The translation is therefore active exactly while that
// frame is on the stack, per thread, and in the same order as frame-based
// handlers: a handler of a deeper frame (code inside the body, a host's own
// handler around a callback we make from inside it) gets the fault first, the
// handlers of the frames above ours (the host's guard around its call into
// the plug-in) see it only when we decline, and a thread without such a frame
// never meets our handler. Vectored handlers a host installed come before every
// frame, as they do on 32-bit Windows.
//
// When the handler takes a fault it records the fault's code, addresses and
// registers, points the faulting context at the recovery code inside
// `tolvaneGuardedCall` with the stack pointer of that frame, and lets the
// dispatcher resume it. The frames between the fault and the guard are
// abandoned, not unwound (no destructors run, as on the other systems); the
// recovery code restores the registers that the Windows x64 convention has
// the callee keep (saved by the function's prologue), resets the x87 unit and
// puts back the SSE and x87 control words, and returns 1 to the guard, which
// throws the vstexception::Exception from ordinary code.
//
// What a fault carries into the report: the integer registers RAX..RSP and
// RIP under the report's names (eax..esp, eip; full 64-bit values), EFLAGS
// and the segment registers. R8..R15 and the vector registers have no place
// in the report's layout and are left out. Exceptions raised as
// non-continuable (only software raises those) are not taken: their context
// may not be resumed, and they go on to the handlers above us.

#include <windows.h>

#include <cstdint>

#include "platform/Exception.h"
#include "platform/FaultGuard.h"
#include "platform/FaultRecord_win32.h"

#if !defined(__x86_64__)
#error "This fault translation is written for x86-64 Windows"
#endif

namespace platform {
namespace {

using vstexception::FaultRecord;
using vstexception::Registers;

struct RecoveryPoint {
    FaultRecord record;
    Registers registers;
    bool faulted = false;
};

// 64-bit Windows reports SSE exceptions as "multiple faults" or "multiple
// traps"; the report names the exception, decoded from MXCSR as for the x87
// unit. An x87 exception traps at the next waiting instruction; the fault is
// the x87 instruction the unit last ran (its 64-bit address in the save
// area), as 32-bit Windows reports it.
constexpr DWORD kFloatMultipleFaults = 0xC00002B4u;
constexpr DWORD kFloatMultipleTraps = 0xC00002B5u;

void describeFloatingPoint(const CONTEXT& context, FaultRecord& f) {
    using namespace vstexception;
    if (f.code == kFloatMultipleFaults || f.code == kFloatMultipleTraps) {
        const DWORD csr = context.MxCsr;
        const uint32_t code = floatingPointFaultCode(csr & ~(csr >> 7) & 0x3F, false);
        if (code != 0) f.code = code;
        return;
    }
    const XMM_SAVE_AREA32& fp = context.FltSave;
    const bool x87Error = (fp.StatusWord & 0x80) != 0;
    if (f.code >= kFloatDenormalOperand && f.code <= kFloatUnderflow && x87Error) {
        const uint64_t ip = fp.ErrorOffset | (static_cast<uint64_t>(fp.ErrorSelector) << 32) |
                            (static_cast<uint64_t>(fp.Reserved2) << 48);
        if (ip != 0) f.faultAddress = static_cast<uintptr_t>(ip);
    }
}

}  // namespace
}  // namespace platform

// The frame of a guarded call, from the stack pointer after the prologue:
//   [rsp+0]    32 bytes the callee may use (the convention's home area)
//   [rsp+32]   the RecoveryPoint*
//   [rsp+40]   MXCSR at entry, [rsp+44] x87 control word at entry
//   [rsp+48]   xmm6..xmm15, 16 bytes each
//   [rsp+216]  rbp, rbx, rdi, rsi, r12..r15 as pushed, then the return address
// tolvaneGuardedCall(body, context, recovery point):
// 0 when the body returned, 1 when our handler took a fault in it.
extern "C" int tolvaneGuardedCall(void (*body)(void*), void* context, void* recoveryPoint);
extern "C" char tolvaneGuardRecovery[];
extern "C" EXCEPTION_DISPOSITION tolvaneGuardHandler(EXCEPTION_RECORD* record, void* establisherFrame,
                                                     CONTEXT* context, void* dispatcherContext);

asm(R"(
    .text
    .p2align 4
    .globl tolvaneGuardedCall
    .def tolvaneGuardedCall; .scl 2; .type 32; .endef
    .seh_proc tolvaneGuardedCall
tolvaneGuardedCall:
    pushq %rbp
    .seh_pushreg %rbp
    pushq %rbx
    .seh_pushreg %rbx
    pushq %rdi
    .seh_pushreg %rdi
    pushq %rsi
    .seh_pushreg %rsi
    pushq %r12
    .seh_pushreg %r12
    pushq %r13
    .seh_pushreg %r13
    pushq %r14
    .seh_pushreg %r14
    pushq %r15
    .seh_pushreg %r15
    subq $216, %rsp
    .seh_stackalloc 216
    movaps %xmm6, 48(%rsp)
    .seh_savexmm %xmm6, 48
    movaps %xmm7, 64(%rsp)
    .seh_savexmm %xmm7, 64
    movaps %xmm8, 80(%rsp)
    .seh_savexmm %xmm8, 80
    movaps %xmm9, 96(%rsp)
    .seh_savexmm %xmm9, 96
    movaps %xmm10, 112(%rsp)
    .seh_savexmm %xmm10, 112
    movaps %xmm11, 128(%rsp)
    .seh_savexmm %xmm11, 128
    movaps %xmm12, 144(%rsp)
    .seh_savexmm %xmm12, 144
    movaps %xmm13, 160(%rsp)
    .seh_savexmm %xmm13, 160
    movaps %xmm14, 176(%rsp)
    .seh_savexmm %xmm14, 176
    movaps %xmm15, 192(%rsp)
    .seh_savexmm %xmm15, 192
    .seh_handler tolvaneGuardHandler, @except
    .seh_endprologue
    movq %r8, 32(%rsp)
    stmxcsr 40(%rsp)
    fnstcw 44(%rsp)
    movq %rcx, %rax
    movq %rdx, %rcx
    callq *%rax
    xorl %eax, %eax
    jmp 1f
    .globl tolvaneGuardRecovery
tolvaneGuardRecovery:
    # Entered from the handler with rsp back at this frame. Pending x87
    # exceptions and sticky SSE flags of the fault would trap again at the
    # next floating-point instruction, and the abandoned frames may have left
    # values on the x87 stack.
    fninit
    fldcw 44(%rsp)
    ldmxcsr 40(%rsp)
    movl $1, %eax
1:
    movaps 48(%rsp), %xmm6
    movaps 64(%rsp), %xmm7
    movaps 80(%rsp), %xmm8
    movaps 96(%rsp), %xmm9
    movaps 112(%rsp), %xmm10
    movaps 128(%rsp), %xmm11
    movaps 144(%rsp), %xmm12
    movaps 160(%rsp), %xmm13
    movaps 176(%rsp), %xmm14
    movaps 192(%rsp), %xmm15
    addq $216, %rsp
    popq %r15
    popq %r14
    popq %r13
    popq %r12
    popq %rsi
    popq %rdi
    popq %rbx
    popq %rbp
    retq
    .seh_endproc
)");

extern "C" EXCEPTION_DISPOSITION tolvaneGuardHandler(EXCEPTION_RECORD* record, void* establisherFrame,
                                                     CONTEXT* context, void* /*dispatcherContext*/) {
    // Registered for the search phase only; unwinds pass without calling us.
    if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND | EXCEPTION_NONCONTINUABLE))
        return ExceptionContinueSearch;
    char* frame = static_cast<char*>(establisherFrame);
    auto* rp = *reinterpret_cast<platform::RecoveryPoint**>(frame + 32);
    if (rp->faulted || !platform::translatable(record->ExceptionCode)) return ExceptionContinueSearch;
    rp->faulted = true;

    vstexception::FaultRecord& f = rp->record;
    f = platform::faultRecordOf(*record);
    platform::describeFloatingPoint(*context, f);

    vstexception::Registers& r = rp->registers;
    r.eax = context->Rax;
    r.ebx = context->Rbx;
    r.ecx = context->Rcx;
    r.edx = context->Rdx;
    r.edi = context->Rdi;
    r.esi = context->Rsi;
    r.ebp = context->Rbp;
    r.esp = context->Rsp;
    r.eip = context->Rip;
    platform::copySegmentsAndFlags(*context, r);

    // Resume at the recovery code with the guard's own stack pointer (the
    // establisher frame of a function without a frame register).
    context->Rsp = reinterpret_cast<DWORD64>(frame);
    context->Rip = reinterpret_cast<DWORD64>(&tolvaneGuardRecovery[0]);
    context->EFlags &= ~static_cast<DWORD>(0x400);  // direction flag clear, as the convention expects
    return ExceptionContinueExecution;
}

namespace platform {

void runWithFaultTranslation(void (*body)(void*), void* context) {
    RecoveryPoint rp;
    if (tolvaneGuardedCall(body, context, &rp) != 0) vstexception::translateStructuredException(rp.record, rp.registers);
}

}  // namespace platform
