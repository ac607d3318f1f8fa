// The processor behind both space effects: a delay section and a reverb section, each
// switched by its own flag in the settings of every call, followed by a cubic output clip
// whenever a section is on. A section that comes on starts clean. All lines are allocated
// by prepare; the engine owns them and cannot be copied.
#pragma once

#include "dsp/SimdPath.h"
#include "effects/common/EffectStage.h"
#include "effects/space/DelaySection.h"
#include "effects/space/ReverbSection.h"
#include "effects/space/SpaceKernels.h"
#include "effects/space/SpaceSettings.h"

namespace spoolcraft {

class SpaceEngine {
public:
    SpaceEngine() = default;
    SpaceEngine(const SpaceEngine&) = delete;
    SpaceEngine& operator=(const SpaceEngine&) = delete;

    // Allocates every line of both sections for the rate, zeroed, then resets. Should the
    // memory not be had, the engine stays unprepared and leaves every buffer untouched. The
    // path picks the loops that have SIMD forms.
    void prepare(float sampleRate, dsp::SimdPath path);
    // Empties every line and filter state and clears the was-on flags.
    void reset();
    void process(float* left, float* right, int numFrames, const SpaceSettings& settings);
    // After a block of silent input: settles the sections that are on (see their settle);
    // true when they are at rest.
    bool settle(int numFrames);
    // Any block that is not silent.
    void wake();
    // Whether a block of silent input would leave everything as it is under these settings:
    // the sections are settled, nothing glides and no section is switched on or off.
    bool atRest(const SpaceSettings& settings) const;

    bool prepared() const { return prepared_; }
    const DelaySection& delay() const { return delay_; }
    const ReverbSection& reverb() const { return reverb_; }

private:
    DelaySection delay_;
    ReverbSection reverb_;
    SpaceKernels kernels_ = spaceKernelsPlain();
    bool delayWasOn_ = false;
    bool reverbWasOn_ = false;
    bool prepared_ = false;
};

static_assert(EffectStage<SpaceEngine, const SpaceSettings&> && SettlingStage<SpaceEngine> &&
              RestingStage<SpaceEngine, SpaceSettings>);

}  // namespace spoolcraft
