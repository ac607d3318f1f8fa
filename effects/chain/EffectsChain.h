// Everything after the voice mix. One block: tone filters, flavour (with distortion and
// hiss), compressor, equaliser, voice-count and level gain, the look-ahead limiter and the
// output soft clip, the stereo delay, the reverb send, and a final soft clip and flush of
// tiny samples.
// The chain delays the signal by the limiter's 47 samples.
//
// Audio thread only, after prepare. Nothing allocates outside prepare.
#pragma once

#include "dsp/RandomGenerator.h"
#include "dsp/RememberedValue.h"
#include "dsp/SimdPath.h"
#include "effects/chain/OutputGain.h"
#include "effects/chain/OutputSoftClip.h"
#include "effects/common/ChainKernels.h"
#include "effects/common/ChainSettings.h"
#include "effects/compressor/Compressor.h"
#include "effects/equaliser/Equaliser.h"
#include "effects/flavour/FlavourStage.h"
#include "effects/limiter/LookaheadLimiter.h"
#include "effects/space/ReverbSend.h"
#include "effects/space/SpaceEngine.h"
#include "effects/space/SpaceSettings.h"
#include "effects/tone/ToneFilters.h"

namespace spoolcraft {

class EffectsChain {
public:
    // Sizes the delay and reverb lines for the rate (the chain's only allocation) and
    // resets. A rate that is not a positive finite number counts as 44100 Hz. The path picks
    // the loops that have SIMD forms (the instance chooses it once, at construction).
    void prepare(float sampleRate, float levelDb, dsp::SimdPath path);
    // Clears every signal state, sets the gains to their resting values (the level gain at
    // levelDb without a glide) and makes every cached filter design itself afresh.
    void reset(float levelDb);
    // Rewrites both buffers in place. activeVoiceCount: voices whose envelope is not idle.
    // A silent block (no active voice, every input sample zero) while every stage is at rest
    // (see effects/common/RestState.h) is left as it is: the stages' work would give silence and
    // leave their states unchanged. A flavour mode or hiss keeps the chain working, since
    // their noise is part of the sound and their draws advance the shared generator.
    void process(float* left, float* right, int numFrames, const ChainSettings& settings, int activeVoiceCount,
                 dsp::RandomGenerator& random);

    // Tests compare against a chain that renders every block: the states and the output are
    // the same either way.
    void setIdleSkip(bool enabled) { idleSkip_ = enabled; }
    // Blocks found at rest so far (skipped, unless the skip is off).
    int restingBlocks() const { return restingBlocks_; }

    float sampleRate() const { return sampleRate_; }
    bool prepared() const { return prepared_; }
    const ToneFilters& toneFilters() const { return tone_; }
    const FlavourStage& flavour() const { return flavour_; }
    const Compressor& compressor() const { return compressor_; }
    const Equaliser& equaliser() const { return equaliser_; }
    const OutputGain& outputGain() const { return outputGain_; }
    const LookaheadLimiter& limiter() const { return limiter_; }
    const ReverbSend& reverbSend() const { return reverbSend_; }
    const SpaceEngine& delayEngine() const { return delayEngine_; }
    const SpaceEngine& reverbEngine() const { return reverbEngine_; }

private:
    // Which stages a block runs: a change wakes the chain.
    struct Switches {
        bool compressor;
        bool equaliser;
        bool delay;
        bool reverb;
        friend bool operator==(const Switches&, const Switches&) = default;
    };
    static Switches switchesOf(const ChainSettings& settings);
    bool atRest(const ChainSettings& settings) const;
    bool settle(const ChainSettings& settings, int numFrames);

    float sampleRate_ = 44100.0f;
    dsp::RememberedValue levelGain_;  // the output level's exp10 result, kept while the level stays
    bool prepared_ = false;
    ChainKernels kernels_ = chainKernelsPlain();
    ToneFilters tone_;
    FlavourStage flavour_;
    Compressor compressor_;
    Equaliser equaliser_;
    OutputGain outputGain_;
    LookaheadLimiter limiter_;
    ReverbSend reverbSend_;
    SpaceEngine delayEngine_;
    SpaceEngine reverbEngine_;
    bool idleSkip_ = true;
    bool resting_ = false;
    Switches restingSwitches_ = {};
    int restingBlocks_ = 0;
};

// The delay instance's settings for the chain's parameters.
SpaceSettings delaySpaceSettings(const ChainSettings& settings);

}  // namespace spoolcraft
