// tolvane-host: a command-line VST 2 host for plug-ins of this binary interface.
#include <cstdio>
#include <cstring>

#include <string>
#include <vector>

#include "tools/host/Commands.h"
#include "tools/host/HostOs.h"

namespace {
// Turns the command line into one of five commands and returns its status as the exit code. main
// first rebuilds the arguments as UTF-8 strings with a pointer array over them, then compares the
// first word and passes on the whole array, so a command finds its own arguments from index 2. A
// missing or unknown command prints the usage and gives 2, while asking for help gives 0.
void usage() {
    std::fprintf(stderr,
                 "usage (PLUGIN: a VST 2 library, a .clap, or an LV2 bundle folder ending in .lv2):\n"
                 "  tolvane-host info PLUGIN\n"
                 "  tolvane-host render PLUGIN --midi FILE.mid --out FILE.wav [--rate 44100] [--block 256]\n"
                 "               [--program N] [--set INDEX=VALUE ...] [--chunk-in FILE] [--chunk-out FILE]\n"
                 "               [--chunk-kind bank|program] [--format float|pcm16] [--tail SECONDS]\n"
                 "               [--automate PARAMETER=FROM:TO ...] (VST 2, LV2) [--preset URI|LABEL|N] (LV2)\n"
                 "  tolvane-host bench PLUGIN [--pattern held|chords | --midi FILE.mid] [--seconds 20] [--rate 44100]\n"
                 "               [--block 256] [--repeat 3]\n"
                 "  tolvane-host editor PLUGIN [...]\n"
                 "  tolvane-host compare REFERENCE.wav OTHER.wav [--max-db DB]\n");
}
}  // namespace

int main(int argc, char** systemArgv) {
    // Paths arrive as UTF-8 whatever the system's code page.
    std::vector<std::string> arguments = hostos::utf8Arguments(argc, systemArgv);
    std::vector<char*> pointers;
    // The pointers lead into the strings' own buffers, so arguments must stay alive and unchanged
    // until the command returns. &a[0] is valid for an empty string too.
    for (std::string& a : arguments) pointers.push_back(&a[0]);
    // Keeps the C convention that argv[argc] is null.
    pointers.push_back(nullptr);
    char** argv = pointers.data();
    if (argc < 2) {
        usage();
        return 2;
    }
    const char* command = argv[1];
    if (std::strcmp(command, "info") == 0) return infoCommand(argc, argv);
    if (std::strcmp(command, "render") == 0) return renderCommand(argc, argv);
    if (std::strcmp(command, "bench") == 0) return benchCommand(argc, argv);
    if (std::strcmp(command, "editor") == 0) return editorCommand(argc, argv);
    if (std::strcmp(command, "compare") == 0) return compareCommand(argc, argv);
    if (std::strcmp(command, "--help") == 0 || std::strcmp(command, "help") == 0) {
        usage();
        return 0;
    }
    std::fprintf(stderr, "tolvane-host: unknown command '%s'\n", command);
    usage();
    return 2;
}
