// What the player keeps between runs, in its own files in the settings folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "support/TempFolder.h"

#include "tools/play/PlayerSettings.h"

namespace {
// Points XDG_CONFIG_HOME at a temporary folder for the length of a test, so that saving and
// loading do not touch the user's own settings, and puts the earlier value back afterwards.
class SettingsFolder : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = folder_.path();
        ASSERT_FALSE(dir_.empty());
        const char* old = std::getenv("XDG_CONFIG_HOME");
        // The value is copied because setenv may invalidate the pointer from getenv. The flag
        // tells a variable that was unset from one set to an empty text.
        if (old) old_ = old, hadOld_ = true;
        ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    }
    void TearDown() override {
        if (hadOld_)
            ::setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }
    testsupport::TempFolder folder_{"tolvane-play-settings-"};
    std::string dir_, old_;
    bool hadOld_ = false;
};
}  // namespace

TEST_F(SettingsFolder, DevicesProgramAndBankComeBackAndDamageGivesDefaults) {
    EXPECT_EQ(PlayerSettings::folder(), dir_ + "/Kessvik/Tolvane");
    const PlayerSettings defaults;
    PlayerSettings loaded = PlayerSettings::load();  // nothing saved yet
    EXPECT_EQ(loaded.audio, defaults.audio);
    EXPECT_EQ(loaded.program, -1);

    PlayerSettings s;
    s.audio = "alsa:hw:Card=Two, 0";  // names with punctuation survive
    s.rate = 96000;
    s.block = 64;
    s.midi = "alsa:Keystation 49:Keystation 49 MIDI 1 20:0";
    s.program = 17;
    ASSERT_TRUE(s.save());
    loaded = PlayerSettings::load();
    EXPECT_EQ(loaded.audio, s.audio);
    EXPECT_EQ(loaded.rate, 96000);
    EXPECT_EQ(loaded.block, 64);
    EXPECT_EQ(loaded.midi, s.midi);
    EXPECT_EQ(loaded.program, 17);

    // Zero bytes and 255 show that the bank is kept as binary data with its full length, not as
    // text.
    const std::vector<uint8_t> bank = {'C', 'c', 'n', 'K', 0, 1, 2, 255};
    ASSERT_TRUE(PlayerSettings::saveBank(bank));
    EXPECT_EQ(PlayerSettings::loadBank(), bank);

    // Values out of range or not numbers fall back one by one.
    std::ofstream(dir_ + "/Kessvik/Tolvane/tolvane-play.conf") << "rate=12x\nblock=999999\nprogram=-7\nmidi=\naudio=jack\n";
    // The stream above was a temporary, so the file is already flushed and closed. Trailing
    // letters spoil the rate, 999999 is too large a block, -7 gives -1 and an empty midi gives
    // "all", while the valid audio line still counts.
    loaded = PlayerSettings::load();
    EXPECT_EQ(loaded.rate, defaults.rate);
    EXPECT_EQ(loaded.block, defaults.block);
    EXPECT_EQ(loaded.program, -1);
    EXPECT_EQ(loaded.midi, "all");
    EXPECT_EQ(loaded.audio, "jack");
}
