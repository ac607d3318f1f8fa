// The lifecycle the effect stages share, checked at compile time where each stage is
// declared: prepare (sized, and the fast path chosen once, on the control thread), reset,
// update from the chain's settings once per block, process a block in place, and, after a
// silent block, settle (states below the rest magnitude become 0) and tell whether the stage
// is at rest (effects/common/RestState.h). A stage whose process takes more than the two
// channels names those arguments. Each stage asserts the parts it has.
#pragma once

#include <concepts>

#include "dsp/SimdPath.h"
#include "effects/common/ChainSettings.h"

namespace spoolcraft {

template <class Stage, class... ProcessArgs>
concept EffectStage = requires(Stage& stage, float* samples, int numFrames, float sampleRate, dsp::SimdPath path,
                               ProcessArgs&&... args) {
    stage.prepare(sampleRate, path);
    stage.reset();
    stage.process(samples, samples, numFrames, static_cast<ProcessArgs&&>(args)...);
};

// Takes the chain's settings once per block, before process.
template <class Stage>
concept UpdatedStage = requires(Stage& stage, const ChainSettings& settings) {
    stage.update(settings);
};

// After a silent block: zeroes the states below the rest magnitude and returns whether the
// stage is at rest, over the block's frames where its tail is long.
template <class Stage>
concept SettlingStage = requires(Stage& stage, int numFrames) {
    requires requires {
        { stage.settle() } -> std::same_as<bool>;
    } || requires {
        { stage.settle(numFrames) } -> std::same_as<bool>;
    };
};

// Tells, without changing anything, whether the stage is at rest (with the settings its
// rest depends on).
template <class Stage, class... RestArgs>
concept RestingStage = requires(const Stage& stage, const RestArgs&... args) {
    { stage.atRest(args...) } -> std::same_as<bool>;
};

}  // namespace spoolcraft
