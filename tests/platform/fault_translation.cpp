// Real processor faults inside and outside platform::withFaultTranslation.

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>

#include "platform/Exception.h"
#include "platform/FaultGuard.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <sys/resource.h>
#include <ucontext.h>
#include <unistd.h>
#endif

namespace {

// Address of the faulting instruction, stored by each provoker just before it faults.
volatile uintptr_t g_faultPc = 0;

// Every provoker loads known values into the general registers (ecx/rcx = 0,
// the null base and the zero divisor), records the address of the faulting
// instruction and faults.
#if defined(__x86_64__)
#define PROVOKE(insn)                                                                            \
    asm volatile("lea 1f(%%rip), %%rax\n\t"                                                       \
                 "mov %%rax, %0\n\t"                                                              \
                 "mov $0x1111a1a1, %%eax\n\t"                                                     \
                 "mov $0x2222b2b2, %%ebx\n\t"                                                     \
                 "xor %%ecx, %%ecx\n\t"                                                           \
                 "mov $0x4444d4d4, %%edx\n\t"                                                     \
                 "mov $0x5555e5e5, %%esi\n\t"                                                     \
                 "mov $0x6666f6f6, %%edi\n"                                                       \
                 "1:\n\t" insn                                                                    \
                 : "=m"(g_faultPc)                                                                \
                 :                                                                                \
                 : "rax", "rbx", "rcx", "rdx", "rsi", "rdi", "memory", "cc")
#else
#define PROVOKE(insn)                                                                            \
    asm volatile("lea 1f, %%eax\n\t"                                                              \
                 "mov %%eax, %0\n\t"                                                              \
                 "mov $0x1111a1a1, %%eax\n\t"                                                     \
                 "mov $0x2222b2b2, %%ebx\n\t"                                                     \
                 "xor %%ecx, %%ecx\n\t"                                                           \
                 "mov $0x4444d4d4, %%edx\n\t"                                                     \
                 "mov $0x5555e5e5, %%esi\n\t"                                                     \
                 "mov $0x6666f6f6, %%edi\n"                                                       \
                 "1:\n\t" insn                                                                    \
                 : "=m"(g_faultPc)                                                                \
                 :                                                                                \
                 : "eax", "ebx", "ecx", "edx", "esi", "edi", "memory", "cc")
#endif

void nullWrite() { PROVOKE("movl %%eax, (%%ecx)"); }
void readAddress16() { PROVOKE("movl 16(%%ecx), %%eax"); }
void writeAddress16() { PROVOKE("movl %%eax, 16(%%ecx)"); }
void integerDivideByZero() { PROVOKE("divl %%ecx"); }
void illegalInstruction() { PROVOKE("ud2"); }
void privilegedInstruction() { PROVOKE("hlt"); }

// x87 division by zero with the zero-divide exception unmasked. The trap
// comes at the next waiting instruction; the fault address is the division's.
void x87DivideByZero() {
    const uint16_t control = 0x037F & ~0x0004;
    asm volatile(
        "fldcw %1\n\t"
        "fldz\n\t"
        "fld1\n\t"
#if defined(__x86_64__)
        "lea 1f(%%rip), %%rax\n\t"
        "mov %%rax, %0\n"
#else
        "lea 1f, %%eax\n\t"
        "mov %%eax, %0\n"
#endif
        "1:\n\t"
        "fdiv %%st(1), %%st\n\t"
        "fwait"
        : "=m"(g_faultPc)
        : "m"(control)
        : "eax", "memory");
}

struct FaultCase {
    const char* name;
    void (*provoke)();
    const char* message;
    int accessKind;
    uintptr_t accessAddress;
};

const FaultCase kFaults[] = {
    {"null write", nullWrite, "Access violation", 1, 0},
    {"read of address 16", readAddress16, "Access violation", 0, 16},
    {"write to address 16", writeAddress16, "Access violation", 1, 16},
    {"integer division by zero", integerDivideByZero, "Int Divide by Zero", -1, 0},
    {"ud2", illegalInstruction, "Illegal Instruction", -1, 0},
    {"hlt in user mode", privilegedInstruction, "Priv Instruction", -1, 0},
};

// Runs `provoke` guarded and answers the exception it produced.
vstexception::Exception faultInGuard(void (*provoke)()) {
    try {
        platform::withFaultTranslation([&] { provoke(); });
    } catch (const vstexception::Exception& e) {
        return e;
    }
    ADD_FAILURE() << "the fault did not arrive as an Exception";
    return vstexception::Exception("none");
}

uint16_t x87ControlWord() {
    uint16_t cw;
    asm volatile("fnstcw %0" : "=m"(cw));
    return cw;
}

TEST(FaultTranslation, EachFaultArrivesAsItsExceptionWithAddressesAndRegisters) {
    for (const FaultCase& c : kFaults) {
        SCOPED_TRACE(c.name);
        g_faultPc = 0;
        const vstexception::Exception e = faultInGuard(c.provoke);
        EXPECT_STREQ(e.what(), c.message);
        EXPECT_EQ(e.context(), "");
        EXPECT_EQ(e.accessKind(), c.accessKind);
        EXPECT_EQ(e.accessAddress(), c.accessAddress);
        ASSERT_NE(g_faultPc, 0u);
        EXPECT_EQ(e.faultAddress(), g_faultPc);

        const vstexception::Registers& r = e.registers();
        EXPECT_EQ(r.eip, g_faultPc);
        EXPECT_EQ(r.eax, 0x1111a1a1u);
        EXPECT_EQ(r.ebx, 0x2222b2b2u);
        EXPECT_EQ(r.ecx, 0u);
        EXPECT_EQ(r.edx, 0x4444d4d4u);
        EXPECT_EQ(r.esi, 0x5555e5e5u);
        EXPECT_EQ(r.edi, 0x6666f6f6u);
        // The stack pointer lies in this thread's stack, near this frame.
        const auto here = reinterpret_cast<uintptr_t>(&r);
        EXPECT_LT(r.esp, here);
        EXPECT_GT(r.esp, here - 1024 * 1024);
        EXPECT_NE(r.cs, 0u);
        EXPECT_NE(r.flags & 0x2u, 0u);  // bit 1 of the flags register always reads 1
    }
}

TEST(FaultTranslation, FloatingPointTrapIsTranslatedAndTheUnitIsReset) {
    const uint16_t before = x87ControlWord();
    g_faultPc = 0;
    const vstexception::Exception e = faultInGuard(x87DivideByZero);
    EXPECT_STREQ(e.what(), "Divide by Zero");
    EXPECT_EQ(e.accessKind(), -1);
    EXPECT_EQ(e.faultAddress(), g_faultPc);
    // The unmasked control word of the faulting code does not leak out, and
    // nothing is left pending: these x87 operations must not trap again.
    EXPECT_EQ(x87ControlWord(), before);
    volatile long double a = 1.0L, b = 3.0L;
    EXPECT_NEAR(static_cast<double>(a / b), 1.0 / 3.0, 1e-12);
}

#if defined(__x86_64__)
uint32_t mxcsr() {
    uint32_t v;
    asm volatile("stmxcsr %0" : "=m"(v));
    return v;
}

// SSE division by zero with the exception unmasked.
void sseDivideByZero() {
    const uint32_t unmasked = 0x1F80 & ~0x0200u;
    const float one = 1.0f, zero = 0.0f;
    asm volatile(
        "ldmxcsr %1\n\t"
        "movss %2, %%xmm0\n\t"
        "movss %3, %%xmm1\n\t"
        "lea 1f(%%rip), %%rax\n\t"
        "mov %%rax, %0\n"
        "1:\n\t"
        "divss %%xmm1, %%xmm0"
        : "=m"(g_faultPc)
        : "m"(unmasked), "m"(one), "m"(zero)
        : "rax", "xmm0", "xmm1", "memory");
}

TEST(FaultTranslation, SseTrapIsTranslatedAndTheControlRegisterRestored) {
    const uint32_t before = mxcsr();
    const vstexception::Exception e = faultInGuard(sseDivideByZero);
    EXPECT_STREQ(e.what(), "Divide by Zero");
    EXPECT_EQ(e.faultAddress(), g_faultPc);
    EXPECT_EQ(mxcsr(), before);
}

#if defined(_WIN64)
// 64-bit Windows itself reports an SSE exception as "multiple traps" (Wine
// names it at once): the report names the unmasked exception pending in
// MXCSR, here a division by zero.
void sseMultipleTraps() {
    const uint32_t zeroDividePending = (0x1F80 & ~0x0200u) | 0x0004u;
    asm volatile("ldmxcsr %0" ::"m"(zeroDividePending));
    RaiseException(0xC00002B5u, 0, 0, nullptr);
}

TEST(FaultTranslation, SseMultipleTrapsAreNamedFromTheControlRegister) {
    const uint32_t before = mxcsr();
    EXPECT_STREQ(faultInGuard(sseMultipleTraps).what(), "Divide by Zero");
    EXPECT_EQ(mxcsr(), before);
}
#endif
#endif

#if defined(__i386__)
// `into` with the overflow flag set: the 32-bit integer-overflow trap.
void integerOverflow() { PROVOKE("mov $0x7fffffff, %%eax\n\tadd $1, %%eax\n\tinto"); }

TEST(FaultTranslation, IntegerOverflowTrap) {
    const vstexception::Exception e = faultInGuard(integerOverflow);
    EXPECT_STREQ(e.what(), "Int Overflow");
    EXPECT_EQ(e.accessKind(), -1);
}
#endif

TEST(FaultTranslation, NestedGuardsCatchAtTheInnermostAndCatchSitesAboveItAddContext) {
    bool outerBodyFinished = false;
    try {
        platform::withFaultTranslation([&] {
            try {
                platform::withFaultTranslation([] { nullWrite(); });
            } catch (vstexception::Exception& e) {
                e.addContext("Inner::site");
                throw;
            }
            outerBodyFinished = true;
        });
        FAIL() << "no exception";
    } catch (vstexception::Exception& e) {
        e.addContext("Outer::site");
        EXPECT_STREQ(e.what(), "Access violation");
        EXPECT_EQ(e.context(), "Inner::site");
    }
    EXPECT_FALSE(outerBodyFinished);

    // An inner guard that ends normally hands the thread back to the outer one.
    const vstexception::Exception e = faultInGuard([] {
        platform::withFaultTranslation([] {});
        illegalInstruction();
    });
    EXPECT_STREQ(e.what(), "Illegal Instruction");
}

TEST(FaultTranslation, OrdinaryExceptionsAndResultsPassThrough) {
    int value = 0;
    platform::withFaultTranslation([&] { value = 42; });
    EXPECT_EQ(value, 42);

    EXPECT_THROW(platform::withFaultTranslation([] { throw std::runtime_error("plain"); }), std::runtime_error);
    try {
        platform::withFaultTranslation([] { throw vstexception::Exception("raised"); });
        FAIL() << "no exception";
    } catch (const vstexception::Exception& e) {
        EXPECT_STREQ(e.what(), "raised");
        EXPECT_EQ(e.faultAddress(), 0u);
    }
    // The guard is still in working order after exceptions left through it.
    EXPECT_STREQ(faultInGuard(integerDivideByZero).what(), "Int Divide by Zero");
}

TEST(FaultTranslation, GuardsOnSeveralThreadsAreIndependent) {
    std::string messages[4];
    std::thread threads[4];
    for (int i = 0; i < 4; ++i)
        threads[i] = std::thread([i, &messages] {
            for (int k = 0; k < 50; ++k) messages[i] = faultInGuard(i % 2 ? nullWrite : integerDivideByZero).what();
        });
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(messages[i], i % 2 ? "Access violation" : "Int Divide by Zero");
}

#ifdef _WIN32

// A handler of the host's own, the way a host guards its calls into
// plug-ins (and its own code): it counts illegal instructions and steps over
// them (ud2 is two bytes). On 32-bit Windows it is a registration in the
// thread's chain, on 64-bit Windows the handler that the unwind information of
// a function of the host's names, as a compiler's __try produces.
int g_hostHandled = 0;

void stepOverIllegalInstruction(CONTEXT* context) {
#if defined(_WIN64)
    context->Rip += 2;
#else
    context->Eip += 2;
#endif
}

extern "C" __attribute__((used)) EXCEPTION_DISPOSITION __cdecl hostHandler(EXCEPTION_RECORD* record, void*,
                                                                           CONTEXT* context, void*) {
    if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) return ExceptionContinueSearch;
    if (record->ExceptionCode != EXCEPTION_ILLEGAL_INSTRUCTION) return ExceptionContinueSearch;
    ++g_hostHandled;
    stepOverIllegalInstruction(context);
    return ExceptionContinueExecution;
}

