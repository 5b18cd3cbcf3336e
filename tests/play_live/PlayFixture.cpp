/*
 * Runs the player against a real JACK server and measures what comes out. ChildProcess starts a
 * program and gathers its output on a thread; JackServer uses it to run jackd with the dummy
 * driver and waits until a client can connect. TestClient then joins that server: open it, connect
 * the ports, then call play(), which arms sending and recording together so that both count frames
 * from the same zero. Its process callback shares state with the test thread through atomics,
 * without locks. The functions at the end compare a recording with a reference by delay and by
 * pitch.
 */
#include "play_live/PlayFixture.h"

#include "instrument/SoundTestUtil.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace {
// Uses the steady clock, so a change of the system time cannot shorten or stretch a timeout.
double since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}
void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
void silent(const char*) {}
}  // namespace

// Tries the PATH folders in order, as a shell would, and stops at the first executable match.
// Without PATH it looks in /usr/bin and /bin.
bool toolAvailable(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t at = 0;
    while (at <= dirs.size()) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        const std::string file = dirs.substr(at, end - at) + "/" + program;
        if (::access(file.c_str(), X_OK) == 0) return true;
        at = end + 1;
    }
    return false;
}

ChildProcess::~ChildProcess() { stop(2.0); }

// Starts argv[0], found through PATH, with env laid over the inherited environment. argv must not
// be empty. Returns false, with no child and no reader, if the pipe or the spawn fails.
bool ChildProcess::start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output and standard error share one pipe, so output() holds both in the order they
    // were written.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string key = entry.substr(0, entry.find('='));
        // An inherited entry that env replaces is left out, so the child does not see the same
        // name twice.
        if (!env.count(key)) envText.push_back(entry);
    }
    for (const auto& kv : env) envText.push_back(kv.first + "=" + kv.second);
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // Pointers are taken once envText is complete; a later push_back could move the strings and
    // leave them dangling.
    for (const auto& e : envText) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const int rc = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (rc != 0) {
        ::close(pipeFds[0]);
        pid_ = -1;
        return false;
    }
    fd_ = pipeFds[0];
    // Reads continuously so that a talkative child does not block on a full pipe. The loop ends
    // when read returns 0, after the last write end is closed, or on an error. The lock covers
    // just the append, so output() is not held up by a waiting read.
    reader_ = std::thread([this] {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0) break;
            std::lock_guard<std::mutex> lock(mutex_);
            output_.append(buffer, size_t(n));
        }
    });
    return true;
}

// Searches everything gathered since the start, so text printed before the call counts too. Gives
// up early once the child has ended.
bool ChildProcess::waitFor(const std::string& text, double seconds) {
    const auto start = std::chrono::steady_clock::now();
    while (since(start) < seconds) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (output_.find(text) != std::string::npos) return true;
        }
        if (!running()) return false;
        sleepMs(20);
    }
    return false;
}

bool ChildProcess::running() {
    if (pid_ <= 0) return false;
    int status = 0;
    // With WNOHANG, 0 means the child is still running; for one that has ended this call also
    // collects its exit status.
    return ::waitpid(pid_, &status, WNOHANG) == 0;
}

// Asks with SIGTERM, waits up to the given seconds, then kills. The result is the exit code of a
// child that ended by itself in that time, and -1 if it was killed, died from a signal or was not
// there. A second call finds nothing left to do and returns -1.
int ChildProcess::stop(double seconds) {
    int result = -1;
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        const auto start = std::chrono::steady_clock::now();
        int status = 0;
        pid_t done = 0;
        while ((done = ::waitpid(pid_, &status, WNOHANG)) == 0 && since(start) < seconds) sleepMs(20);
        if (done == 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        } else if (done == pid_ && WIFEXITED(status)) {
            result = WEXITSTATUS(status);
        }
        pid_ = -1;
    }
    // The child is gone first, which closes its end of the pipe and lets the reader finish. The
    // descriptor is closed after the join because the reader still uses it until then.
    if (reader_.joinable()) reader_.join();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    return result;
}

