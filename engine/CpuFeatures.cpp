/*
 * Fills a CpuFeatures record from CPUID on x86 builds and returns the defaults on other targets.
 * Each step is guarded by the one before: CPUID must exist, leaf 0 must report leaf 1, and leaf 1
 * must report OSXSAVE before XGETBV runs.
 */
#include "engine/CpuFeatures.h"

#include <cstdint>
#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {

#if defined(__i386__)
// The ID bit (21) of EFLAGS can be toggled only on processors that have CPUID.
bool cpuidAvailable() {
    uint32_t before, after;
    // The first push keeps the original flags for the final popfl; the second is the copy that
    // gets bit 21 flipped, loaded and read back.
    __asm__ volatile(
        "pushfl\n\t"
        "pushfl\n\t"
        "popl %0\n\t"
        "movl %0, %1\n\t"
        "xorl $0x200000, %0\n\t"
        "pushl %0\n\t"
        "popfl\n\t"
        "pushfl\n\t"
        "popl %0\n\t"
        "popfl\n\t"
        : "=&r"(after), "=&r"(before)
        :
        : "cc");
    return ((after ^ before) & 0x200000u) != 0;
}
#elif defined(__x86_64__)
bool cpuidAvailable() { return true; }  // every x86-64 processor has CPUID
#endif

}  // namespace

CpuFeatures probeCpu() {
    CpuFeatures f;
#if defined(__i386__) || defined(__x86_64__)
    if (!cpuidAvailable()) return f;
    f.hasCpuid = true;
    unsigned a = 0, b = 0, c = 0, d = 0;
    __cpuid(0, a, b, c, d);
    char vendor[13];
    // The vendor text lies in EBX, EDX, ECX order, not alphabetical register order.
    std::memcpy(vendor, &b, 4);
    std::memcpy(vendor + 4, &d, 4);
    std::memcpy(vendor + 8, &c, 4);
    vendor[12] = 0;
    f.vendor = vendor;
    f.notGenuineIntel = f.vendor != "GenuineIntel";
    // Leaf 0 leaves the highest basic leaf in EAX.
    if (a >= 1) {
        __cpuid(1, a, b, c, d);
        // For example, EAX 0x306A9 gives stepping 9, model 10, family 6; the extended model and
        // family bits are not added in.
        f.stepping = static_cast<int>(a & 0xF);
        f.model = static_cast<int>((a >> 4) & 0xF);
        f.family = static_cast<int>((a >> 8) & 0xF);
        f.type = static_cast<int>((a >> 12) & 0x3);
        f.brandIndex = static_cast<int>(b & 0xFF);
        f.fpu = (d >> 0) & 1;
        f.cmov = (d >> 15) & 1;
        f.mmx = (d >> 23) & 1;
        f.sse = (d >> 25) & 1;
        f.sse2 = (d >> 26) & 1;
        const bool osxsave = (c >> 27) & 1;
        // XGETBV raises an invalid-opcode fault when OSXSAVE is clear.
        if (osxsave && ((c >> 28) & 1)) {
            uint32_t lo = 0, hi = 0;
            __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
            f.avx = (lo & 6u) == 6u;
        }
    }
#endif
    return f;
}
