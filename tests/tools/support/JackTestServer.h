// A JACK server of the test's own: jackd with the dummy backend (no sound card), under a
// name no other test uses while it runs, in synchronous mode so that every client finishes each period
// before the next begins however loaded the machine is. Stopped at the end of the test.
#pragma once

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/tools/support/BackgroundTool.h"

namespace spoolcraft::test {

constexpr int kTestRateHz = 48000;
constexpr int kTestPeriodFrames = 256;

class JackTestServer {
public:
    JackTestServer();  // starts jackd; check ready() or whyNotStarted()
    ~JackTestServer();

    // Empty when the server answers; otherwise why not (no jackd, or it ended at once).
    const std::string& whyNotStarted() const { return whyNotStarted_; }
    const std::string& name() const { return name_; }
    BackgroundTool& process() { return *jackd_; }
    std::string log() const;

private:
    enum class Start { Answered, NameTaken, Failed };
    Start startJackd(std::chrono::steady_clock::time_point deadline);

    std::string name_;
    int nameLock_ = -1;  // held while the server runs under name_
    std::unique_ptr<BackgroundTool> jackd_;
    std::string whyNotStarted_;
};

struct ScheduledMidi {
    int64_t frame = 0;  // on the sender's frame count
    uint8_t bytes[3] = {0, 0, 0};
};

// A JACK client of the test: sends scheduled MIDI from one port and records two audio
// inputs. Its process callback follows the same rules as the host's: no allocation, no
// lock; the test thread talks to it through atomics.
class JackTestClient {
public:
    static constexpr size_t kMaxScheduled = 256;

    JackTestClient(const std::string& serverName, const std::string& clientName, double recordSeconds);
    ~JackTestClient();

    jack_client_t* client() { return client_; }
    std::string midiOutName() const;
    std::string inputName(int channel) const;
    void connect(const std::string& from, const std::string& to);

    // Frames the client has seen since it was activated.
    int64_t framesSeen() const { return framesSeen_.load(std::memory_order_acquire); }
    // Queues an event; frames must not decrease from one call to the next.
    void schedule(int64_t frame, uint8_t status, uint8_t data1, uint8_t data2);
    // Frames recorded so far (both channels).
    int64_t framesRecorded() const { return recordedFrames_.load(std::memory_order_acquire); }
    // Waits until that many frames are recorded; false if the time ran out.
    bool waitForRecorded(int64_t frames, std::chrono::milliseconds timeout) const;
    // Recorded samples of channel 0 or 1 in [from, to).
    std::vector<float> recording(int channel, int64_t from, int64_t to) const;

private:
    static int onProcess(jack_nframes_t frames, void* self) noexcept;

    jack_client_t* client_ = nullptr;
    jack_port_t* midiOut_ = nullptr;
    jack_port_t* inputs_[2] = {nullptr, nullptr};
    std::vector<float> samples_[2];  // sized before activation
    std::atomic<int64_t> recordedFrames_{0};
    std::atomic<int64_t> framesSeen_{0};
    ScheduledMidi scheduled_[kMaxScheduled];
    std::atomic<size_t> scheduledCount_{0};
    size_t sent_ = 0;  // audio thread only
};

}  // namespace spoolcraft::test
