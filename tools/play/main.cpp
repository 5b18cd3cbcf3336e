// tolvane-play: plays a VST 2 instrument (by default the tolvane.so beside
// this program) live from MIDI inputs and the computer keyboard, in a window
// of its own or without one.
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <string>
#include <thread>

#include "tools/host/RenderCore.h"
#include "tools/play/Player.h"
#include "tools/play/PlayerWindow.h"

namespace {

// Merges the saved settings with the command line, starts a Player from the result and loops on
// the main thread until a signal, the window or a time limit ends the run. Option names and
// numbers are checked before the plugin loads, so a bad one exits with status 2 and nothing
// opened. The plugin must load before audio and MIDI are opened, and the window works on that same
// Player. The signal handler does no more than set gStop, which the loop polls, so saving and
// closing run in ordinary code after the loop.
std::atomic<bool> gStop{false};
void onSignal(int) { gStop.store(true); }

void usage() {
    std::fprintf(stderr,
                 "usage: tolvane-play [--plugin FILE.so] [--audio DEVICE] [--midi PORT] [--rate HZ] [--block N]\n"
                 "                    [--program N] [--no-window] [--seconds S] [--screenshot FILE.png]\n"
                 "       tolvane-play --list\n"
                 "  DEVICE: jack, alsa, pulse or API:NAME as --list shows it (default: JACK when a server\n"
                 "          runs, else the system's default output)\n"
                 "  PORT:   all (default: every input, and a port of our own), none, or API:NAME\n");
}

// Resolves the running executable through /proc, not the working directory: for
// /opt/t/tolvane-play and "tolvane.so" it gives /opt/t/tolvane.so. If the link cannot be read, the
// bare name comes back.
std::string besideThisProgram(const std::string& name) {
    char path[PATH_MAX];
    // readlink writes no terminating zero, so one byte of the buffer is held back for the one
    // stored at path[n].
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return name;
    path[n] = 0;
    std::string dir(path);
    const size_t slash = dir.rfind('/');
    return slash == std::string::npos ? name : dir.substr(0, slash + 1) + name;
}

int listDevices() {
    std::printf("Audio outputs:\n");
    const auto devices = listAudioDevices();
    for (const auto& d : devices) {
        std::printf("  %-40s %u channels", d.id().c_str(), d.outputs);
        if (!d.rates.empty()) {
            std::printf(", ");
            for (size_t i = 0; i < d.rates.size(); ++i) std::printf("%s%u", i ? " " : "", d.rates[i]);
            std::printf(" Hz");
        }
        std::printf("%s\n", d.isDefault ? " (default)" : "");
    }
    if (devices.empty()) std::printf("  (none)\n");
    std::printf("MIDI inputs:\n");
    const auto ports = listMidiPorts();
    for (const auto& p : ports) std::printf("  %s\n", p.id().c_str());
    if (ports.empty()) std::printf("  (none)\n");
    std::printf("JACK server: %s\n", jackServerRunning() ? "running" : "not running");
    return 0;
}

// An absent option counts as success and leaves out untouched, which is how a saved setting
// survives. Both bounds are inclusive.
bool intOption(const ArgList& args, const char* name, int lo, int hi, int& out) {
    if (!args.has(name)) return true;
    long v = 0;
    // The range is checked while the value is still a long, so the narrowing to int below cannot
    // change it.
    if (!parseInt(args.value(name), v) || v < lo || v > hi) {
        std::fprintf(stderr, "tolvane-play: %s wants a number from %d to %d\n", name, lo, hi);
        return false;
    }
    out = int(v);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    ArgList args(argc, argv, 1);
    if (args.has("--help") || args.has("-h")) {
        usage();
        return 0;
    }
    // Handled ahead of the argument check, which would reject --list and --help as unknown.
    if (args.has("--list")) return listDevices();
    const std::vector<std::string> valueOptions = {"--plugin", "--audio", "--midi",    "--rate",
                                                   "--block",  "--program", "--seconds", "--screenshot"};
    for (size_t i = 0; i < args.args.size(); ++i) {
        const std::string& a = args.args[i];
        const bool takesValue = std::find(valueOptions.begin(), valueOptions.end(), a) != valueOptions.end();
        if (takesValue && i + 1 >= args.args.size()) {
            std::fprintf(stderr, "tolvane-play: %s needs a value\n", a.c_str());
            usage();
            return 2;
        }
        if (takesValue) {
            // Steps over the value so it is not judged as an option itself. With "--rate 48000"
            // alone, i goes from 0 to 1 here and to 2 in the loop header, which ends the loop.
            ++i;
        } else if (a != "--no-window") {
            std::fprintf(stderr, "tolvane-play: unknown argument '%s'\n", a.c_str());
            usage();
            return 2;
        }
    }

    // The saved state, then what the command line says.
    PlayerSettings settings = PlayerSettings::load();
    // The word "default" clears a saved device name, whereas leaving the option out keeps it.
    if (args.has("--audio")) settings.audio = args.value("--audio") == "default" ? "" : args.value("--audio");
    if (args.has("--midi")) settings.midi = args.value("--midi");
    // The chain stops at the first bad option, so a single message is printed.
    if (!intOption(args, "--rate", 8000, 384000, settings.rate) ||
        !intOption(args, "--block", 16, 8192, settings.block) ||
        !intOption(args, "--program", 0, 1 << 20, settings.program))
        return 2;
    // A negative value means no time limit, which is why a negative --seconds is refused.
    double seconds = -1.0;
    if (args.has("--seconds") && (!parseNumber(args.value("--seconds"), seconds) || seconds < 0.0)) {
        std::fprintf(stderr, "tolvane-play: --seconds wants a number of seconds\n");
        return 2;
    }
    const std::string screenshotPath = args.value("--screenshot");
    const bool windowed = !args.has("--no-window");

    // Installed before the slow start-up work, so a signal during loading is remembered and the
    // loop below ends at its first test.
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);

