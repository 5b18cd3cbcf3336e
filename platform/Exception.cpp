/*
 * Builds the exception that a hardware fault becomes. The platform guards work out a fault code,
 * for floating-point traps partly through floatingPointFaultCode, and then call
 * translateStructuredException, which looks up the message and throws. Code that catches the
 * exception can still add a context string on its way up.
 */
#include "platform/Exception.h"

#include <utility>

namespace vstexception {

Exception::Exception(std::string message) : message_(std::move(message)) {}

Exception::Exception(std::string message, const FaultRecord& record, const Registers& registers)
    : message_(std::move(message)), faultAddress_(record.faultAddress), registers_(registers) {
    // For other codes accessKind_ stays -1 and accessAddress_ stays 0, so check the kind before
    // using the address.
    if (record.code == kAccessViolation) {
        accessKind_ = static_cast<int>(record.info0);
        accessAddress_ = record.info1;
    }
}

Exception::Exception(const Exception& other) = default;
Exception& Exception::operator=(const Exception& other) = default;
Exception::~Exception() noexcept = default;

const char* Exception::what() const noexcept { return message_.c_str(); }

void Exception::addContext(const std::string& where) {
    // An empty `where` leaves the context unset, so a later call can still fill it.
    if (context_.empty()) context_ = where;
}

const std::string& Exception::context() const { return context_; }
uintptr_t Exception::faultAddress() const { return faultAddress_; }
int Exception::accessKind() const { return accessKind_; }
uintptr_t Exception::accessAddress() const { return accessAddress_; }
const Registers& Exception::registers() const { return registers_; }

const char* faultMessage(uint32_t code) {
    switch (code) {
        case 0x80000002u: return "Datatype Misalignment";
        case 0xC0000005u: return "Access violation";
        case 0xC000001Du: return "Illegal Instruction";
        case 0xC0000025u: return "Nonccontinuable Exception";
        case 0xC000008Du: return "Denormal";
        case 0xC000008Eu: return "Divide by Zero";
        case 0xC000008Fu: return "Inexact Result";
        case 0xC0000090u: return "Invalid Operation";
        case 0xC0000091u: return "Overflow";
        case 0xC0000092u: return "Stack Check";
        case 0xC0000093u: return "Underflow";
        case 0xC0000094u: return "Int Divide by Zero";
        case 0xC0000095u: return "Int Overflow";
        case 0xC0000096u: return "Priv Instruction";
        case 0xC00000FDu: return "Stack Overflow";
        default: return "Unknown Exception";
    }
}

// The lowest pending bit wins: 0x24 (zero divide and inexact) gives kFloatDivideByZero. stackFault
// matters only when bit 0 is set.
uint32_t floatingPointFaultCode(unsigned pending, bool stackFault) {
    if (pending & 0x01) return stackFault ? kFloatStackCheck : kFloatInvalidOperation;
    if (pending & 0x02) return kFloatDenormalOperand;
    if (pending & 0x04) return kFloatDivideByZero;
    if (pending & 0x08) return kFloatOverflow;
    if (pending & 0x10) return kFloatUnderflow;
    if (pending & 0x20) return kFloatInexactResult;
    // Zero lets the guards fall back on the code the system reported.
    return 0;
}

void translateStructuredException(const FaultRecord& record, const Registers& registers) {
    // The exception copies the record and registers, which live in the guard's stack frame and are
    // gone once the throw unwinds it.
    throw Exception(faultMessage(record.code), record, registers);
}

}  // namespace vstexception
