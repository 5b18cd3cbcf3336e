#pragma once
#include <cstdint>
#include <exception>
#include <string>

namespace vstexception {

/// Processor registers at a fault, in the layout of the crash report. On the
/// 64-bit Linux build the low 32 bits of the matching x86-64 registers land here
/// (RAX in eax, ..., RIP in eip), which keeps the report's layout.
struct Registers {
    uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
    uint32_t edi = 0, esi = 0, ebp = 0, esp = 0, eip = 0;
    uint32_t cs = 0, ss = 0, ds = 0, es = 0, fs = 0, gs = 0;
    uint32_t flags = 0;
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

}  // namespace vstexception
