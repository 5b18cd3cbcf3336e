// The main of every test program. The per-user files a plug-in made in a test
// reads and writes (its settings, the MIDI-learn bindings it saves at every
// close) lie in a folder of the run's own, removed at the end: a test program
// run by hand never touches the user's own files.
#include <gtest/gtest.h>

#include "support/ConfigHome.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
#ifndef _WIN32
    const testsupport::ConfigHome home;
#endif
    return RUN_ALL_TESTS();
}