    // Pages the audio thread touches must never have to come from disk.
    // Without the privilege this fails, and the player runs all the same.
    ::mlockall(MCL_CURRENT | MCL_FUTURE);

    // Created after the memory lock, so that what is mapped from here on, the plugin included,
    // falls under MCL_FUTURE.
    Player player;
    std::string error;
    const std::string pluginPath = args.value("--plugin", besideThisProgram("tolvane.so"));
    if (!player.load(pluginPath, settings, error)) {
        std::fprintf(stderr, "tolvane-play: %s\n", error.c_str());
        return 1;
    }
    AudioChoice choice;
    choice.device = settings.audio;
    choice.rate = settings.rate;
    choice.block = settings.block;
    // Neither this call nor openMidi() ends the program; what the player has to say about them is
    // printed once both are done.
    player.openAudio(choice);
    player.openMidi(settings.midi);
    if (!player.message().empty()) std::fprintf(stderr, "tolvane-play: %s\n", player.message().c_str());
    if (player.audio().isOpen())
        std::printf("tolvane-play: audio %s at %d Hz, block %d, output latency %ld frames\n",
                    player.audio().deviceId().c_str(), player.audio().rate(), player.audio().block(),
                    player.audio().latencyFrames());
    for (const std::string& name : player.midi().openNames()) std::printf("tolvane-play: MIDI %s\n", name.c_str());
    std::printf("tolvane-play: program %d\n", int(player.plugin().dispatch(effGetProgram)));

    PlayerWindow window(player);
    if (windowed && !window.open(error)) {
        std::fprintf(stderr, "tolvane-play: %s\n", error.c_str());
        player.closeDevices();
        return 1;
    }
    std::printf("tolvane-play: ready\n");
    // Stdout is buffered in full when it is a pipe, so without the flush a waiting script would
    // not see "ready" in time.
    std::fflush(stdout);

    const auto start = std::chrono::steady_clock::now();
    // Starts out true when no screenshot is wanted, which keeps the capture branch from running.
    bool shot = screenshotPath.empty();
    int status = 0;
    while (!gStop.load()) {
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (windowed) {
            if (!window.step()) break;
            if (!shot && elapsed > 1.0) {
                // Set before the attempt, so a failed write is not retried on each pass; playing
                // goes on and only the exit status becomes 1.
                shot = true;
                if (window.screenshot(screenshotPath)) {
                    std::printf("tolvane-play: screenshot %s\n", screenshotPath.c_str());
                } else {
                    std::fprintf(stderr, "tolvane-play: cannot write %s\n", screenshotPath.c_str());
                    status = 1;
                }
                std::fflush(stdout);
            }
        } else {
            // Without a window, this loop has to call idle() and poll() itself.
            if (player.idle()) {
                std::printf("tolvane-play: program %d %s\n", player.program(), player.programName().c_str());
                std::fflush(stdout);
            }
            // A copy to compare with after poll(), so a message is printed when it changes and not
            // every 50 ms.
            const std::string before = player.message();
            player.poll();
            if (player.message() != before && !player.message().empty()) {
                std::printf("tolvane-play: %s\n", player.message().c_str());
                std::fflush(stdout);
            }
        }
        // Tested after the pass has done its work, so --seconds 0 still allows one pass.
        if (seconds >= 0.0 && elapsed >= seconds) break;
        // The sleep also bounds how soon gStop is noticed: about 15 ms with a window, 50 ms
        // without.
        std::this_thread::sleep_for(std::chrono::milliseconds(windowed ? 15 : 50));
    }
    window.close();
    const long xruns = player.engine().xruns();
    const long long blocks = static_cast<long long>(player.engine().blocksRendered());
    const long long events = static_cast<long long>(player.engine().eventsDelivered());
    // The early returns above skip this, so main() saves only after a run that reached the loop.
    player.save();
    player.closeDevices();
    std::printf("tolvane-play: %lld blocks, %ld xruns, %lld events, %ld dropped, longest block %.0f us\n", blocks,
                xruns, events, player.engine().dropped(), double(player.engine().longestBlockNanos()) / 1000.0);
    return status;
}
