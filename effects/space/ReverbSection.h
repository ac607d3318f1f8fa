// The reverb of SpaceEngine: a pre-delay, four series all-pass diffusers and an eight-line
// feedback delay network with a Hadamard feedback matrix, slowly modulated line lengths,
// one-pole damping and saturating line inputs. Its output is wet only at a wet level of 1.
#pragma once

#include <cstdint>
#include <memory>
#include <new>

#include "dsp/RememberedValue.h"
#include "dsp/SimdPath.h"
#include "effects/common/ChainKernels.h"
#include "effects/common/EffectStage.h"
#include "effects/space/DelayLine.h"
#include "effects/space/ReverbNetwork.h"
#include "effects/space/SpaceKernels.h"
#include "effects/space/SpaceSettings.h"

namespace spoolcraft {

// A Schroeder all-pass on a buffer of exactly its length; the position wraps by comparison.
class AllpassDiffuser {
public:
    AllpassDiffuser() = default;
    AllpassDiffuser(const AllpassDiffuser&) = delete;
    AllpassDiffuser& operator=(const AllpassDiffuser&) = delete;

    // False, leaving the diffuser empty, when the memory cannot be had.
    bool allocate(int length);
    void clear();
    int length() const { return length_; }
    // The largest magnitude in the buffer.
    float peak() const;

    // The all-pass on every sample in place, through the kernel in runs that do not wrap: a
    // run's buffer values were all written a whole length before, so they are independent.
    void processBlock(const SpaceKernels& kernels, float* samples, int numFrames, float coefficient);

private:
    std::unique_ptr<float[]> buffer_;
    int length_ = 0;
    int position_ = 0;
};

class ReverbSection {
public:
    static constexpr int kLineCount = 8;
    static constexpr int kDiffuserCount = 4;
    static constexpr float kMaxPreDelaySeconds = 0.26f;

    // False when a line could not be allocated; the section must then not process. The
    // path picks the network's loop: the plain one is the reference the others match.
    bool prepare(float sampleRate, dsp::SimdPath path);
    // Empties everything, the diffusers included, and restarts the modulation.
    void reset();
    // A clean start: empty network lines, damping and pre-delay; the wet level jumps to its
    // setting. The diffusers keep their contents (only reset clears them).
    void start(const SpaceSettings& settings);
    void process(float* left, float* right, int numFrames, const SpaceSettings& settings);
    // After a block of silent input of numFrames: once everything written to the pre-delay
    // and the lines for the longest of their lengths is below the rest magnitude (and the
    // diffusers and damping too), the whole network is zeroed and its modulation restarts.
    // True when it is zero. While it stays zero the modulation is held at its start, so a
    // skipped block and a rendered one leave the same state.
    bool settle(int numFrames);
    // Any block that is not silent: the quiet run starts again.
    void wake() {
        quietFrames_ = 0;
        resting_ = false;
    }
    // Settled, and the wet level no longer glides under these settings.
    bool atRest(const SpaceSettings& settings) const;

    int lineMaxDelay(int line) const { return lineMaxDelay_[line]; }
    int diffuserLength(int index) const { return diffusers_[index].length(); }
    uint32_t lineCapacity(int line) const { return lines_[line].capacity(); }
    // Nominal line lengths in samples for a size setting, before modulation.
    float nominalLineLength(int line, float size) const;

private:
    // The pre-delay of a stretch into the network's input: frame by frame (the reference), or
    // as two contiguous runs (writes, then interpolated reads) through the chain kernels,
    // frame by frame where a run would wrap.
    void preDelayFrames(const float* left, const float* right, float* input, int count, float preDelayRead);
    void preDelayStretches(const float* left, const float* right, float* input, int count, float preDelayRead);
    void clearNetwork();
    // The modulation from its start: phase 0, new offsets at the next frame.
    void restartModulation();

    // Frames computed ahead of the network in one stretch.
    static constexpr int kStretchFrames = 128;

    float sampleRate_ = 44100.0f;
    dsp::RememberedValue dampingCoefficient_;  // its exp result, kept while damping and rate stay
    // Chosen once in prepare: the kernel tables, the network's loop and the pre-delay's form.
    SpaceKernels kernels_ = spaceKernelsPlain();
    ChainKernels chainKernels_ = chainKernelsPlain();
    ReverbNetworkLoop networkLoop_ = runReverbNetworkPlain;
    void (ReverbSection::*preDelayForm_)(const float*, const float*, float*, int,
                                         float) = &ReverbSection::preDelayFrames;
    DelayLine preDelay_;
    int preDelayMax_ = 0;
    AllpassDiffuser diffusers_[kDiffuserCount];
    DelayLine lines_[kLineCount];
    int lineMaxDelay_[kLineCount] = {};
    float damping_[kLineCount] = {};
    uint32_t networkWritten_[kLineCount] = {};  // ReverbNetworkLines::written, between calls
    float phase_ = 0.0f;
    // The offsets of the lines' lengths and the frames they still hold for.
    float modulationA_ = 0.0f;
    float modulationB_ = 0.0f;
    int holdFrames_ = 0;
    float wet_ = 0.0f;
    bool networkDirty_ = false;
    bool diffusersDirty_ = false;
    uint32_t quietFrames_ = 0;
    bool resting_ = false;
};

static_assert(EffectStage<ReverbSection, const SpaceSettings&> && SettlingStage<ReverbSection> &&
              RestingStage<ReverbSection, SpaceSettings>);

}  // namespace spoolcraft
