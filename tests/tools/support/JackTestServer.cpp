#include "tests/tools/support/JackTestServer.h"

#include <fcntl.h>
#include <jack/midiport.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "tests/tools/support/ToolPaths.h"

namespace spoolcraft::test {

namespace {

// A loaded machine may take long to start a server; it is never a reason to fail.
constexpr auto kServerStartTimeout = std::chrono::seconds(60);

// JACK's registry keeps eight servers per user, and a server that was killed keeps its
// entry until a server of the same name starts. So the tests' servers take their names from
// a few fixed ones, each held through a lock file while its server runs (the kernel lets
// go of the lock when the test process ends, however it ends). Leaves room for a user's own.
constexpr int kServerNames = 6;
constexpr const char* kSetpriv = "/usr/bin/setpriv";

// The lock on a free name's file, or -1 with `name` untouched when all are taken.
int takeServerName(std::string& name) {
    for (int slot = 0; slot < kServerNames; ++slot) {
        const std::string lockPath =
            "/tmp/spoolcraft-jack-test-" + std::to_string(::getuid()) + "-" + std::to_string(slot) + ".lock";
        const int descriptor = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (descriptor < 0) continue;
        if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
            name = "spoolcraft-test-" + std::to_string(slot);
            return descriptor;
        }
        ::close(descriptor);
    }
    return -1;
}

jack_client_t* openClient(const std::string& serverName, const std::string& clientName) {
    jack_status_t status{};
    return jack_client_open(clientName.c_str(), static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                            &status, serverName.c_str());
}

extern "C" void quietJack(const char*) {}

}  // namespace

JackTestServer::JackTestServer() {
    // JACK's own complaints while the server is not up yet would only fill the test log.
    jack_set_error_function(quietJack);
    jack_set_info_function(quietJack);
    const auto deadline = std::chrono::steady_clock::now() + kServerStartTimeout;
    // Names whose lock was free but whose server still runs (left by a test process that
    // was killed) stay locked here until a name is found, so they are not tried again.
    std::vector<int> strayNames;
    const auto releaseStrays = [&] {
        for (int descriptor : strayNames) ::close(descriptor);
    };
    for (;;) {
        if (std::chrono::steady_clock::now() >= deadline) {
            whyNotStarted_ = "no free test server name within a minute (other tests run servers)";
            releaseStrays();
            return;
        }
        nameLock_ = takeServerName(name_);
        if (nameLock_ < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            continue;
        }
        if (jack_client_t* stray = openClient(name_, "probe")) {
            jack_client_close(stray);
            strayNames.push_back(nameLock_);
            nameLock_ = -1;
            continue;
        }
        const Start start = startJackd(deadline);
        if (start == Start::NameTaken) {
            strayNames.push_back(nameLock_);
            nameLock_ = -1;
            continue;
        }
        releaseStrays();
        if (start == Start::Answered) return;
        if (whyNotStarted_.empty()) throw std::runtime_error("jackd runs but did not answer within a minute: " + log());
        return;
    }
}

