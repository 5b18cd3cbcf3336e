// Hardware-fault translation on Linux x86-64.
//
// One sigaction handler per fault signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL),
// installed once, chained in front of whatever the process had before. The
// handler looks at a thread-local pointer to the innermost recovery point of
// the faulting thread:
// - none (the fault is not inside a guarded call of this thread): the signal
//   goes on to the previous handler, with the mask and flags that handler
//   asked for, or to the default action;
// - one: the handler stores the fault's code, addresses and registers into the
//   recovery point, points the interrupted context at `landFromFault` and
//   returns. The kernel's sigreturn then leaves the signal frame cleanly
//   (signal mask and alternate stack restored), `landFromFault` resets the
//   floating-point state and jumps to the guard, and the guard throws the
//   vstexception::Exception from ordinary code.
// The handler itself only reads the thread-local pointer (initial-exec, so the
// read never allocates) and writes plain memory.

#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstdint>
#include <cstring>

#include <pthread.h>
#include <sys/ucontext.h>

#include "platform/Exception.h"
#include "platform/FaultGuard.h"

#if !defined(__x86_64__)
#error "The Linux fault translation reads x86-64 signal contexts"
#endif

namespace platform {
namespace {

using vstexception::FaultRecord;
using vstexception::Registers;

struct RecoveryPoint {
    sigjmp_buf env;
    RecoveryPoint* outer = nullptr;
    FaultRecord record;
    Registers registers;
    uint32_t mxcsr = 0x1F80;
    uint16_t x87Control = 0x037F;
    volatile bool faulted = false;
};

// The handler reads this on whatever thread faults, also on host threads that
// never ran a guarded call. The initial-exec model puts it in the static TLS
// block every thread already has, so reading it never allocates (the default
// model would allocate the library's TLS block lazily on a thread's first
// access, which must not happen inside a signal handler).
thread_local RecoveryPoint* t_innermost __attribute__((tls_model("initial-exec"))) = nullptr;

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int kSignalCount = 4;
// Written once, before our handler is installed for that signal.
struct sigaction g_previous[kSignalCount];
std::atomic<bool> g_installed{false};

int slotOf(int sig) {
    for (int i = 0; i < kSignalCount; ++i)
        if (kSignals[i] == sig) return i;
    return -1;
}

// x86 trap numbers as the kernel reports them in REG_TRAPNO.
constexpr greg_t kTrapDivide = 0;
constexpr greg_t kTrapGeneralProtection = 13;
constexpr greg_t kTrapPageFault = 14;
constexpr greg_t kTrapX87 = 16;
constexpr greg_t kTrapSimd = 19;

// Page-fault error code bits.
constexpr greg_t kPageFaultWrite = 0x2;
constexpr greg_t kPageFaultFetch = 0x10;

uint32_t floatingPointCodeFromSigCode(int code) {
    using namespace vstexception;
    switch (code) {
        case FPE_INTDIV: return kIntegerDivideByZero;
        case FPE_INTOVF: return kIntegerOverflow;
        case FPE_FLTDIV: return kFloatDivideByZero;
        case FPE_FLTOVF: return kFloatOverflow;
        case FPE_FLTUND: return kFloatUnderflow;
        case FPE_FLTRES: return kFloatInexactResult;
        case FPE_FLTINV: return kFloatInvalidOperation;
        default: return 0xC000008Cu;  // array bounds exceeded: "Unknown Exception"
    }
}

// A general-protection fault without an address is how Linux reports a
// privileged instruction in user mode; Windows reports those as their own
// code, so decode the few instructions that do this.
bool isPrivilegedInstruction(const unsigned char* p) {
    for (int i = 0; i < 8; ++i, ++p) {  // legacy and REX prefixes
        const unsigned char b = *p;
        if (b == 0x66 || b == 0x67 || b == 0xF2 || b == 0xF3 || b == 0x2E || b == 0x3E || b == 0x26 ||
            b == 0x36 || b == 0x64 || b == 0x65 || (b >= 0x40 && b <= 0x4F))
            continue;
        break;
    }
    const unsigned char op = p[0];
    if (op == 0xF4 || op == 0xFA || op == 0xFB) return true;               // hlt, cli, sti
    if ((op >= 0xE4 && op <= 0xE7) || (op >= 0xEC && op <= 0xEF)) return true;  // in, out
    if (op >= 0x6C && op <= 0x6F) return true;                             // ins, outs
    if (op == 0x0F) {
        const unsigned char op2 = p[1];
        return op2 == 0x00 || op2 == 0x01 || op2 == 0x06 || op2 == 0x08 || op2 == 0x09 ||
               (op2 >= 0x20 && op2 <= 0x23) || op2 == 0x30 || op2 == 0x32;
    }
    return false;
}

void describeFault(int sig, const siginfo_t* info, const ucontext_t* uc, FaultRecord& record, Registers& r) {
    using namespace vstexception;
    const greg_t* g = uc->uc_mcontext.gregs;
    const greg_t trap = g[REG_TRAPNO];
    record = FaultRecord{};
    record.faultAddress = static_cast<uintptr_t>(g[REG_RIP]);

    switch (sig) {
        case SIGSEGV:
        case SIGBUS:
            if (sig == SIGBUS && info->si_code == BUS_ADRALN) {
                record.code = kDatatypeMisalignment;
                break;
            }
            if (sig == SIGSEGV && trap == kTrapGeneralProtection && info->si_addr == nullptr &&
                isPrivilegedInstruction(reinterpret_cast<const unsigned char*>(g[REG_RIP]))) {
                record.code = kPrivilegedInstruction;
                break;
            }
            record.code = kAccessViolation;
            if (trap == kTrapPageFault) {
                const greg_t err = g[REG_ERR];
                record.info0 = (err & kPageFaultFetch) ? 8 : (err & kPageFaultWrite) ? 1 : 0;
            }
            record.info1 = reinterpret_cast<uintptr_t>(info->si_addr);
            break;
        case SIGFPE: {
            uint32_t code = 0;
            const auto* fp = uc->uc_mcontext.fpregs;
            if (trap == kTrapDivide) {
                code = info->si_code == FPE_INTOVF ? kIntegerOverflow : kIntegerDivideByZero;
            } else if (fp != nullptr && trap == kTrapX87) {
                const unsigned pending = fp->swd & ~fp->cwd & 0x3F;
                code = vstexception::floatingPointFaultCode(pending, (fp->swd & 0x40) != 0);
                // The trap comes at the next waiting instruction; the fault is
                // the x87 instruction the unit last ran, as Windows reports it.
                if (fp->rip != 0) record.faultAddress = static_cast<uintptr_t>(fp->rip);
            } else if (fp != nullptr && trap == kTrapSimd) {
                const unsigned pending = fp->mxcsr & ~(fp->mxcsr >> 7) & 0x3F;
                code = vstexception::floatingPointFaultCode(pending, false);
            }
            record.code = code != 0 ? code : floatingPointCodeFromSigCode(info->si_code);
            break;
        }
        case SIGILL:
            record.code = (info->si_code == ILL_PRVOPC || info->si_code == ILL_PRVREG) ? kPrivilegedInstruction
                                                                                       : kIllegalInstruction;
            break;
        default:
            record.code = 0;
            break;
    }

    r.eax = static_cast<uintptr_t>(g[REG_RAX]);
    r.ebx = static_cast<uintptr_t>(g[REG_RBX]);
    r.ecx = static_cast<uintptr_t>(g[REG_RCX]);
    r.edx = static_cast<uintptr_t>(g[REG_RDX]);
    r.edi = static_cast<uintptr_t>(g[REG_RDI]);
    r.esi = static_cast<uintptr_t>(g[REG_RSI]);
    r.ebp = static_cast<uintptr_t>(g[REG_RBP]);
    r.esp = static_cast<uintptr_t>(g[REG_RSP]);
    r.eip = static_cast<uintptr_t>(g[REG_RIP]);
    r.flags = static_cast<uintptr_t>(g[REG_EFL]);
    // REG_CSGSFS packs cs, gs, fs and (with UC_SIGCONTEXT_SS) ss in 16-bit fields.
    const auto segments = static_cast<uint64_t>(g[REG_CSGSFS]);
    r.cs = segments & 0xFFFF;
    r.gs = (segments >> 16) & 0xFFFF;
    r.fs = (segments >> 32) & 0xFFFF;
    uint16_t ss = 0, ds = 0, es = 0;
    asm volatile("movw %%ss, %0\n\tmovw %%ds, %1\n\tmovw %%es, %2" : "=r"(ss), "=r"(ds), "=r"(es));
    constexpr unsigned long kSigcontextSs = 0x2;  // UC_SIGCONTEXT_SS
    r.ss = (uc->uc_flags & kSigcontextSs) ? ((segments >> 48) & 0xFFFF) : ss;
    r.ds = ds;
    r.es = es;
}

// Entered through the context the signal handler rewrote, as if called from
// the faulting instruction, with the recovery point as its argument.
[[noreturn]] __attribute__((noinline, used)) void landFromFault(RecoveryPoint* rp) {
    // Pending x87 exceptions and sticky SSE flags of the fault would trap
    // again at the next floating-point instruction, and the abandoned frames
    // may have left values on the x87 stack: reset the unit and put back the
    // control words the guarded call started with.
    asm volatile("fninit\n\tfldcw %0\n\tldmxcsr %1" ::"m"(rp->x87Control), "m"(rp->mxcsr));
    siglongjmp(rp->env, 1);
}

void redirectToLanding(ucontext_t* uc, RecoveryPoint* rp) {
    greg_t* g = uc->uc_mcontext.gregs;
    // Below the faulting frame and its red zone, 16-byte aligned, then one
    // return address (the fault's) so the landing starts with a call frame.
    auto sp = (static_cast<uintptr_t>(g[REG_RSP]) - 256) & ~static_cast<uintptr_t>(15);
    sp -= sizeof(uintptr_t);
    *reinterpret_cast<uintptr_t*>(sp) = static_cast<uintptr_t>(g[REG_RIP]);
    g[REG_RSP] = static_cast<greg_t>(sp);
    g[REG_RIP] = reinterpret_cast<greg_t>(&landFromFault);
    g[REG_RDI] = reinterpret_cast<greg_t>(rp);
    g[REG_EFL] &= ~static_cast<greg_t>(0x400);  // direction flag clear, as the ABI expects on a call
}

void resetToDefault(int sig) {
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
}

// Hands the signal to the handler that was installed before ours, the way
// the kernel would have delivered it.
void passOn(int sig, siginfo_t* info, void* raw) {
    const int slot = slotOf(sig);
    if (slot < 0) return;
    const struct sigaction& prev = g_previous[slot];
    const bool fault = info != nullptr && info->si_code > 0;

    const bool hasHandler = (prev.sa_flags & SA_SIGINFO) ? prev.sa_sigaction != nullptr
                                                         : (prev.sa_handler != SIG_DFL && prev.sa_handler != SIG_IGN);
    if (!hasHandler) {
        if (!(prev.sa_flags & SA_SIGINFO) && prev.sa_handler == SIG_IGN && !fault) return;
        // Default action: a fault runs its instruction again once we return and
        // now meets the default disposition; a signal sent by someone is sent again.
        resetToDefault(sig);
        if (!fault) raise(sig);
        return;
    }

    const auto* uc = static_cast<const ucontext_t*>(raw);
    sigset_t mask;
    if (uc != nullptr)
        mask = uc->uc_sigmask;
    else
        pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    for (int s = 1; s < NSIG; ++s)
        if (sigismember(&prev.sa_mask, s) == 1) sigaddset(&mask, s);
    if (prev.sa_flags & SA_NODEFER)
        sigdelset(&mask, sig);
    else
        sigaddset(&mask, sig);
    if (prev.sa_flags & SA_RESETHAND) resetToDefault(sig);

    sigset_t ours;
    pthread_sigmask(SIG_SETMASK, &mask, &ours);
    if (prev.sa_flags & SA_SIGINFO)
        prev.sa_sigaction(sig, info, raw);
    else
        prev.sa_handler(sig);
    pthread_sigmask(SIG_SETMASK, &ours, nullptr);
}

void onFault(int sig, siginfo_t* info, void* raw) {
    const int savedErrno = errno;
    RecoveryPoint* rp = t_innermost;
    // Only faults the processor raised (si_code > 0); a signal sent with kill
    // or raise is not a fault of the guarded code.
    if (rp != nullptr && !rp->faulted && info != nullptr && info->si_code > 0 && raw != nullptr) {
        rp->faulted = true;
        auto* uc = static_cast<ucontext_t*>(raw);
        describeFault(sig, info, uc, rp->record, rp->registers);
        redirectToLanding(uc, rp);
    } else {
        passOn(sig, info, raw);
    }
    errno = savedErrno;
}

void installHandlers() {
    for (int i = 0; i < kSignalCount; ++i) {
        const int sig = kSignals[i];
        struct sigaction prev;
        std::memset(&prev, 0, sizeof prev);
        if (sigaction(sig, nullptr, &prev) != 0) continue;
        g_previous[i] = prev;

        struct sigaction ours;
        std::memset(&ours, 0, sizeof ours);
        ours.sa_sigaction = &onFault;
        sigemptyset(&ours.sa_mask);
        // Run where the previous handler ran: on the alternate stack if it asked for one.
        ours.sa_flags = SA_SIGINFO | (prev.sa_flags & SA_ONSTACK);
        struct sigaction replaced;
        if (sigaction(sig, &ours, &replaced) == 0 && replaced.sa_sigaction != &onFault) g_previous[i] = replaced;
    }
}

void ensureInstalled() {
    if (g_installed.load(std::memory_order_acquire)) return;
    static const bool once = (installHandlers(), true);
    (void)once;
    g_installed.store(true, std::memory_order_release);
}

// When the library is unloaded, hand the signals back to the handlers we
// found, unless someone has installed theirs over ours since.
struct Uninstaller {
    ~Uninstaller() {
        if (!g_installed.load(std::memory_order_acquire)) return;
        for (int i = 0; i < kSignalCount; ++i) {
            struct sigaction current;
            if (sigaction(kSignals[i], nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) &&
                current.sa_sigaction == &onFault)
                sigaction(kSignals[i], &g_previous[i], nullptr);
        }
    }
} g_uninstaller;

// Runs the body with `rp` as the thread's innermost recovery point. A C++
// exception from the body leaves through here with the point removed.
__attribute__((noinline)) void callBody(RecoveryPoint& rp, void (*body)(void*), void* context) {
    t_innermost = &rp;
    try {
        body(context);
    } catch (...) {
        t_innermost = rp.outer;
        throw;
    }
    t_innermost = rp.outer;
}

// False when the body faulted; the fault is then described in `rp`.
__attribute__((noinline)) bool runToRecoveryPoint(RecoveryPoint& rp, void (*body)(void*), void* context) {
    if (sigsetjmp(rp.env, 0) != 0) {
        t_innermost = rp.outer;
        return false;
    }
    callBody(rp, body, context);
    return true;
}

}  // namespace

void runWithFaultTranslation(void (*body)(void*), void* context) {
    ensureInstalled();
    RecoveryPoint rp;
    rp.outer = t_innermost;
    asm volatile("fnstcw %0\n\tstmxcsr %1" : "=m"(rp.x87Control), "=m"(rp.mxcsr));
    if (!runToRecoveryPoint(rp, body, context)) vstexception::translateStructuredException(rp.record, rp.registers);
}

}  // namespace platform