#if defined(_WIN64)
// hostFrame(fn, arg) calls fn(arg) in a frame whose handler is hostHandler.
extern "C" void hostFrame(void (*fn)(void*), void* arg);
asm(R"(
    .text
    .globl hostFrame
    .def hostFrame; .scl 2; .type 32; .endef
    .seh_proc hostFrame
hostFrame:
    subq $40, %rsp
    .seh_stackalloc 40
    .seh_handler hostHandler, @except
    .seh_endprologue
    movq %rcx, %rax
    movq %rdx, %rcx
    callq *%rax
    nop
    addq $40, %rsp
    retq
    .seh_endproc
)");

template <class F>
void underHostHandler(F&& f) {
    using Fn = std::remove_reference_t<F>;
    hostFrame([](void* c) { (*static_cast<Fn*>(c))(); }, &f);
}
#else
struct HostRegistration {
    HostRegistration* previous;
    void* handler;
};

template <class F>
void underHostHandler(F&& f) {
    HostRegistration r;
    asm volatile("movl %%fs:0, %0" : "=r"(r.previous));
    r.handler = reinterpret_cast<void*>(&hostHandler);
    asm volatile("movl %0, %%fs:0" ::"r"(&r) : "memory");
    f();
    asm volatile("movl %0, %%fs:0" ::"r"(r.previous) : "memory");
}
#endif

