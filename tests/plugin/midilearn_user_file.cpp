// The user's MIDI-learn bindings: kept in the per-user folder whatever the
// library's folder allows, never written over a file the load refused, and
// merged with what another process saved meanwhile, also when two processes
// close at the same moment. With them the other per-user file of a session,
// the settings: neither ever waits on a pipe in its place, and neither is
// written over when it could not be read.
#include <gtest/gtest.h>

#include <random>
#ifndef _WIN32
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "support/ChildProcess_posix.h"
#endif
#include <string>

#include "platform/Directory.h"
#include "platform/Exception.h"
#include "platform/Settings.h"
#include "plugin/ErrorReport.h"
#include "plugin/MidiLearnMap.h"
#include "plugin/PluginGlobals.h"
#include "programs_fixture.h"
#include "support/OpenShell.h"
#include "tolvane/TolvanePlugin.h"

using programs_test::readAll;
using programs_test::TempFolder;

namespace {

#ifdef _WIN32
constexpr const char* kLineBreak = "\r\n";
// Wine maps Z: to the root: nothing can create files in /proc, not even root.
const std::string kUnwritableFolder = "Z:\\proc";
#else
constexpr const char* kLineBreak = "\n";
const std::string kUnwritableFolder = "/proc";
#endif

// Turns the short form used in the tests into the text a save produces: platform line breaks and
// the closing empty line. With a plain line feed, "K::V;1:5;" and its break gain one more break.
std::string mcc(const std::string& lines) {
    std::string text;
    for (char c : lines) {
        if (c == '\n') text += kLineBreak;
        else text += c;
    }
    return text + kLineBreak;
}

/// Sessions of the plug-in in a library folder nobody may write, with the
/// per-user folder of a settings key of this test's own.
class UserBindings : public ::testing::Test {
protected:
    // The random number gives each test object a per-user folder of its own, so runs at the same
    // time do not meet in one file.
    UserBindings() : key_("Software\\Kessvik\\TolvaneBindings" + std::to_string(std::random_device{}())) {}
    ~UserBindings() override {
        pluginGlobals().reset();
        const std::string folder = platform::userDataFolder(key_);
        platform::removeFile(folder + platform::kPathSeparator + "tolvane.mcc");
        platform::removeFile(folder + platform::kPathSeparator + "Tolvane.log");
        platform::deleteUserSettings(key_);
        // This removal takes only an empty folder, which is why the files go first. The error code
        // keeps a missing or non-empty folder from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove(folder, ignored);
    }

    /// What the first instance of a new process finds: the library's folders
    /// in `libraryFolder` and the user's bindings read.
    void startSession(const std::string& libraryFolder) {
        PluginGlobals& g = pluginGlobals();
        // Starts from blank globals, as a new process would, so that nothing learned in the
        // session before can pass for something read from the file.
        g.reset();
        g.pluginFolder = libraryFolder;
        g.midiLearnFile = libraryFolder + platform::kPathSeparator + "tolvane.mcc";
        // End the session before calling this again: the new instance is made before reset
        // destroys an old one, so the two would overlap.
        plugin_.reset(new OpenShell<TolvanePlugin>(nullptr));
        // Held to the end of the function, so it covers both the key and the load. The key has to
        // be in place before the load, which looks for the user's file in the folder that belongs
        // to it.
        std::lock_guard<std::mutex> hold(g.startMutex);
        g.registryKey = key_;
        plugin_->loadUserMidiLearn();
    }
    // Destroying the instance is what saves the bindings, so the tests read the file right after
    // this.
    void endSession() { plugin_.reset(); }
    // Works on the map in the globals, not on the instance. Learn mode comes first because a
    // controller binds nothing while it is off.
    static void learn(int32_t parameter, int32_t controller) {
        MidiLearnMap& map = pluginGlobals().midiLearnMap;
        map.setLearnMode(true);
        map.arm(parameter, "Tolvane::Tolvane");
        map.onController(controller);
    }
    std::string userFile() const {
        return platform::userDataFolder(key_) + platform::kPathSeparator + "tolvane.mcc";
    }