std::string ChildProcess::output() {
    std::lock_guard<std::mutex> lock(mutex_);
    return output_;
}

// A client timeout of seconds, not jackd's half second: on a busy machine a
// late client is counted as an xrun but not thrown out of the graph.
bool JackServer::start(int rate, int period, const std::string& name) {
    // The probing below fails until the server is up, and the JACK library would print a message
    // for those attempts. The setting holds for the whole process.
    jack_set_error_function(silent);
    jack_set_info_function(silent);
    // Process id and clock digits keep servers of test runs going on side by side apart.
    name_ = !name.empty() ? name
                          : "tolvane-test-" + std::to_string(::getpid()) + "-" +
                                std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 100000);
    if (!process_.start({"jackd", "-n", name_, "-t", "5000", "-d", "dummy", "-r", std::to_string(rate), "-p",
                         std::to_string(period)},
                        {}))
        return false;
    // Set before the server has answered, so that stop() also ends a jackd that started but did
    // not become reachable.
    started_ = true;
    const auto t0 = std::chrono::steady_clock::now();
    while (since(t0) < 10.0) {
        jack_status_t status;
        // A client that opens is the proof of readiness. JackNoStartServer keeps the library from
        // launching a server of its own, and JackServerName makes it read name_ from the extra
        // argument.
        jack_client_t* c = jack_client_open("probe", jack_options_t(JackNoStartServer | JackServerName), &status,
                                            name_.c_str());
        if (c) {
            jack_client_close(c);
            return true;
        }
        sleepMs(50);
    }
    return false;
}

void JackServer::stop() {
    if (started_) process_.stop(5.0);
    started_ = false;
}

