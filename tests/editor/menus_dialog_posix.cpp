// Linux file dialogs as separate processes: a stand-in "zenity" on PATH
// (a shell script) plays the dialog. While it runs the editor keeps drawing
// and following the host but takes no edits; its answer is collected at
// idle; closing the editor ends it and leaves no process behind.
#ifndef _WIN32
#include "menus_fixture.h"

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>

using namespace menustest;

namespace {

struct DialogProcess : MenusTest {
    void SetUp() override {
        MenusTest::SetUp();
        const char* path = std::getenv("PATH");
        savedPath_ = path ? path : "";
        bin_ = folder.file("bin");
        std::filesystem::create_directories(bin_);
        // Records its process id, then waits for the test to allow it to
        // answer with the path in "answer" (a child "sleep" keeps it busy).
        const std::string script = bin_ + "/zenity";
        std::ofstream(script) << "#!/bin/sh\n"
                              << "echo $$ > '" << folder.file("pid") << "'\n"
                              << "while [ ! -f '" << folder.file("answer") << "' ]; do sleep 0.05; done\n"
                              << "cat '" << folder.file("answer") << "'\n";
        ::chmod(script.c_str(), 0755);
        ::setenv("PATH", (bin_ + ":/usr/bin:/bin").c_str(), 1);
        previousHandler_ = platform::setFileDialogHandler(nullptr);  // the real (stand-in) program
    }
    void TearDown() override {
        platform::setFileDialogHandler(previousHandler_);
        ::setenv("PATH", savedPath_.c_str(), 1);
        MenusTest::TearDown();
    }

    /// The stand-in's process id once it has started, or 0.
    int dialogPid() {
        for (int i = 0; i < 200; ++i) {
            std::ifstream in(folder.file("pid"));
            int pid = 0;
            if (in >> pid && pid > 0) return pid;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return 0;
    }
    /// No process of the dialog's group runs any more, within a moment: a
    /// killed child of the script dies asynchronously (and may stay a zombie
    /// until the system's init collects it).
    static bool groupGone(int pid) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (groupRuns(pid)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            return true;
        }
        return false;
    }
    static bool groupRuns(int pid) {
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            std::ifstream stat(entry.path() / "stat");
            std::string line;
            if (!std::getline(stat, line)) continue;
            const size_t close = line.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream rest(line.substr(close + 2));
            char state = 0;
            int parent = 0, group = 0;
            rest >> state >> parent >> group;
            if (group == pid && state != 'Z') return true;
        }
        return false;
    }

    std::string bin_;
    std::string savedPath_;
    platform::FileDialogHandler previousHandler_;
};

TEST_F(DialogProcess, TheEditorRedrawsWhileTheDialogRunsAndTakesItsAnswerAtIdle) {
    const std::string file = folder.file("warm.fxp");
    plugin->selectProgram(3);
    plugin->setParameterAutomated(param::kVeloDepth, 0.77f);
    plugin->saveProgram(file);
    plugin->selectProgram(1);
    plugin->setParameterAutomated(param::kVeloDepth, 0.1f);

    choose(kTagFileMenu, 0);  // Load Program: returns at once
    ASSERT_TRUE(editor->isDialogOpen());
    const int pid = dialogPid();
    ASSERT_GT(pid, 0);

    // The host moves a knob meanwhile: it is drawn and presented.
    CControl* gain = editor->findMainControl(param::kGain);
    ASSERT_NE(gain, nullptr);
    const int32_t presented = backend->presentCount;
    plugin->setParameterAutomated(param::kGain, 0.05f);
    editor->idle();
    EXPECT_FLOAT_EQ(gain->getValue(), 0.05f);
    EXPECT_GT(backend->presentCount, presented);
    // A click on the knob does nothing while the dialog is open.
    const CRect r = gain->getViewSize();
    editor->getFrame()->dispatchMouseDown(CPoint(r.left + 2, r.top + 2), kLButton | kControl);
    editor->getFrame()->dispatchMouseUp(CPoint(r.left + 2, r.top + 2), 0);
    EXPECT_NEAR(plugin->getParameter(param::kGain), 0.05f, 1e-6);
    EXPECT_EQ(plugin->getProgram(), 1);

    std::ofstream(folder.file("answer")) << file << "\n";
    for (int i = 0; i < 300 && editor->isDialogOpen(); ++i) {
        editor->idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(editor->isDialogOpen());
    EXPECT_EQ(plugin->getProgram(), 1);
    EXPECT_NEAR(plugin->getParameter(param::kVeloDepth), 0.77f, 0.01f);  // the file's program (stored as text)
    EXPECT_TRUE(groupGone(pid));
    // Edits are taken again.
    editor->getFrame()->dispatchMouseDown(CPoint(r.left + 2, r.top + 2), kLButton | kControl);
    editor->getFrame()->dispatchMouseUp(CPoint(r.left + 2, r.top + 2), 0);
    EXPECT_GT(std::fabs(plugin->getParameter(param::kGain) - 0.05f), 0.01f);
}

TEST_F(DialogProcess, ClosingTheEditorOrThePluginEndsTheDialog) {
    for (int way = 0; way < 2; ++way) {
        std::filesystem::remove(folder.file("pid"));
        choose(kTagMidiLearnMenu, 2);  // Export
        ASSERT_TRUE(editor->isDialogOpen());
        const int pid = dialogPid();
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(groupRuns(pid));
        if (way == 0) {
            editor->close();
        } else {
            stopPlugin();  // a host that deletes the plug-in with the window open
        }
        EXPECT_TRUE(groupGone(pid)) << way;  // the script and its sleep, reaped
        EXPECT_NE(::waitpid(pid, nullptr, WNOHANG), pid);
        if (way == 0) {
            ASSERT_TRUE(editor->open(nullptr));
        }
    }
}

}  // namespace
#endif
