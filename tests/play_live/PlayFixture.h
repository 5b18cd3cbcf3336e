#pragma once
// What the player's end-to-end tests need: a private JACK server on the dummy
// driver, the player as a child process, and a JACK client of the test that
// plays MIDI into the player at exact frames and records what comes back.
#include <jack/jack.h>
#include <jack/midiport.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/TempFolder.h"

/// True when `program` is found on PATH.
bool toolAvailable(const std::string& program);

using testsupport::TempFolder;

/// A child process with its standard output read into lines.
class ChildProcess {
public:
    ~ChildProcess();
    bool start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env);
    /// Waits until a line containing `text` was printed (false on time-out or exit).
    bool waitFor(const std::string& text, double seconds);
    /// SIGTERM, then waits (SIGKILL after `seconds`); the exit status or -1.
    int stop(double seconds = 10.0);
    bool running();
    std::string output();

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::string output_;
};

/// jackd -d dummy under a name of its own.
class JackServer {
public:
    ~JackServer() { stop(); }
    /// A new name unless `name` is given (a server started again under it).
    bool start(int rate, int period, const std::string& name = std::string());
    void stop();
    const std::string& name() const { return name_; }

private:
    ChildProcess process_;
    std::string name_;
    bool started_ = false;
};

struct ScheduledMidi {
    int64_t frame;
    uint8_t data[3];
    uint8_t size;
};

/// The test's own client: one MIDI output, two audio inputs.
class TestClient {
public:
    ~TestClient() { close(); }
    bool open(const std::string& server, int64_t recordFrames);
    void close();
    /// Connects our MIDI output to `midiInput` and `audioOutputs` to our inputs.
    bool connect(const std::string& midiInput, const std::vector<std::string>& audioOutputs);
    /// Frame 0 is the next cycle; the events play from then, recording starts then.
    void play(std::vector<ScheduledMidi> events);
    /// Events sent from now on (from another thread; placed in the next cycle).
    void sendNow(uint8_t status, uint8_t data1, uint8_t data2);
    bool waitUntilRecorded(double seconds);
    int64_t recorded() const { return recorded_.load(); }
    long xruns() const { return xruns_.load(); }
    /// The recording positions (frames) where the first xruns happened, as text.
    std::string xrunPositions() const;
    const std::vector<float>& channel(int c) const { return channels_[size_t(c)]; }
    jack_client_t* client() const { return client_; }
    int rate() const { return rate_; }
    int period() const { return period_; }

private:
    static int process(jack_nframes_t frames, void* self);
    static int xrun(void* self);

    jack_client_t* client_ = nullptr;
    jack_port_t* midiOut_ = nullptr;
    jack_port_t* in_[2] = {nullptr, nullptr};
    std::vector<float> channels_[2];
    std::vector<ScheduledMidi> events_;
    size_t next_ = 0;
    std::atomic<bool> armed_{false};
    std::atomic<int64_t> recorded_{0};
    std::atomic<long> xruns_{0};
    std::atomic<int64_t> xrunAt_[16];
    int rate_ = 0;
    int period_ = 0;
    // Messages from sendNow: a small lock-free hand-over.
    std::atomic<uint32_t> immediate_[64];
    std::atomic<unsigned> immediateHead_{0}, immediateTail_{0};
};

/// Ports of the player once it registered them (waits up to `seconds`).
std::vector<std::string> findPorts(jack_client_t* client, const char* pattern, const char* type, unsigned long flags,
                                   size_t count, double seconds);

/// The player's executable and plug-in in the build's out folder.
std::string playerPath();
std::string pluginPath();

/// Lag (in frames, 0..maxLag) at which `live` best matches `reference`
/// around `at`: the normalised cross-correlation's maximum over `window` frames.
int bestLag(const std::vector<float>& live, const std::vector<float>& reference, int64_t at, int window, int maxLag,
            double* correlation = nullptr);

/// Frequency of the fundamental of x[from..to), expected near `expected`:
/// the rising zero crossings of a narrow band-pass there, by a least-squares
/// line through their times.
double fundamentalFrequency(const std::vector<float>& x, double rate, double expected, size_t from, size_t to);