TEST(FaultTranslation, FaultsOutsideGuardsReachTheHostsHandlers) {
    g_hostHandled = 0;
    underHostHandler([] {
        illegalInstruction();  // the host's own fault
        EXPECT_EQ(g_hostHandled, 1);

        // Inside a guard our translation comes first...
        EXPECT_STREQ(faultInGuard(illegalInstruction).what(), "Illegal Instruction");
        EXPECT_EQ(g_hostHandled, 1);

        // ...but only on the guarded thread.
        platform::withFaultTranslation([] {
            std::thread([] { underHostHandler([] { illegalInstruction(); }); }).join();
        });
        EXPECT_EQ(g_hostHandled, 2);

        illegalInstruction();
        EXPECT_EQ(g_hostHandled, 3);
    });

    // A handler the host keeps around code that a guarded call calls back
    // (a host callback) is nearer the fault than the guard and comes first.
    platform::withFaultTranslation([] { underHostHandler([] { illegalInstruction(); }); });
    EXPECT_EQ(g_hostHandled, 4);
}

#else

// The host's handlers in the child process: SIGILL steps over ud2 and
// counts, SIGSEGV ends the process with a code of its own.
volatile sig_atomic_t g_hostIllegal = 0;

void hostIllegalHandler(int, siginfo_t*, void* raw) {
    ++g_hostIllegal;
    static_cast<ucontext_t*>(raw)->uc_mcontext.gregs[REG_RIP] += 2;
}

