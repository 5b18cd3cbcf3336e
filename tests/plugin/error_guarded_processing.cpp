// A real processor fault inside an engine's render, seen from the host: the
// audio thread returns at once, one box and one crash-log report follow from
// the idle side, the instance stays silent, and the process goes on.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Exception.h"
#include "engine/PellinBase.h"
#include "platform/FaultGuard.h"
#include "platform/MessageBox.h"
#include "plugin/PluginGlobals.h"
#include "plugin/VSTPellinBase.h"
#include "support/OpenShell.h"
#include "vst/AEffect.h"

namespace {

namespace fs = std::filesystem;

// The ways a render can fail: the first three are real processor faults, the next two end as a
// vstexception::Exception that already has a context, and other is an exception of a foreign type.
enum class Failure { none, nullWrite, readAddress16, integerDivideByZero, raisedWithContext, faultInEngineGuard, other };

// Volatile, so the compiler can't know the value is zero and must load it at run time.
volatile uintptr_t g_zero = 0;

// Fails in the chosen way. The faults are written as x86 instructions because a null access or a
// division by zero in plain C++ is undefined, and the compiler could drop or change it.
void provoke(Failure f) {
    switch (f) {
        case Failure::nullWrite:
            // A four-byte write to address 0, which the report shows as "wr 00000000".
            asm volatile("movl $1, (%0)" ::"r"(g_zero) : "memory");
            break;
        case Failure::readAddress16: {
            int value;
            // The base register holds 0, so the read is at 0 + 16, shown in the report as "rw
            // 00000010".
            asm volatile("movl 16(%1), %0" : "=r"(value) : "r"(g_zero) : "memory");
            break;
        }
        case Failure::integerDivideByZero: {
            unsigned a = 7, d = 0;
            // Divides the 64-bit value in edx:eax, here 7, by a register holding zero.
            asm volatile("divl %2" : "+a"(a), "+d"(d) : "r"(static_cast<unsigned>(g_zero)));
            break;
        }
        case Failure::raisedWithContext: {
            // Thrown, not faulted, so it carries no fault address and the report prints zeros.
            vstexception::Exception e("Engine failure");
            e.addContext("varuzi::processReplacing");
            throw e;
        }
        case Failure::faultInEngineGuard:
            // An engine entry that guards its own render and names itself: its
            // context is the first one and is kept.
            try {
                // The inner guard turns the fault into a vstexception::Exception, which lets this
                // level add its context before the shell adds one.
                platform::withFaultTranslation([] { provoke(Failure::nullWrite); });
            } catch (vstexception::Exception& e) {
                e.addContext("varuzi::processReplacing");
                // A bare throw passes on the same exception object, with the context just added.
                throw;
            }
            break;
        case Failure::other:
            throw std::runtime_error("not ours");
        case Failure::none:
            break;
    }
}

// An engine whose render fails in the chosen way on its second block.
class FaultingEngine : public PellinBase {
public:
    explicit FaultingEngine(Failure f) : failure(f) {}
    void processReplacing(float**, float** outputs, int32_t frames) override { render(outputs, frames); }
    void process(float**, float** outputs, int32_t frames) override { render(outputs, frames); }

    Failure failure;
    // Counts calls through both entry points, so a test can tell whether the shell still reaches
    // the engine.
    int renders = 0;

private:
    void render(float** outputs, int32_t frames) {
        // The count goes up before the fault, so the failing block is included, and the outputs
        // are not yet written. Only the second call fails: a third would write 0.25 again, so
        // untouched buffers prove that the shell stopped calling.
        if (++renders == 2) provoke(failure);
        std::fill(outputs[0], outputs[0] + frames, 0.25f);
        std::fill(outputs[1], outputs[1] + frames, 0.25f);
    }
};

VstIntPtr VSTCALLBACK hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

// The engine is declared before the plugin that points to it, so it is built first and is still
// alive while the plugin's destructor runs.
class Instance {
public:
    explicit Instance(Failure f) : engine(f), plugin(hostCallback, 64, 37) { plugin.engine = &engine; }
    FaultingEngine engine;
    OpenShell<VSTPellinBase> plugin;
};

// One block of 64 frames, passed as input and output at once. The channel pointers lead into this
// object's own vectors, so it must not be copied and the vectors must not be resized. Tests fill
// it with -1, a value the engine never writes, to see whether a call touched it.
struct Stereo {
    explicit Stereo(float fill) : left(64, fill), right(64, fill) {}
    std::vector<float> left, right;
    float* channels[2] = {left.data(), right.data()};
    bool all(float v) const {
        return std::all_of(left.begin(), left.end(), [v](float x) { return x == v; }) &&
               std::all_of(right.begin(), right.end(), [v](float x) { return x == v; });
    }
};

// Boxes recorded instead of shown, the crash log in a folder of its own, and
// the process-wide folder and product name put back afterwards.
class GuardedProcessing : public ::testing::Test {
protected:
    void SetUp() override {
        // The fixture's address keeps folders of tests running at the same time in one process
        // apart; a folder left under the same name by an earlier run is removed next.
        folder = fs::temp_directory_path() / ("tolvane-guarded-" + std::to_string(reinterpret_cast<uintptr_t>(this)));
        fs::remove_all(folder);
        fs::create_directories(folder);
        PluginGlobals& g = pluginGlobals();
        savedFolder = g.pluginFolder;
        savedProduct = g.productName;
        g.pluginFolder = folder.string();
        g.productName = "Tolvane";
        // The handler captures this fixture, so TearDown has to put the previous one back before
        // the fixture goes away.
        previousHandler = platform::setMessageBoxHandler([this](const std::string& caption, const std::string& text) {
            boxes.emplace_back(caption, text);
            boxThreads.push_back(std::this_thread::get_id());
        });
    }
    void TearDown() override {
        platform::setMessageBoxHandler(std::move(previousHandler));
        PluginGlobals& g = pluginGlobals();
        g.pluginFolder = savedFolder;
        g.productName = savedProduct;
        std::error_code ec;
        // The error_code form doesn't throw if the folder can't be removed.
        fs::remove_all(folder, ec);
    }

