// What the player keeps between runs, in its own files in the settings folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#ifndef _WIN32
#include <sys/stat.h>

#include "support/ChildProcess_posix.h"
#endif

#include "platform/Directory.h"
#include "support/TempFolder.h"

#include "tools/play/PlayerSettings.h"

namespace {
// Points XDG_CONFIG_HOME at a temporary folder for the length of each test, because the static
// calls of PlayerSettings take no path and find their folder through that variable. The tests save
// and load through those calls, and also put damaged text, pipes or folders directly where the
// files belong. The variable belongs to the whole process and is inherited by child processes, so
// it has to be set before any call and put back afterwards.
class SettingsFolder : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = folder_.path();
        // A fatal failure in SetUp keeps the test body from running, so nothing is saved without a
        // temporary folder.
        ASSERT_FALSE(dir_.empty());
        const char* old = std::getenv("XDG_CONFIG_HOME");
        // The text is copied because setenv may invalidate the pointer from getenv. hadOld_ tells
        // a variable set to empty from one not set.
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
    // The value has an '=' of its own, so a line must be split at its first '=' only.
    s.audio = "alsa:hw:Card=Two, 0";  // names with punctuation survive
    s.rate = 96000;
    s.block = 64;
    s.midi = "alsa:Keystation 49:Keystation 49 MIDI 1 20:0";
    s.program = 17;
    s.octave = -1;
    s.velocity = 112;
    ASSERT_TRUE(s.save());
    loaded = PlayerSettings::load();
    EXPECT_EQ(loaded.audio, s.audio);
    EXPECT_EQ(loaded.rate, 96000);
    EXPECT_EQ(loaded.block, 64);
    EXPECT_EQ(loaded.midi, s.midi);
    EXPECT_EQ(loaded.program, 17);
    EXPECT_EQ(loaded.octave, -1);
    EXPECT_EQ(loaded.velocity, 112);

    // The zero byte in the middle would cut the bank short if it were handled as a C string.
    const std::vector<uint8_t> bank = {'C', 'c', 'n', 'K', 0, 1, 2, 255};
    ASSERT_TRUE(PlayerSettings::saveBank(bank));
    EXPECT_EQ(PlayerSettings::loadBank(), bank);

    // Values out of range or not numbers fall back one by one.
    std::ofstream(dir_ + "/Kessvik/Tolvane/tolvane-play.conf")
        << "rate=12x\nblock=999999\nprogram=-7\nmidi=\naudio=jack\noctave=9\nvelocity=0\n";
    // Opening the stream emptied the conf saved above, so no earlier value can show through. "12x"
    // gives the default and not 12, and audio is still taken although other lines are bad.
    loaded = PlayerSettings::load();
    EXPECT_EQ(loaded.rate, defaults.rate);
    EXPECT_EQ(loaded.block, defaults.block);
    EXPECT_EQ(loaded.program, -1);
    EXPECT_EQ(loaded.midi, "all");
    EXPECT_EQ(loaded.audio, "jack");
    EXPECT_EQ(loaded.octave, defaults.octave);
    EXPECT_EQ(loaded.velocity, defaults.velocity);
}

#ifndef _WIN32
// A pipe in place of the conf made the player hang at its start, one in
// place of the bank at its exit; a folder or a pipe is never replaced.
TEST_F(SettingsFolder, APipeOrAFolderInPlaceOfItsFilesIsNeitherWaitedOnNorReplaced) {
    const std::string dir = PlayerSettings::folder();
    // Nothing has been saved yet, so the folder has to be made before a pipe can be put in it.
    ASSERT_TRUE(platform::makeDirectories(dir));
    for (const bool pipe : {true, false}) {
        for (const std::string name : {"tolvane-play.conf", "tolvane-play.bank"}) {
            const std::string path = dir + "/" + name;
            // The round before may have left a regular file here: with the conf blocked, the child
            // still saves the bank, and mkfifo would then fail on that name.
            std::filesystem::remove(path);
            if (pipe)
                ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
            else
                ASSERT_TRUE(platform::makeDirectories(path));
            const bool confInPlace = name == "tolvane-play.conf";
            // A run: start (the conf, then the bank), exit (both saved).
            const auto outcome = testsupport::runInChild(std::chrono::seconds(10), [&] {
                PlayerSettings s = PlayerSettings::load();
                const bool noBank = PlayerSettings::loadBank().empty();
                s.program = 3;
                const bool confSaved = s.save();
                const bool bankSaved = PlayerSettings::saveBank({1, 2, 3});
                // Only the blocked file may fail to save. With the conf blocked, confSaved must be
                // false and bankSaved true; with the bank blocked, the other way round. No round
                // starts with a readable bank, so noBank holds in all four.
                return noBank && confSaved != confInPlace && bankSaved == confInPlace;
            });
            EXPECT_EQ(outcome, testsupport::ChildOutcome::passed)
                << name << (pipe ? " as a pipe: " : " as a folder: ") << testsupport::describe(outcome);
            struct stat st{};
            ASSERT_EQ(::lstat(path.c_str(), &st), 0);
            EXPECT_TRUE(pipe ? S_ISFIFO(st.st_mode) : S_ISDIR(st.st_mode)) << name << " is left as it was";
            // Removes an empty folder too, but throws if a save left something inside it.
            std::filesystem::remove(path);
        }
    }
}
#endif
