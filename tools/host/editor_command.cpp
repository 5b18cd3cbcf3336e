#include <cstdio>

#include "tools/host/Commands.h"

int editorCommand(int, char**) {
    std::fprintf(stderr, "tolvane-host editor: not available in this build\n");
    return 2;
}
