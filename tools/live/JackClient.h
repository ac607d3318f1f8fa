// The live host's JACK client: two audio outputs and one MIDI input, the process callback
// that hands each period to the engine, and the server's notifications (new period or
// rate, xruns, the server going away), which only record and wake the main loop.
#pragma once

#include <jack/jack.h>
#include <pthread.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/live/LiveEngine.h"
#include "tools/live/WakePipe.h"

namespace spoolcraft::tools {

struct JackSettings {
    std::string clientName = "spoolcraft";
    std::string serverName;  // empty: JACK's own choice (JACK_DEFAULT_SERVER or "default")
};

// The server name a JACK client would use with these settings, for messages.
std::string serverShownAs(const JackSettings& settings);

class JackClient {
public:
    // Opens the client without starting a server and registers the ports; throws
    // ToolError naming the server when it cannot be reached.
    JackClient(const JackSettings& settings, LiveEngine& engine, WakePipe& wake);
    ~JackClient();
    JackClient(const JackClient&) = delete;
    JackClient& operator=(const JackClient&) = delete;

    std::string name() const;
    double sampleRate() const;
    int bufferSize() const;

    void activate();
    void deactivate();
    // Outputs to the first two physical playback ports.
    void connectOutputs();
    // The MIDI input from the source port named (exactly, or a unique part of its name,
    // ignoring case), or from every physical MIDI source when the name is empty. Returns
    // the sources connected.
    std::vector<std::string> connectMidi(const std::string& source);
    std::string midiInputName() const;
    // The thread the process callback runs on, once active.
    pthread_t processThread() const { return jack_client_thread_id(client_); }

    // Main thread, after a wake-up.
    bool serverLost() const { return lost_.load(std::memory_order_acquire); }
    std::string lostReason() const;
    int wantedBufferSize() const { return wantedFrames_.load(std::memory_order_acquire); }
    double wantedSampleRate() const { return wantedRate_.load(std::memory_order_acquire); }

private:
    // JACK's callbacks. Not noexcept, on purpose: JACK cancels its own threads (asynchronously)
    // when the client closes, and the unwinding that cancellation does must pass through
    // whatever frame the thread is in; through a noexcept frame it ends the program in
    // std::terminate. Nothing they call throws, so no exception can leave them.
    static int onProcess(jack_nframes_t frames, void* self);
    static int onBufferSize(jack_nframes_t frames, void* self);
    static int onSampleRate(jack_nframes_t rate, void* self);
    static int onXrun(void* self);
    static void onShutdown(jack_status_t code, const char* reason, void* self);
    // After the server went away: waits (a short while at most) until no process callback
    // runs, since the plug-in's code may be on that thread's stack when JACK cancels it.
    void waitForProcessCallbacks() const;
    std::vector<std::string> portsOf(const char* type, unsigned long flags) const;
    void connect(const std::string& from, const std::string& to);

    jack_client_t* client_ = nullptr;
    jack_port_t* left_ = nullptr;
    jack_port_t* right_ = nullptr;
    jack_port_t* midiIn_ = nullptr;
    bool active_ = false;
    LiveEngine& engine_;
    WakePipe& wake_;
    std::atomic<int> wantedFrames_{0};
    std::atomic<double> wantedRate_{0.0};
    std::atomic<bool> lost_{false};
    std::atomic<int> processCallbacks_{0};                      // process callbacks running now
    std::array<char, 256> lostReason_{};                        // written before lost_ is raised
    std::array<BlockMidiEvent, kMaxEventsPerPeriod> events_{};  // audio thread only
};

}  // namespace spoolcraft::tools
