#include "tests/tools/support/JackTestServer.h"

#include <jack/midiport.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace spoolcraft::test {

namespace {

// A loaded machine may take long to start a server; it is never a reason to fail.
constexpr auto kServerStartTimeout = std::chrono::seconds(60);

std::string uniqueServerName() {
    static std::atomic<int> counter{0};
    return "spoolcraft-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
}

jack_client_t* openClient(const std::string& serverName, const std::string& clientName) {
    jack_status_t status{};
    return jack_client_open(clientName.c_str(), static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                            &status, serverName.c_str());
}

extern "C" void quietJack(const char*) {}

}  // namespace

JackTestServer::JackTestServer() : name_(uniqueServerName()) {
    // JACK's own complaints while the server is not up yet would only fill the test log.
    jack_set_error_function(quietJack);
    jack_set_info_function(quietJack);
    // -S: the server waits for every client each period; -t: a client may take up to ten
    // seconds for a period before the server gives up on it (sanitizer builds, a busy machine).
    try {
        jackd_ = std::make_unique<BackgroundTool>(std::vector<std::string>{
            "jackd", "-n", name_, "-S", "-t", "10000", "-d", "dummy", "-r", std::to_string(kTestRateHz), "-p",
            std::to_string(kTestPeriodFrames)});
    } catch (const std::exception& error) {
        whyNotStarted_ = error.what();
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + kServerStartTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!jackd_->running()) {
            whyNotStarted_ = "jackd ended at once: " + log();
            return;
        }
        if (jack_client_t* probe = openClient(name_, "probe")) {
            jack_client_close(probe);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    throw std::runtime_error("jackd runs but did not answer within a minute: " + log());
}

JackTestServer::~JackTestServer() {
    if (jackd_ == nullptr) return;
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
