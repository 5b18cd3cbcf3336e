#pragma once
#include <string>

/// What the processor identification instruction reports.
struct CpuFeatures {
    bool hasCpuid = false;
    std::string vendor;       ///< 12 characters from leaf 0
    bool notGenuineIntel = false;
    int stepping = 0, model = 0, family = 0, type = 0, brandIndex = 0;
    bool fpu = false, cmov = false, mmx = false, sse = false, sse2 = false;
    /// The processor has AVX and the system saves its registers (OSXSAVE and
    /// XCR0 bits 1 and 2).
    bool avx = false;
};

/// Runs CPUID (where the processor has it) and decodes leaves 0 and 1.
CpuFeatures probeCpu();