    // Gives an empty string while no log exists, so reports() then counts zero.
    std::string log() const {
        std::ifstream in(folder / "Tolvane.log");  // text mode: lines end in \n here on both systems
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static int reports(const std::string& log) {
        int n = 0;
        // Each report starts with a row of 80 stars. Moving one character on is enough to avoid
        // counting a row twice, since only 79 of its stars are then left before the newline.
        for (std::string::size_type p = 0; (p = log.find(std::string(80, '*') + "\n", p)) != std::string::npos; ++p) ++n;
        return n;
    }
    // The middle line of the box: what and context, trimmed of the centring.
    std::string boxLine(std::size_t i) const {
        const std::string& text = boxes.at(i).second;
        // The box text is three lines, so the wanted one lies between the first and the second
        // newline.
        const auto a = text.find('\n') + 1;
        const auto b = text.find('\n', a);
        std::string line = text.substr(a, b - a);
        line.erase(0, line.find_first_not_of(' '));
        line.erase(line.find_last_not_of(' ') + 1);
        return line;
    }

    // The host's idle call, from the user-interface thread (this one).
    static void idle(VSTPellinBase& plugin) { plugin.getAeffect()->dispatcher(plugin.getAeffect(), effIdle, 0, 0, nullptr, 0.0f); }

    fs::path folder;
    std::string savedFolder, savedProduct;
    platform::MessageBoxHandler previousHandler;
    std::vector<std::pair<std::string, std::string>> boxes;
    std::vector<std::thread::id> boxThreads;
};

TEST_F(GuardedProcessing, FaultInRenderReportsOnceAndSilencesTheInstance) {
    struct Case {
        Failure failure;
        const char* line;
        const char* addressLine;  // the start of the report's address line
    };
    const Case cases[] = {
        {Failure::nullWrite, "Access violation in VSTPellinBase::processReplacing", "Address: "},
        {Failure::readAddress16, "Access violation in VSTPellinBase::processReplacing", "Address: "},
        {Failure::integerDivideByZero, "Int Divide by Zero in VSTPellinBase::processReplacing", "Address: "},
    };
    // Runs parallel to cases: what must follow the address, or null where the fault has no access
    // part.
    const char* accessParts[] = {" wr 00000000\n", " rw 00000010\n", nullptr};
    // All cases write to the same log, so the count grows from one case to the next. A second
    // report from a closing instance would upset it in the following round.
    int expectedReports = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.line);
        boxes.clear();
        Instance instance(c.failure);
        Stereo first(-1.0f);
        instance.plugin.processReplacing(first.channels, first.channels, 64);
        EXPECT_TRUE(first.all(0.25f));

        // The fault, on an audio thread of its own: it only disables the
        // instance and keeps the failure, with no box and no log yet.
        Stereo out(-1.0f);
        // Joined before anything is checked, so the test thread reads the buffers and boxes
        // without a race.
        std::thread audio([&] { instance.plugin.processReplacing(out.channels, out.channels, 64); });
        audio.join();
        EXPECT_FALSE(instance.plugin.isEnabled());
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(reports(log()), expectedReports);

        idle(instance.plugin);
        ASSERT_EQ(boxes.size(), 1u);
        // The box must come from the thread that made the idle call, not from the one that
        // faulted.
        EXPECT_EQ(boxThreads[0], std::this_thread::get_id());
        EXPECT_EQ(boxes[0].first, "Exception");
        EXPECT_EQ(boxLine(0), c.line);

