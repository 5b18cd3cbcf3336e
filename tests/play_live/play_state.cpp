// The player's state between runs: the program, the devices and the
// computer keyboard's octave and velocity of one run are where the next run
// starts, from the player's own file.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "play_live/PlayFixture.h"

TEST(PlayState, TheNextStartRestoresProgramAndDevices) {
    TempFolder config;
    // No server under this name, no sound card here: the player runs on
    // without audio, which is all this needs.
    const std::map<std::string, std::string> env = {{"XDG_CONFIG_HOME", config.path()},
                                                    {"JACK_DEFAULT_SERVER", "tolvane-test-none"}};
    {
        ChildProcess player;
        ASSERT_TRUE(player.start({playerPath(), "--no-window", "--midi", "none", "--program", "5", "--rate", "44100",
                                  "--block", "64", "--seconds", "0.3"},
                                 env));
        ASSERT_TRUE(player.waitFor("blocks,", 20.0)) << player.output();
        EXPECT_NE(player.output().find("tolvane-play: program 5"), std::string::npos) << player.output();
    }
    std::ifstream file(config.path() + "/Kessvik/Tolvane/tolvane-play.conf");
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_NE(text.str().find("program=5"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("block=64"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("midi=none"), std::string::npos) << text.str();
    std::ifstream bank(config.path() + "/Kessvik/Tolvane/tolvane-play.bank", std::ios::binary);
    EXPECT_TRUE(bank.good()) << "the bank was not kept";

    // The computer keyboard's octave and velocity as another run left them.
    const std::string conf = text.str();
    std::ofstream(config.path() + "/Kessvik/Tolvane/tolvane-play.conf") << conf << "octave=5\nvelocity=64\n";

    ChildProcess again;
    ASSERT_TRUE(again.start({playerPath(), "--no-window", "--seconds", "0.3"}, env));
    ASSERT_TRUE(again.waitFor("blocks,", 20.0)) << again.output();
    EXPECT_NE(again.output().find("tolvane-play: program 5"), std::string::npos) << again.output();
    EXPECT_EQ(again.output().find("tolvane-play: MIDI"), std::string::npos) << "MIDI 'none' was not kept";
    again.stop();
    std::ifstream after(config.path() + "/Kessvik/Tolvane/tolvane-play.conf");
    std::stringstream kept;
    kept << after.rdbuf();
    EXPECT_NE(kept.str().find("octave=5\n"), std::string::npos) << kept.str();
    EXPECT_NE(kept.str().find("velocity=64\n"), std::string::npos) << kept.str();
}