    const std::string key_;
    std::unique_ptr<OpenShell<TolvanePlugin>> plugin_;
};

TEST_F(UserBindings, LearnedWithAReadOnlyLibraryFolderTheyAreThereNextSession) {
    // Checks the premise first: if this folder took new files, the rest would pass without showing
    // that the user's folder was needed.
    ASSERT_FALSE(platform::writeFileAtomically(kUnwritableFolder + platform::kPathSeparator + "probe", "x", 1))
        << "the library folder of this test must refuse new files";
    startSession(kUnwritableFolder);
    learn(param::kDetune, 74);
    endSession();
    // The parameter appears by its index, 12, under controller 74.
    EXPECT_EQ(readAll(userFile()), mcc("Tolvane::Tolvane;74:12;\n"));

    startSession(kUnwritableFolder);
    EXPECT_EQ(pluginGlobals().midiLearnMap.activeBindings(74), std::vector<int32_t>{12});
    endSession();

    // A crash report that the library's folder cannot take goes to the user's.
    vstexception::Exception failure("Access violation");
    // The context ends up after "in" in the logged line, which is what the search below looks for.
    failure.addContext("VSTPellinBase::processReplacing");
    writeCrashLog(failure, kUnwritableFolder, "Tolvane", platform::userDataFolder(key_));
    const std::string log = readAll(platform::userDataFolder(key_) + platform::kPathSeparator + "Tolvane.log");
    EXPECT_NE(log.find("Access violation in VSTPellinBase::processReplacing"), std::string::npos) << log;
}

TEST_F(UserBindings, TheFileBesideTheLibraryIsOnlyTheDefaultOfAUserWithoutOne) {
    TempFolder library;
    ASSERT_TRUE(programs_test::writeAll(library.file("tolvane.mcc"), mcc("Tolvane::Tolvane;1:5;\n")));
    startSession(library.path());
    EXPECT_EQ(pluginGlobals().midiLearnMap.activeBindings(1), std::vector<int32_t>{5});
    // Index 6 on controller 2. The user's file then holds the default's binding and this one,
    // because the session started from the default.
    learn(param::kFDecay, 2);
    endSession();
    EXPECT_EQ(readAll(library.file("tolvane.mcc")), mcc("Tolvane::Tolvane;1:5;\n")) << "the default stays as shipped";
    EXPECT_EQ(readAll(userFile()), mcc("Tolvane::Tolvane;1:5;2:6;\n"));

    // From now on the user's file is read, not the default.
    ASSERT_TRUE(programs_test::writeAll(library.file("tolvane.mcc"), mcc("Tolvane::Tolvane;9:9;\n")));
    startSession(library.path());
    EXPECT_TRUE(pluginGlobals().midiLearnMap.activeBindings(9).empty());
    EXPECT_EQ(pluginGlobals().midiLearnMap.activeBindings(2), std::vector<int32_t>{param::kFDecay});
    endSession();
}

TEST_F(UserBindings, AFileTheLoadRefusedIsNeverOverwritten) {
    TempFolder library;
    ASSERT_TRUE(platform::makeDirectories(platform::userDataFolder(key_)));
    // One byte over the limit, the smallest size the load refuses.
    const std::string tooLarge(MidiLearnMap::kMaxFileSize + 1, '\n');
    ASSERT_TRUE(programs_test::writeAll(userFile(), tooLarge));
    startSession(library.path());
    learn(param::kVeloCurve, 4);
    endSession();
    // The size is enough to compare: a save would have left a single short line in place of the
    // oversized text.
    EXPECT_EQ(readAll(userFile()).size(), tooLarge.size());
}

TEST_F(UserBindings, AnotherProcessSavingMeanwhileKeepsItsNewBindings) {
    TempFolder library;
    ASSERT_TRUE(platform::makeDirectories(platform::userDataFolder(key_)));
    ASSERT_TRUE(programs_test::writeAll(userFile(), mcc("Tolvane::Tolvane;1:5;7:8;\n")));
    startSession(library.path());
    learn(param::kDetune, 20);  // this process binds parameter 12
    // Meanwhile another process moved parameter 8 to controller 9, bound 30
    // and saved on closing.
    ASSERT_TRUE(programs_test::writeAll(userFile(), mcc("Tolvane::Tolvane;1:5;9:8;21:30;\n")));
    endSession();
    // The save merges against what this session loaded. Parameter 8 was left alone here, so the
    // other process's move from 7 to 9 counts. Binding 20:12 is ours and 21:30 is theirs, and the
    // line lists the controllers in rising order.
    EXPECT_EQ(readAll(userFile()), mcc("Tolvane::Tolvane;1:5;9:8;20:12;21:30;\n"));
}

#ifndef _WIN32
using testsupport::ChildOutcome;

TEST_F(UserBindings, TwoProcessesClosingTogetherBothKeepTheirBindings) {
    TempFolder library;
    ASSERT_TRUE(platform::makeDirectories(platform::userDataFolder(key_)));
    // A limit on the whole test: a slow machine runs fewer trials rather than taking ever longer.
    const auto allowed = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    struct Closing {
        int32_t parameter, controller;
    } const closing[2] = {{param::kDetune, 20}, {param::kFDecay, 30}};
    // The second process closes this long after the first.
    for (const auto gap : {std::chrono::microseconds(0), std::chrono::microseconds(200),
                           std::chrono::microseconds(1000)}) {
        for (int trial = 0; trial < 100 && std::chrono::steady_clock::now() < allowed; ++trial) {
            ASSERT_TRUE(programs_test::writeAll(userFile(), mcc("Tolvane::Tolvane;1:5;\n")));
            // Both hosts started from the same file; each learns its own.
            startSession(library.path());
            // Fixed before the children start, so both aim at the same moment; the 4 ms give them
            // time to start and learn.
            const auto closeAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(4);
            pid_t children[2];
            for (int i = 0; i < 2; ++i) {
                // Each child goes on from the session opened above with its own copy of the
                // globals, so neither sees what the other learns except through the file.
                children[i] = testsupport::startChild([&, i] {
                    learn(closing[i].parameter, closing[i].controller);
                    // Spins instead of sleeping, since a sleep can overshoot by more than the gaps
                    // being tried.
                    while (std::chrono::steady_clock::now() < closeAt + gap * i) {
                    }
                    endSession();
                    return true;
                });
            }
            // Both must have finished before the file is read, or the second save could still be
            // under way.
            for (pid_t child : children)
                ASSERT_EQ(testsupport::awaitChild(child, closeAt + std::chrono::seconds(10)), ChildOutcome::passed);
            // Without a path the closing below saves nothing; otherwise this process would be a
            // third writer of the file under test.
            pluginGlobals().userMidiLearnFile.clear();  // this process only watched
            endSession();

            const std::string text = readAll(userFile());
            // Read back through a map, so the check is on bindings: controller 20 must hold 12 and
            // controller 30 must hold 6, whichever process saved last.
            MidiLearnMap saved;
            saved.loadText(text.data(), text.size());
            for (const Closing& c : closing) {
                ASSERT_EQ(saved.activeBindings(c.controller), std::vector<int32_t>{c.parameter})
                    << "gap " << gap.count() << " us, trial " << trial << ":\n"
                    << text;
            }
            // The binding both started from has to survive the two merges as well.
            EXPECT_EQ(saved.activeBindings(1), std::vector<int32_t>{5});
        }
    }
}

TEST_F(UserBindings, APipeInPlaceOfAPerUserFileIsNeitherWaitedOnNorReplaced) {
    TempFolder library;
    const std::string folder = platform::userDataFolder(key_);
    ASSERT_TRUE(platform::makeDirectories(folder));
    for (const char* name : {"tolvane.mcc", "settings.conf"}) {
        const std::string pipe = folder + "/" + name;
        std::filesystem::remove(pipe);  // what the session before wrote
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0) << name;
        // A whole session: the instance made, the files read, learned, closed.
        const ChildOutcome outcome = testsupport::runInChild(std::chrono::seconds(10), [&] {
            startSession(library.path());
            plugin_->loadSettings();
            learn(param::kDetune, 20);
            endSession();
            return true;
        });
        EXPECT_EQ(outcome, ChildOutcome::passed) << name << ": " << testsupport::describe(outcome);
        struct stat st{};
        // Looks at the entry itself without following a link. A save that put a new file in its
        // place would leave a regular file here.
        EXPECT_TRUE(::lstat(pipe.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) << name << " is still the pipe";
        ::unlink(pipe.c_str());
    }
}

TEST_F(UserBindings, ASettingsFileThatCannotBeReadIsKeptAndSaidSoInTheLog) {
    TempFolder library;
    const std::string file = platform::userSettingsLocation(key_);
    ASSERT_TRUE(platform::makeDirectories(platform::folderOfPath(file)));
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas in the table may not capture anything.
        void (*make)(const std::string& path);
    } cases[] = {
        {"larger than any settings file", [](const std::string& p) {
             ASSERT_TRUE(programs_test::writeAll(p, "skin=x\n" + std::string(1 << 20, '#')));
         }},
        {"a folder", [](const std::string& p) { ASSERT_TRUE(platform::makeDirectories(p)); }},
        {"without read permission", [](const std::string& p) {
             ASSERT_TRUE(programs_test::writeAll(p, "skin=x\n"));
             ::chmod(p.c_str(), 0200);
         }},
    };
    for (const Case& c : cases) {
        c.make(file);
        // Keep this case last: the skip leaves its file in place, and a later case would find it
        // there.
        if (std::string(c.what) == "without read permission" && ::geteuid() == 0) continue;  // root reads it all
        // The inode tells whether the file was replaced by a new one, the size whether it was
        // rewritten where it stands. Both are needed to show that it was left alone.
        struct stat before{};
        ASSERT_EQ(::stat(file.c_str(), &before), 0);
        startSession(library.path());
        plugin_->loadSettings();
        // Gives the save something to write, so an untouched file means that the save held back
        // and not that nothing had changed.
        pluginGlobals().programFolder = library.path();  // a change the session would save
        plugin_->saveSettings();
        endSession();
        struct stat after{};
        ASSERT_EQ(::stat(file.c_str(), &after), 0) << c.what;
        EXPECT_EQ(after.st_ino, before.st_ino) << c.what << ": the user's file is never replaced";
        EXPECT_EQ(after.st_size, before.st_size) << c.what;
        const std::string log = readAll(library.file("Tolvane.log"));
        EXPECT_NE(log.find(file + " could not be read"), std::string::npos) << c.what << ":\n" << log;
        // Removes a whole tree because one of the cases puts a folder here.
        std::filesystem::remove_all(file);
        // The next case must find its own message; a log left over from this one would satisfy the
        // search.
        std::filesystem::remove(library.file("Tolvane.log"));
    }
}
#endif