JackTestServer::Start JackTestServer::startJackd(std::chrono::steady_clock::time_point deadline) {
    // -S: the server waits for every client each period; -t: a client may take up to ten
    // seconds for a period before the server gives up on it (sanitizer builds, a busy machine).
    std::vector<std::string> command = {"jackd", "-n",
                                        name_,   "-S",
                                        "-t",    "10000",
                                        "-d",    "dummy",
                                        "-r",    std::to_string(kTestRateHz),
                                        "-p",    std::to_string(kTestPeriodFrames)};
    // The server ends with the test process, however that ends.
    if (std::filesystem::exists(kSetpriv)) command.insert(command.begin(), {kSetpriv, "--pdeathsig", "KILL"});
    try {
        jackd_ = std::make_unique<BackgroundTool>(command);
    } catch (const std::exception& error) {
        whyNotStarted_ = error.what();
        return Start::Failed;
    }
    while (std::chrono::steady_clock::now() < deadline) {
        if (contains(log(), name_ + "' server already active")) {
            jackd_.reset();
            return Start::NameTaken;
        }
        if (!jackd_->running()) {
            whyNotStarted_ = "jackd ended at once: " + log();
            if (contains(log(), "Too many servers already active")) {
                whyNotStarted_ +=
                    "(JACK keeps eight servers per user in /dev/shm/jack-shm-registry, and a killed "
                    "server's entry stays there; remove that file while no JACK server runs)";
            }
            return Start::Failed;
        }
        if (jack_client_t* probe = openClient(name_, "probe")) {
            jack_client_close(probe);
            return Start::Answered;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return Start::Failed;
}

JackTestServer::~JackTestServer() {
    if (jackd_ == nullptr) {
        if (nameLock_ >= 0) ::close(nameLock_);
        return;
    }
    jackd_->signal(SIGTERM);
    if (!jackd_->waitForExit(std::chrono::seconds(10))) {
        jackd_->signal(SIGKILL);
        jackd_->waitForExit(std::chrono::seconds(10));
    }
    // A server that was killed leaves its shared memory and semaphores behind
    // ("jack_<name>_0_0", "jack_sem.0_<name>_<client>"); the name is this test's own.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", ignored)) {
        const std::string file = entry.path().filename().string();
        if (file.find("_" + name_ + "_") != std::string::npos) std::filesystem::remove(entry.path(), ignored);
    }
    ::close(nameLock_);
}

std::string JackTestServer::log() const { return jackd_ != nullptr ? jackd_->out() + jackd_->err() : ""; }

JackTestClient::JackTestClient(const std::string& serverName, const std::string& clientName, double recordSeconds) {
    client_ = openClient(serverName, clientName);
    if (client_ == nullptr) throw std::runtime_error("the test client cannot open on server " + serverName);
    midiOut_ = jack_port_register(client_, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    inputs_[0] = jack_port_register(client_, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    inputs_[1] = jack_port_register(client_, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    const auto capacity = static_cast<size_t>(recordSeconds * jack_get_sample_rate(client_));
    for (auto& channel : samples_) channel.assign(capacity, 0.0f);
    jack_set_process_callback(client_, onProcess, this);
    if (midiOut_ == nullptr || inputs_[0] == nullptr || inputs_[1] == nullptr || jack_activate(client_) != 0) {
        jack_client_close(client_);
        throw std::runtime_error("the test client cannot start on server " + serverName);
    }
}

JackTestClient::~JackTestClient() {
    // The server may be gone already (the test killed it); closing still frees the client.
    jack_client_close(client_);
}

std::string JackTestClient::midiOutName() const { return jack_port_name(midiOut_); }
std::string JackTestClient::inputName(int channel) const { return jack_port_name(inputs_[channel]); }

void JackTestClient::connect(const std::string& from, const std::string& to) {
    const int result = jack_connect(client_, from.c_str(), to.c_str());
    if (result != 0 && result != EEXIST) throw std::runtime_error("cannot connect " + from + " to " + to);
}

void JackTestClient::schedule(int64_t frame, uint8_t status, uint8_t data1, uint8_t data2) {
    const size_t index = scheduledCount_.load(std::memory_order_relaxed);
    if (index == kMaxScheduled) throw std::runtime_error("too many scheduled MIDI events");
    scheduled_[index] = {frame, {status, data1, data2}};
    scheduledCount_.store(index + 1, std::memory_order_release);
}

bool JackTestClient::waitForRecorded(int64_t frames, std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (framesRecorded() < frames) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::vector<float> JackTestClient::recording(int channel, int64_t from, int64_t to) const {
    to = std::min(to, framesRecorded());
    if (from >= to) return {};
    const auto& samples = samples_[channel];
    return std::vector<float>(samples.begin() + from, samples.begin() + to);
}

int JackTestClient::onProcess(jack_nframes_t frames, void* self) noexcept {
    auto& client = *static_cast<JackTestClient*>(self);
    const int64_t start = client.framesSeen_.load(std::memory_order_relaxed);
    const int64_t end = start + frames;

    void* midi = jack_port_get_buffer(client.midiOut_, frames);
    jack_midi_clear_buffer(midi);
    const size_t available = client.scheduledCount_.load(std::memory_order_acquire);
    while (client.sent_ < available && client.scheduled_[client.sent_].frame < end) {
        const ScheduledMidi& event = client.scheduled_[client.sent_];
        // An event scheduled for a period already gone goes out at the start of this one.
        const auto offset = static_cast<jack_nframes_t>(std::max<int64_t>(event.frame - start, 0));
        jack_midi_event_write(midi, offset, event.bytes, 3);
        ++client.sent_;
    }

    const int64_t recorded = client.recordedFrames_.load(std::memory_order_relaxed);
    const auto room = static_cast<int64_t>(client.samples_[0].size()) - recorded;
    const auto kept = static_cast<jack_nframes_t>(std::clamp<int64_t>(frames, 0, room));
    for (int channel = 0; channel < 2; ++channel) {
        const auto* in = static_cast<const float*>(jack_port_get_buffer(client.inputs_[channel], frames));
        std::copy(in, in + kept, client.samples_[channel].begin() + recorded);
    }
    client.recordedFrames_.store(recorded + kept, std::memory_order_release);
    client.framesSeen_.store(end, std::memory_order_release);
    return 0;
}

}  // namespace spoolcraft::test
