#include "vst3/Vst3Timer.h"

// X11 views are idled by the host's run loop (IRunLoop), which every Linux
// host offers with the frame.
bool SystemTimer::start(uint32_t, Callback, void*) { return false; }

void SystemTimer::stop() {}