// The merge compares three texts: the base both started from, ours and theirs. A parameter we
// changed against the base keeps our state, also when we removed it; one we left alone takes
// theirs. With 5 on controller 1 in the base, 2 in ours and 4 in theirs, the result is 2; had we
// left it on 1, it would be 4.
TEST(MidiLearnMerge, EachParameterKeepsTheChangeOfTheProcessThatMadeIt) {
    struct Case {
        const char *what, *base, *ours, *theirs, *merged;
    } cases[] = {
        {"both add", "K::V;1:5;\n", "K::V;1:5;2:6;\n", "K::V;1:5;3:7;\n", "K::V;1:5;2:6;3:7;\n"},
        {"they move one we left", "K::V;1:5;\n", "K::V;1:5;\n", "K::V;4:5;\n", "K::V;4:5;\n"},
        {"both move one: ours stays", "K::V;1:5;\n", "K::V;2:5;\n", "K::V;4:5;\n", "K::V;2:5;\n"},
        {"they remove one we left", "K::V;1:5;2:6;\n", "K::V;1:5;2:6;\n", "K::V;2:6;\n", "K::V;2:6;\n"},
        {"we remove one they left", "K::V;1:5;2:6;\n", "K::V;2:6;\n", "K::V;1:5;2:6;\n", "K::V;2:6;\n"},
        {"a context only they have", "K::V;1:5;\n", "K::V;1:5;\n", "A::B;3:3;\nK::V;1:5;\n", "A::B;3:3;\nK::V;1:5;\n"},
        {"nothing changed on disk", "K::V;1:5;\n", "K::V;6:5;8:1,2;\n", "K::V;1:5;\n", "K::V;6:5;8:1,2;\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MidiLearnMap::mergeTexts(mcc(c.base), mcc(c.ours), mcc(c.theirs)), mcc(c.merged)) << c.what;
    }
}

}  // namespace
