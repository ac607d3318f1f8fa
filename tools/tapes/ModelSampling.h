// One model's tapes sampled from a sound source: every key 43..77 held and released, eight
// clicks from short notes spread over the range, one gain for the set (the loudest key at
// -1 dBFS, the source's balance kept), then the loops and clicks as for recordings.
#pragma once

#include <functional>

#include "tools/tapes/SoundSource.h"
#include "tools/tapes/TapeSetBuilder.h"

namespace spoolcraft::tools {

struct SampleSettings {
    double holdSeconds = 4.0;
    double releaseSeconds = 0.5;
    int velocity = 100;
    bool synthClicks = false;  // synthesised clicks instead of the source's
    bool normalise = false;    // every tape's peak at -1 dBFS instead of one gain
};

// progress(done, total) as the work goes on. Throws ToolError (a silent source among them).
ModelTapes sampleModel(SoundSource& source, int model, const SampleSettings& settings, BuildSummary& summary,
                       const std::function<void(int done, int total)>& progress = {});

}  // namespace spoolcraft::tools
