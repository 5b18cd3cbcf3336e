#pragma once
// What the 32-bit and the 64-bit Windows fault translations read alike from
// the system's description of an exception.
#include <windows.h>

#include <cstdint>

#include "platform/Exception.h"

namespace platform {

/// Faults and system errors (severity "error", not customer-defined) and the
/// misalignment warning. Breakpoints, debugger notifications and C++
/// exceptions (customer codes, GCC's among them) pass on untouched.
inline bool translatable(DWORD code) {
    return (code & 0xE0000000u) == 0xC0000000u || code == vstexception::kDatatypeMisalignment;
}

/// The exception's code and address and its first two parameters (for an
/// access violation: the kind and the address of the failed access).
inline vstexception::FaultRecord faultRecordOf(const EXCEPTION_RECORD& record) {
    vstexception::FaultRecord f;
    f.code = record.ExceptionCode;
    f.faultAddress = reinterpret_cast<uintptr_t>(record.ExceptionAddress);
    f.info0 = record.NumberParameters > 0 ? record.ExceptionInformation[0] : 0;
    f.info1 = record.NumberParameters > 1 ? record.ExceptionInformation[1] : 0;
    return f;
}

/// The segment registers and the flags, which both processors' contexts name alike.
inline void copySegmentsAndFlags(const CONTEXT& context, vstexception::Registers& r) {
    r.cs = context.SegCs;
    r.ss = context.SegSs;
    r.ds = context.SegDs;
    r.es = context.SegEs;
    r.fs = context.SegFs;
    r.gs = context.SegGs;
    r.flags = context.EFlags;
}

}  // namespace platform
