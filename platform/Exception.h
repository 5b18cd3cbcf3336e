#pragma once
#include <cstdint>
#include <exception>
#include <string>

namespace vstexception {

/// Processor registers at a fault, in the layout of the crash report. The
/// 32-bit Windows build records the x86 registers as they are; the 64-bit
/// builds (Linux and Windows) record the full x86-64 registers under the
/// matching names (RAX in eax, ..., RIP in eip, RSP in esp), so the report
/// keeps its layout and no pointer is cut in half.
struct Registers {
    uintptr_t eax = 0, ebx = 0, ecx = 0, edx = 0;
    uintptr_t edi = 0, esi = 0, ebp = 0, esp = 0, eip = 0;
    uintptr_t cs = 0, ss = 0, ds = 0, es = 0, fs = 0, gs = 0;
    uintptr_t flags = 0;
};

/// Fault codes of the translation table (the Windows exception codes).
enum FaultCode : uint32_t {
    kDatatypeMisalignment = 0x80000002u,
    kAccessViolation = 0xC0000005u,
    kIllegalInstruction = 0xC000001Du,
    kNoncontinuableException = 0xC0000025u,
    kFloatDenormalOperand = 0xC000008Du,
    kFloatDivideByZero = 0xC000008Eu,
    kFloatInexactResult = 0xC000008Fu,
    kFloatInvalidOperation = 0xC0000090u,
    kFloatOverflow = 0xC0000091u,
    kFloatStackCheck = 0xC0000092u,
    kFloatUnderflow = 0xC0000093u,
    kIntegerDivideByZero = 0xC0000094u,
    kIntegerOverflow = 0xC0000095u,
    kPrivilegedInstruction = 0xC0000096u,
    kStackOverflow = 0xC00000FDu,
};

/// What a translated hardware fault reports: the fault's code, its address and,
/// for an access violation, the kind and address of the failed access.
struct FaultRecord {
    uint32_t code = 0;
    uintptr_t faultAddress = 0;
    uintptr_t info0 = 0;  ///< access violation: 0 read, 1 write (8 execute)
    uintptr_t info1 = 0;  ///< access violation: the address whose access failed
};

/// The framework's one exception type.
class Exception : public std::exception {
public:
    /// An exception raised by code (not from a fault): no address, no registers.
    explicit Exception(std::string message);
    /// An exception built from a hardware fault's record and register snapshot.
    Exception(std::string message, const FaultRecord& record, const Registers& registers);
    Exception(const Exception& other);
    Exception& operator=(const Exception& other);

    ~Exception() noexcept override;
    const char* what() const noexcept override;
    /// Sets the context only while none is set: the first catcher wins.
    virtual void addContext(const std::string& where);
    virtual const std::string& context() const;
    virtual uintptr_t faultAddress() const;
    /// 0 read, 1 write (other values as the fault reports them) for an access
    /// violation; -1 for everything else.
    virtual int accessKind() const;
    virtual uintptr_t accessAddress() const;
    virtual const Registers& registers() const;

private:
    std::string message_;
    std::string context_;
    uintptr_t faultAddress_ = 0;
    int accessKind_ = -1;
    uintptr_t accessAddress_ = 0;
    Registers registers_;
};

/// The message that the translation table gives for a fault code.
const char* faultMessage(uint32_t code);

/// The fault code of the first pending floating-point exception, in the
/// order the Windows kernel decodes them: `pending` holds the unmasked
/// exception flags of the x87 status word or of MXCSR (bit 0 invalid, 1
/// denormal, 2 zero divide, 3 overflow, 4 underflow, 5 inexact); a stack
/// fault (x87 only) makes an invalid operation a stack check. 0 when nothing
/// is pending.
uint32_t floatingPointFaultCode(unsigned pending, bool stackFault);

/// Turns a hardware fault into the Exception the guarded calls catch: the
/// message from the table, no context yet, and the record's addresses and
/// registers. Never returns.
[[noreturn]] void translateStructuredException(const FaultRecord& record, const Registers& registers);

}  // namespace vstexception