// recordFrames fixes the length of the recording. On a false return after the client was opened,
// it stays open until close().
bool TestClient::open(const std::string& server, int64_t recordFrames) {
    jack_status_t status;
    client_ = jack_client_open("tolvane-test", jack_options_t(JackNoStartServer | JackServerName), &status,
                               server.c_str());
    if (!client_) return false;
    rate_ = int(jack_get_sample_rate(client_));
    period_ = int(jack_get_buffer_size(client_));
    midiOut_ = jack_port_register(client_, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    in_[0] = jack_port_register(client_, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    in_[1] = jack_port_register(client_, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    // Allocated before activation, since the process callback copies into these buffers and must
    // not allocate.
    for (auto& c : channels_) c.assign(size_t(recordFrames), 0.0f);
    ::mlockall(MCL_CURRENT);  // the recording must not fault pages in on the process thread
    // JACK wants the callbacks set before the client is activated.
    jack_set_process_callback(client_, &TestClient::process, this);
    jack_set_xrun_callback(client_, &TestClient::xrun, this);
    return midiOut_ && in_[0] && in_[1] && jack_activate(client_) == 0;
}

void TestClient::close() {
    if (!client_) return;
    // Deactivating first takes the client out of the graph, so the process callback no longer runs
    // while it is closed.
    jack_deactivate(client_);
    jack_client_close(client_);
    client_ = nullptr;
}

// An empty midiInput skips the MIDI connection, and outputs past the second are ignored. A failed
// connection does not stop the remaining ones from being tried, but makes the result false.
bool TestClient::connect(const std::string& midiInput, const std::vector<std::string>& audioOutputs) {
    bool ok = midiInput.empty() || jack_connect(client_, jack_port_name(midiOut_), midiInput.c_str()) == 0;
    for (size_t i = 0; i < audioOutputs.size() && i < 2; ++i)
        ok = jack_connect(client_, audioOutputs[i].c_str(), jack_port_name(in_[i])) == 0 && ok;
    return ok;
}

// Events must be sorted by frame, because process() stops at the first one not yet due. The list
// and index are plain members handed over by the store to armed_, so they must not be replaced
// once it is set.
void TestClient::play(std::vector<ScheduledMidi> events) {
    events_ = std::move(events);
    next_ = 0;
    armed_.store(true);
}

void TestClient::sendNow(uint8_t status, uint8_t data1, uint8_t data2) {
    const unsigned tail = immediateTail_.load();
    // Unsigned subtraction stays right when the counters wrap. With 64 messages waiting the new
    // one is dropped.
    if (tail - immediateHead_.load() >= 64) return;
    // Three bytes travel in one atomic word: 0x90, 60, 100 becomes 0x643C90. The slot is filled
    // before the tail moves, so process() does not read it early.
    immediate_[tail % 64].store(uint32_t(status) | uint32_t(data1) << 8 | uint32_t(data2) << 16);
    immediateTail_.store(tail + 1);
}

bool TestClient::waitUntilRecorded(double seconds) {
    const auto t0 = std::chrono::steady_clock::now();
    while (since(t0) < seconds) {
        if (recorded_.load() >= int64_t(channels_[0].size())) return true;
        sleepMs(50);
    }
    return false;
}

// Runs on JACK's real-time thread. Immediate messages go out first, at frame 0, because JACK takes
// MIDI events in time order and the scheduled ones follow at 0 or later.
int TestClient::process(jack_nframes_t frames, void* self) {
    TestClient* me = static_cast<TestClient*>(self);
    void* midi = jack_port_get_buffer(me->midiOut_, frames);
    // The port buffer has to be cleared in every cycle before events are written to it.
    jack_midi_clear_buffer(midi);
    unsigned head = me->immediateHead_.load();
    while (head != me->immediateTail_.load()) {
        const uint32_t m = me->immediate_[head % 64].load();
        const jack_midi_data_t bytes[3] = {jack_midi_data_t(m), jack_midi_data_t(m >> 8), jack_midi_data_t(m >> 16)};
        jack_midi_event_write(midi, 0, bytes, 3);
        me->immediateHead_.store(++head);
    }
    // Until play() arms the client nothing is recorded, and position 0 stays the start of both
    // schedule and recording.
    if (!me->armed_.load()) return 0;
    const int64_t pos = me->recorded_.load();
    // Takes events due before the end of this cycle. With pos 512 and 256 frames, one at frame 600
    // is written at offset 88; one already past is sent at offset 0. Once the recording is full
    // pos stands still, so events a period or more past its end are not sent.
    while (me->next_ < me->events_.size() && me->events_[me->next_].frame < pos + int64_t(frames)) {
        const ScheduledMidi& e = me->events_[me->next_++];
        const jack_nframes_t at = jack_nframes_t(std::max<int64_t>(e.frame - pos, 0));
        jack_midi_event_write(midi, at, e.data, e.size);
    }
    const int64_t total = int64_t(me->channels_[0].size());
    // The last cycle may fit only partly: with 1000 frames in total and pos 768, 232 of 256 are
    // kept.
    const int64_t n = std::min<int64_t>(frames, total - pos);
    if (n > 0) {
        for (int c = 0; c < 2; ++c) {
            const float* in = static_cast<const float*>(jack_port_get_buffer(me->in_[c], frames));
            std::memcpy(me->channels_[c].data() + pos, in, size_t(n) * sizeof(float));
        }
        // Advanced after both channels are copied, so a reader that sees the new count finds those
        // samples in place.
        me->recorded_.store(pos + n);
    }
    return 0;
}

int TestClient::xrun(void* self) {
    TestClient* me = static_cast<TestClient*>(self);
    // The old count is the slot number. All xruns are counted, but the first 16 alone keep their
    // position, in recorded frames.
    const long n = me->xruns_.fetch_add(1);
    if (n < 16) me->xrunAt_[n].store(me->recorded_.load());
    return 0;
}

std::string TestClient::xrunPositions() const {
    std::string text;
    // The max keeps the division valid before open() has set a rate. Frame 24000 at 48000 Hz reads
    // as 0.5 seconds.
    for (long i = 0; i < std::min<long>(xruns_.load(), 16); ++i)
        text += (i ? ", " : "") + std::to_string(double(xrunAt_[i].load()) / std::max(rate_, 1)) + " s";
    return text;
}

// Asks again until at least count ports match. After the timeout it returns what the last try
// found, so the caller has to check the size.
std::vector<std::string> findPorts(jack_client_t* client, const char* pattern, const char* type, unsigned long flags,
                                   size_t count, double seconds) {
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<std::string> names;
    while (since(t0) < seconds) {
        names.clear();
        if (const char** ports = jack_get_ports(client, pattern, type, flags)) {
            for (const char** p = ports; *p; ++p) names.push_back(*p);
            // JACK allocated the array, so its own function frees it.
            jack_free(ports);
        }
        if (names.size() >= count) return names;
        sleepMs(50);
    }
    return names;
}

std::string playerPath() { return std::string(TOLVANE_BINARY_DIR) + "/out/tolvane-play"; }
std::string pluginPath() { return std::string(TOLVANE_BINARY_DIR) + "/out/tolvane.so"; }

// Finds by how many samples live trails reference near position at, using normalised correlation,
// so a difference in loudness does not matter. A click at 1000 in the reference and 1064 in the
// recording gives 64 with at = 1000, if maxLag reaches that far.
int bestLag(const std::vector<float>& live, const std::vector<float>& reference, int64_t at, int window, int maxLag,
            double* correlation) {
    double best = -2.0;
    int bestLagFound = 0;
    for (int lag = 0; lag <= maxLag; ++lag) {
        double xy = 0, xx = 0, yy = 0;
        for (int i = 0; i < window; ++i) {
            const int64_t r = at + i, l = at + lag + i;
            if (r < 0 || l < 0 || size_t(r) >= reference.size() || size_t(l) >= live.size()) break;
            xy += double(live[size_t(l)]) * reference[size_t(r)];
            xx += double(live[size_t(l)]) * live[size_t(l)];
            yy += double(reference[size_t(r)]) * reference[size_t(r)];
        }
        // Silence on either side counts as -1, which still beats the starting -2, so the reported
        // correlation is a real result whenever maxLag is 0 or more.
        const double c = xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : -1.0;
        // The strict comparison keeps the smallest lag when several match equally well.
        if (c > best) {
            best = c;
            bestLagFound = lag;
        }
    }
    if (correlation) *correlation = best;
    return bestLagFound;
}

double fundamentalFrequency(const std::vector<float>& x, double rate, double expected, size_t from, size_t to) {
    // A band-pass (Q 3) at the expected fundamental, run twice, keeps the
    // overtones from adding crossings of their own; a component elsewhere
    // still crosses at its own rate, so a wrong pitch shows.
    if (from >= x.size() || to <= from) return 0.0;
    std::vector<double> y(x.begin() + long(from), x.begin() + long(std::min(to, x.size())));
    const double w = 2.0 * M_PI * expected / rate, alpha = std::sin(w) / (2.0 * 3.0), a0 = 1.0 + alpha;
    // The middle input coefficient of this band-pass is 0, which is why the loop has no term for
    // x1.
    const double b0 = alpha / a0, b2 = -alpha / a0, a1 = -2.0 * std::cos(w) / a0, a2 = (1.0 - alpha) / a0;
    for (int pass = 0; pass < 2; ++pass) {
        // The filter's memory is cleared for the second pass, which filters the first one's output
        // in place.
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (double& v : y) {
            const double out = b0 * v + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = v;
            y2 = y1;
            y1 = out;
            v = out;
        }
    }
    // Past the filters' settling, the crossings as the sound tests count them.
    const std::vector<float> filtered(y.begin(), y.end());
    // Skips the first 20 ms, 960 samples at 48000 Hz; the min keeps the start inside a shorter
    // excerpt.
    return soundtest::measureFrequency(filtered, rate, std::min(size_t(rate / 50), filtered.size()), filtered.size());
}
