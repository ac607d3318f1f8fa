// One run of the feedback network: frames over which every line's read and write positions
// move on without wrapping, so each line is read and written through plain pointers. The
// modulated lengths are held for the whole call (ReverbNetworkFrames), so each line's
// integer delay and fraction stay fixed, and the older sample of one frame is the newer
// sample of the frame before: one read per line and frame. The plain loop and the SIMD
// loops plan their runs here, so all of them read exactly the same samples. Reads from
// before a line was last emptied read silence instead (ReverbNetworkLines::written).
#pragma once

#include <cstdint>

#include "dsp/IsaNamespace.h"
#include "effects/space/ReverbNetwork.h"

namespace spoolcraft {

SPOOLCRAFT_ISA_BEGIN

// What a line's reads take where they reach back beyond what it has written since it was
// emptied: a run that reads them ends where the reads reach written samples, or here.
inline constexpr int kSilentRunFrames = 256;
inline constexpr float kSilentSamples[kSilentRunFrames] = {};

struct ReverbNetworkRun {
    static constexpr int kLines = ReverbNetworkLines::kLineCount;

    const float* newer[kLines];  // the newer sample of the run's first frame
    float* write[kLines];        // where the first frame writes
    float older[kLines];         // the older sample of the first frame
    float fraction[kLines];
    int frames;  // at most the frames wanted
};

// The interpolated read of DelayLine::readInterpolated, planned for up to wanted frames.
inline void planReverbNetworkRun(const ReverbNetworkLines& lines, const ReverbNetworkBlock& block,
                                 const ReverbNetworkFrames& frames, int wanted, ReverbNetworkRun& run) {
    const float offset[4] = {frames.modulationB, frames.modulationA, -frames.modulationB, -frames.modulationA};
    // Plain comparisons rather than std::clamp and std::min: this header is also compiled
    // for other instruction sets (dsp/IsaNamespace.h), whose copies of a std:: template
    // could stand in for the baseline's.
    uint32_t count = static_cast<uint32_t>(wanted);
    for (int i = 0; i < ReverbNetworkRun::kLines; ++i) {
        const uint32_t mask = lines.mask[i];
        const uint32_t position = lines.position[i];
        const float sum = block.length[i] + offset[i & 3];
        const float atLeastOne = sum < 1.0f ? 1.0f : sum;
        const float delay = block.maxDelay[i] < atLeastOne ? block.maxDelay[i] : atLeastOne;
        const float whole = static_cast<float>(static_cast<int32_t>(delay));
        const uint32_t distance = static_cast<uint32_t>(whole);
        const uint32_t newer = (position - distance) & mask;
        const uint32_t written = lines.written[i];
        if (distance > written) {
            // Even the first frame's newer sample is from before the line was emptied: silence
            // until the reads reach the first sample written since.
            run.newer[i] = kSilentSamples;
            const uint32_t silent = distance - written < kSilentRunFrames ? distance - written : kSilentRunFrames;
            count = silent < count ? silent : count;
        } else {
            run.newer[i] = lines.data[i] + newer;
        }
        run.write[i] = lines.data[i] + position;
        run.older[i] = distance + 1 > written ? 0.0f : lines.data[i][(newer - 1) & mask];
        run.fraction[i] = delay - whole;
        // The first index either pointer reaches the end at: both stay below mask + 1.
        const uint32_t furthest = newer > position ? newer : position;
        count = mask + 1 - furthest < count ? mask + 1 - furthest : count;
    }
    run.frames = static_cast<int>(count);
}

inline void finishReverbNetworkRun(ReverbNetworkLines& lines, int frames) {
    for (int i = 0; i < ReverbNetworkRun::kLines; ++i) {
        lines.position[i] = (lines.position[i] + static_cast<uint32_t>(frames)) & lines.mask[i];
        const uint32_t written = lines.written[i] + static_cast<uint32_t>(frames);
        lines.written[i] = written < lines.mask[i] + 1 ? written : lines.mask[i] + 1;
    }
}

SPOOLCRAFT_ISA_END

}  // namespace spoolcraft