void hostSegvHandler(int) { _exit(42); }

volatile sig_atomic_t g_hostFpe = 0;
void hostFpeHandler(int) { ++g_hostFpe; }

void noCoreDumps() {
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
}

// Runs in a fresh child process, so the host's handlers are in place before
// the first guarded call installs ours on top of them.
void hostHandlersChild() {
    noCoreDumps();
    struct sigaction ill {};
    ill.sa_sigaction = hostIllegalHandler;
    ill.sa_flags = SA_SIGINFO;
    sigemptyset(&ill.sa_mask);
    sigaction(SIGILL, &ill, nullptr);
    struct sigaction segv {};
    segv.sa_handler = hostSegvHandler;
    sigemptyset(&segv.sa_mask);
    sigaction(SIGSEGV, &segv, nullptr);
    struct sigaction fpe {};
    fpe.sa_handler = hostFpeHandler;
    sigemptyset(&fpe.sa_mask);
    sigaction(SIGFPE, &fpe, nullptr);

    try {
        platform::withFaultTranslation([] { illegalInstruction(); });
        _exit(1);
    } catch (const vstexception::Exception& e) {
        if (std::string(e.what()) != "Illegal Instruction") _exit(2);
    }
    if (g_hostIllegal != 0) _exit(3);

    illegalInstruction();  // outside any guard: the host's handler, with the context it may change
    if (g_hostIllegal != 1) _exit(4);

    // A thread that is not inside a guard while another one is.
    platform::withFaultTranslation([] { std::thread([] { illegalInstruction(); }).join(); });
    if (g_hostIllegal != 2) _exit(5);

    // A signal sent (not raised by the processor) inside a guard is not a fault of ours.
    try {
        platform::withFaultTranslation([] { raise(SIGFPE); });
    } catch (...) {
        _exit(7);
    }
    if (g_hostFpe != 1) _exit(8);

    nullWrite();  // the host's SIGSEGV handler ends the process
    _exit(6);
}

TEST(FaultTranslationDeathTest, FaultsOutsideGuardsReachTheHandlersInstalledBeforeOurs) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(hostHandlersChild(), ::testing::ExitedWithCode(42), "");
}

void defaultActionChild() {
    noCoreDumps();
    platform::withFaultTranslation([] {});
    nullWrite();
}

TEST(FaultTranslationDeathTest, FaultOutsideGuardsTakesTheDefaultActionWithoutAHostHandler) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's own SEGV handler is the previous handler here and reports the fault itself";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(defaultActionChild(), ::testing::KilledBySignal(SIGSEGV), "");
}

#endif

}  // namespace
