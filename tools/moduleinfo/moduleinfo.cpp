// tolvane-moduleinfo FILE: writes the VST3 bundle's module info (the
// factory's class and the VST 2 plug-in it replaces) to FILE.
#include <cstdio>
#include <fstream>

#include "tolvane/TolvaneVst3.h"
#include "vst3/Vst3Entry.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tolvane-moduleinfo FILE\n");
        return 2;
    }
    uint32_t replaced[4];
    TolvaneVst3::replacedClassWords(replaced);
    std::ofstream out(argv[1], std::ios::binary);
    out << vst3entry::moduleInfo(TolvaneVst3::product(), replaced);
    out.close();
    if (!out) {
        std::fprintf(stderr, "tolvane-moduleinfo: could not write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
