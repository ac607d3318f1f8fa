// The plug-in as a live host plays it: one call per audio period from the real-time
// thread, which never allocates, locks or waits, and reconfiguration (suspend, set,
// resume) from the main thread while that call keeps answering with silence.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "tools/live/HeldNotes.h"
#include "tools/live/LiveMeters.h"
#include "tools/render/PluginInstance.h"

namespace spoolcraft::tools {

// MIDI events one period may bring; more are dropped and counted. A keyboard sends a few
// dozen at most, a sequencer burst a few hundred.
constexpr size_t kMaxEventsPerPeriod = 512;

class LiveEngine {
public:
    explicit LiveEngine(PluginInstance& plugin);
    LiveEngine(const LiveEngine&) = delete;
    LiveEngine& operator=(const LiveEngine&) = delete;

    // Main thread, while the audio thread does not call process: processing on at this
    // rate with periods of up to maxFrames, every buffer sized here.
    void start(double sampleRate, int maxFrames);
    // Main thread: processing off. process() answers with silence from here on.
    void stop();
    // Main thread, while the audio thread may be calling process: holds it off the plug-in,
    // suspends, sets the new rate and period, resumes, lets it back.
    void reconfigure(double sampleRate, int maxFrames);

    double sampleRate() const { return sampleRate_; }
    int maxFrames() const { return maxFrames_; }

    // Audio thread. Events in frame order with deltaFrames inside [0, frames); periods
    // longer than maxFrames are played in pieces. Events that arrive while the plug-in is
    // held off are kept and played at the start of the next period it plays.
    void process(std::span<const BlockMidiEvent> events, float* left, float* right, int frames) noexcept;

    LiveMeters& meters() { return meters_; }

private:
    void prepare(double sampleRate, int maxFrames);
    void holdOff();
    void letIn();
    void keepForLater(std::span<const BlockMidiEvent> events) noexcept;
    void playPiece(std::span<const BlockMidiEvent> events, size_t& nextEvent, int pieceStart, int pieceFrames,
                   float* left, float* right) noexcept;

    PluginInstance& plugin_;
    double sampleRate_ = 48000.0;
    int maxFrames_ = 0;
    int64_t position_ = 0;  // frames played since processing went on
    std::vector<std::vector<float>> outputs_;
    std::vector<float*> outputPointers_;

    // The hand-over between the threads: the audio thread announces itself in inPlugin_
    // and then checks heldOff_; the main thread raises heldOff_ and then waits for
    // inPlugin_ to fall. Both sides use sequentially consistent order, so at most one of
    // them touches the plug-in.
    std::atomic<bool> heldOff_{true};
    std::atomic<bool> inPlugin_{false};

    // Audio thread only.
    std::array<BlockMidiEvent, kMaxEventsPerPeriod> kept_{};
    size_t keptCount_ = 0;
    std::array<BlockMidiEvent, 2 * kMaxEventsPerPeriod> pieceEvents_{};
    HeldNotes held_;
    LiveMeters meters_;
};

}  // namespace spoolcraft::tools
