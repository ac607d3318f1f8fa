// Stereo-linked peak limiter with a 47-sample look-ahead. The signal waits in a 48-slot
// delay while the gain is computed from the samples still inside it: the gain follows the
// average of the last 48 window minima of the required gain, so it has already come down
// linearly when a peak leaves the delay, and it recovers with a 160 ms release.
//
// The window sum is a float running sum, so rounding errors would add up over time. Two
// rules keep them from mattering: each output sample is scaled by at most its own required
// gain (which the average already guarantees in exact arithmetic, so the ceiling holds
// exactly), and once the window has been free of limiting for 48 frames the sum is set
// back to exactly 48.
#pragma once

#include <cstdint>

#include "dsp/SimdPath.h"
#include "effects/common/ChainKernels.h"

namespace spoolcraft {

class LookaheadLimiter {
public:
    static constexpr int kWindow = 48;
    static constexpr int kLatencySamples = kWindow - 1;
    static constexpr float kCeiling = 0.84f;
    static constexpr float kReleaseMs = 160.0f;

    // The path picks the loops of its gain and copies (see effects/common/ChainKernels.h).
    void prepare(float sampleRate, float ceiling = kCeiling, float releaseMs = kReleaseMs,
                 dsp::SimdPath path = dsp::SimdPath::Plain);
    // Empties the delay: the first 47 samples after a reset come out silent.
    void reset();
    // Limits left and right times inputGain: the gain before the limiter is applied as the
    // samples enter it, with the same product a separate pass would give. flushTinyOutput
    // asks for the output with samples below 1e-15 as 0 (see dsp/FlushTiny.h) where the
    // block's loops can fold it in; outputFlushed tells whether they all did.
    void process(float* left, float* right, int numFrames, float inputGain = 1.0f, bool flushTinyOutput = false);
    // After a silent block: once no limiting has happened for a whole window and every
    // delayed sample is below the rest magnitude, the delay is zeroed. True when the delay is
    // zero, the window free of limiting and the gain no longer moves.
    bool settle();
    bool atRest() const;

    float gain() const { return gain_; }
    // True when the last block's every output sample is known to lie within the ceiling
    // (or to be NaN) without looking at it: its stretches all took the short way, which
    // only scales delayed samples no louder than the ceiling by a gain of at most 1.
    bool outputWithinCeiling() const { return outputWithinCeiling_; }
    // True when the last block's output was asked for and given with tiny samples flushed.
    bool outputFlushed() const { return outputFlushed_; }

private:
    // Blocks run in stretches of at most this many frames; a stretch with no sample above
    // the ceiling while the window is free of limiting takes the short way.
    static constexpr int kStretchFrames = 128;

    // The short way, when the window is free of limiting: false (with the scaled input
    // written back to left and right) when a sample of the stretch lies above the ceiling.
    bool processUnlimited(float* left, float* right, int numFrames, float inputGain, bool flushTinyOutput);
    void processGeneral(float* left, float* right, int numFrames);

    // The minimum of the last 48 required gains is kept in a monotonic queue: entries rise
    // from front to back, so the front is the minimum and each gain enters and leaves once.
    // It gives exactly the minimum a scan of the 48 values would.
    struct QueueEntry {
        float requiredGain;
        uint32_t frame;
    };
    static constexpr uint32_t kQueueMask = 63;  // capacity 64 >= window

    ChainKernels kernels_ = chainKernelsPlain();
    float ceiling_ = kCeiling;
    float releaseCoefficient_ = 0.0f;
    float gain_ = 1.0f;
    float windowSum_ = static_cast<float>(kWindow);
    float delayLeft_[kWindow] = {};
    float delayRight_[kWindow] = {};
    float windowMinima_[kWindow] = {};
    // The required gain of each sample still in the delay.
    float delayedRequired_[kWindow] = {};
    int position_ = 0;
    // Frames in a row whose window minimum was 1: after 48 the sum is exactly 48.
    int unlimitedRun_ = 0;
    QueueEntry queue_[kQueueMask + 1] = {};
    uint32_t queueFront_ = 0;
    uint32_t queueBack_ = 0;  // one past the last entry
    uint32_t frame_ = 0;
    // Whether both delays are known to hold only zeros: set by reset and settle, cleared by
    // process, so a resting limiter answers atRest without scanning them.
    bool delaysZero_ = true;
    bool outputWithinCeiling_ = true;
    bool outputFlushed_ = false;
};

}  // namespace spoolcraft
