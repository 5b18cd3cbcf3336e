// The processor probe against what the kernel reports.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "engine/CpuFeatures.h"

#if defined(__linux__) && (defined(__i386__) || defined(__x86_64__))
TEST(CpuFeatures, AgreesWithTheKernelsFlags) {
    std::ifstream in("/proc/cpuinfo");
    std::string line, flags;
    while (std::getline(in, line))
        if (line.rfind("flags", 0) == 0) {
            flags = " " + line.substr(line.find(':') + 1) + " ";
            break;
        }
    if (flags.empty()) GTEST_SKIP() << "no /proc/cpuinfo";
    auto has = [&](const char* name) { return flags.find(std::string(" ") + name + " ") != std::string::npos; };
    const CpuFeatures f = probeCpu();
    ASSERT_TRUE(f.hasCpuid);
    EXPECT_EQ(f.sse, has("sse"));
    EXPECT_EQ(f.sse2, has("sse2"));
    // The kernel lists avx only where it saves the registers too.
    EXPECT_EQ(f.avx, has("avx"));
}
#endif