        const std::string text = log();
        EXPECT_EQ(reports(text), ++expectedReports);
        // The last row of stars begins the newest report, whatever the earlier cases wrote.
        const std::string report = text.substr(text.rfind(std::string(80, '*')));
        // Only the start of the address line is compared, because the code address differs between
        // builds and runs.
        EXPECT_EQ(report.find(std::string(80, '*') + "\n" + c.line + "\n" + c.addressLine), 0u) << report;
        const auto addressEnd = report.find("\nRegisters.\n");
        ASSERT_NE(addressEnd, std::string::npos) << report;
        // Keeps the newline at the end, which the strings in accessParts include.
        const std::string addressLine = report.substr(0, addressEnd + 1);
        if (accessParts[i] != nullptr)
            EXPECT_NE(addressLine.find(accessParts[i]), std::string::npos) << addressLine;
        else
            EXPECT_EQ(addressLine.find(" wr "), std::string::npos) << addressLine;
        EXPECT_NE(report.find("\nFlags: "), std::string::npos);

        // Later calls return at once: the engine is not called and the
        // buffers keep what the host put there.
        for (int k = 0; k < 3; ++k) {
            Stereo later(-1.0f);
            instance.plugin.processReplacing(later.channels, later.channels, 64);
            instance.plugin.process(later.channels, later.channels, 64);
            EXPECT_TRUE(later.all(-1.0f));
        }
        idle(instance.plugin);
        // One good block and the faulting one; the six later calls never got as far as the engine.
        EXPECT_EQ(instance.engine.renders, 2);
        EXPECT_EQ(boxes.size(), 1u) << "once per failure";
        EXPECT_EQ(reports(log()), expectedReports);
    }
}

// One instance fails through processReplacing and the other through process, so both entry points
// are shown to be guarded. Each failure already has a context, and the shell's own must not
// replace it.
TEST_F(GuardedProcessing, TwoInstancesAppendTwoReportsAndAContextSetByTheEngineIsKept) {
    Instance a(Failure::raisedWithContext);
    Instance b(Failure::faultInEngineGuard);
    Instance healthy(Failure::none);
    for (int block = 0; block < 2; ++block) {
        Stereo out(-1.0f);
        a.plugin.processReplacing(out.channels, out.channels, 64);
        b.plugin.process(out.channels, out.channels, 64);
    }
    EXPECT_TRUE(boxes.empty());
    // The order of the idle calls decides the order of the boxes: boxLine(0) belongs to a and
    // boxLine(1) to b.
    idle(a.plugin);
    idle(b.plugin);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxLine(0), "Engine failure in varuzi::processReplacing");
    EXPECT_EQ(boxLine(1), "Access violation in varuzi::processReplacing");
    const std::string text = log();
    EXPECT_EQ(reports(text), 2);
    // The newline right after the zeros shows that a thrown exception gets no access part.
    EXPECT_NE(text.find("\nEngine failure in varuzi::processReplacing\nAddress: 00000000\n"), std::string::npos);
    EXPECT_NE(text.find("\nAccess violation in varuzi::processReplacing\nAddress: "), std::string::npos);

    // A third instance that did not fail keeps playing.
    for (int block = 0; block < 3; ++block) {
        Stereo out(-1.0f);
        healthy.plugin.processReplacing(out.channels, out.channels, 64);
        EXPECT_TRUE(out.all(0.25f));
    }
    EXPECT_TRUE(healthy.plugin.isEnabled());
}

// The failure stays with the instance until somebody reports it, so closing has to do so when idle
// never ran.
TEST_F(GuardedProcessing, AFailureNoIdleCallReportedIsReportedWhenTheInstanceCloses) {
    {
        Instance instance(Failure::nullWrite);
        for (int block = 0; block < 2; ++block) {
            Stereo out(-1.0f);
            instance.plugin.processReplacing(out.channels, out.channels, 64);
        }
        EXPECT_TRUE(boxes.empty());
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxLine(0), "Access violation in VSTPellinBase::processReplacing");
    EXPECT_EQ(reports(log()), 1);
}

TEST_F(GuardedProcessing, OtherFailureShowsTheUnknownBoxWithoutAReport) {
    Instance instance(Failure::other);
    // The first block plays, the second fails and the third returns at once; idle runs after each,
    // yet only one box appears.
    for (int block = 0; block < 3; ++block) {
        Stereo out(-1.0f);
        instance.plugin.processReplacing(out.channels, out.channels, 64);
        idle(instance.plugin);
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, "Exception");
    EXPECT_EQ(boxes[0].second, "Unknown exception");
    EXPECT_FALSE(instance.plugin.isEnabled());
    // Without a vstexception::Exception there is nothing to write, so the log is not even created.
    EXPECT_FALSE(fs::exists(folder / "Tolvane.log"));
}

}  // namespace
