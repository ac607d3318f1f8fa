// The stereo feedback delay of SpaceEngine: two lines with interpolated taps whose time
// glides towards its target, cross-fed feedback paths with a high-pass, a low-pass, an
// optional band-pass bell and a saturating write, and a smoothed dry/wet mix.
#pragma once

#include "dsp/RememberedValue.h"
#include "dsp/SimdPath.h"
#include "effects/common/EffectStage.h"
#include "effects/filters/Biquad.h"
#include "effects/space/DelayKernels.h"
#include "effects/space/DelayLine.h"
#include "effects/space/SpaceSettings.h"

namespace spoolcraft {

struct DelayFeedbackPath {
    float highpassState = 0.0f;
    float lowpassState = 0.0f;
    Biquad bell;
};

class DelaySection {
public:
    static constexpr float kMaxDelaySeconds = 2.05f;

    // False when a line could not be allocated; the section must then not process. With any
    // SIMD path the two feedback paths run as the lanes of pairs (the same arithmetic), or
    // on ARM, for landed glides without the bell, in a NEON kernel four frames at a time;
    // the plain path keeps the scalar reference loop.
    bool prepare(float sampleRate, dsp::SimdPath path);
    // Empties the lines and every filter state; the delay time and mix jump to their
    // targets at the next start.
    void reset();
    // A clean start from the given settings: empty lines, paths and bell (so nothing of an
    // old tail comes back), delay time and mix at their targets without a glide.
    void start(const SpaceSettings& settings);
    void process(float* left, float* right, int numFrames, const SpaceSettings& settings);
    // After a block of silent input of numFrames: once everything written to the lines for
    // a whole line's length, and every path state, is below the rest magnitude, the lines
    // and paths are zeroed. True when they are zero.
    bool settle(int numFrames);
    // Any block that is not silent: the quiet run starts again.
    void wake() {
        quietFrames_ = 0;
        resting_ = false;
    }
    // Settled, and the delay time and mix no longer glide under these settings.
    bool atRest(const SpaceSettings& settings) const;

    int maxDelaySamples() const { return maxDelaySamples_; }
    uint32_t lineCapacity() const { return lines_[0].capacity(); }
    float smoothedDelaySamples() const { return delaySamples_; }
    const DelayFeedbackPath& path(int index) const { return paths_[index]; }
    int bellDesignCount() const { return bellDesignCount_; }

private:
    struct BlockValues {
        float targetDelaySamples;
        float leftFactor;
        float rightFactor;
        float feedback;
        float highpassCoefficient;
        float lowpassCoefficient;
        float bellGain;
        float crossfeed;
        float mix;
    };

    BlockValues blockValues(const SpaceSettings& settings);
    float targetDelaySamples(const SpaceSettings& settings) const;
    // Empties the lines (lazily: see DelayLine::clearLazily) and the paths.
    void clearSignal();
    // Before a block: the lines zero the old samples this block's taps could reach.
    void prepareLineReads(int numFrames, const BlockValues& v);
    // kGliding false: the tap time and the mix have landed and stay, so neither glides.
    template <bool kBell, bool kGliding>
    void processFrames(float* left, float* right, int numFrames, const BlockValues& v);
    // The table's steady kernel (effects/space/DelayKernels.h): false, doing nothing, where
    // it does not apply (a tap closer than four samples).
    bool processFramesKernel(float* left, float* right, int numFrames, const BlockValues& v);
    template <bool kBell, bool kGliding>
    void processFramesPairs(float* left, float* right, int numFrames, const BlockValues& v);
    // The block in the section's own loops, one per bell and glide: the plain frame loop,
    // or both channels as the lanes of a pair.
    void processPlain(float* left, float* right, int numFrames, const BlockValues& v, bool bell, bool gliding);
    void processPairs(float* left, float* right, int numFrames, const BlockValues& v, bool bell, bool gliding);

    float sampleRate_ = 44100.0f;
    // The feedback filters' exp results, kept while cutoff and rate stay.
    dsp::RememberedValue highpassCoefficient_;
    dsp::RememberedValue lowpassCoefficient_;
    // Chosen once in prepare: the kernel table, and the form of the section's own loops.
    DelayKernels kernels_ = {nullptr};
    void (DelaySection::*form_)(float*, float*, int, const BlockValues&, bool, bool) = &DelaySection::processPlain;
    int maxDelaySamples_ = 0;
    DelayLine lines_[2];
    DelayFeedbackPath paths_[2];
    float bellFrequencyCache_ = -1.0f;
    int bellDesignCount_ = 0;
    float delaySamples_ = 0.0f;
    float mix_ = 0.0f;
    // Whether anything was written since the lines were last zeroed, so that repeated
    // resets of a silent section cost nothing.
    bool dirty_ = false;
    // Frames in a row whose line writes were below the rest magnitude, and whether the lines
    // and paths are exactly zero.
    uint32_t quietFrames_ = 0;
    bool resting_ = false;
};

static_assert(EffectStage<DelaySection, const SpaceSettings&> && SettlingStage<DelaySection> &&
              RestingStage<DelaySection, SpaceSettings>);

}  // namespace spoolcraft
