// Plays a score through a plug-in as fast as it renders: processing on, every event at its
// frame in the right block, the transport following the position, processing off.
#pragma once

#include <cstdint>
#include <functional>

#include "tools/render/PluginInstance.h"
#include "tools/render/Score.h"

namespace spoolcraft::tools {

// After the score's last event: a fixed tail, or (automatic) until the output has stayed
// below a level for a moment, so that a long release or reverb ends by itself, never with a
// click, up to a cap.
struct TailRule {
    bool automatic = true;
    double seconds = 2.0;  // the fixed tail
    double quietDb = -90.0;
    double quietSeconds = 0.5;
    double capSeconds = 30.0;
};

struct RenderSettings {
    double sampleRate = 44100.0;
    int blockSize = 512;
    TailRule tail;
    double gainDb = 0.0;  // applied to the plug-in's output before anything is measured or written
};

struct RenderStats {
    int64_t frames = 0;
    int channels = 0;
    double wallSeconds = 0.0;
    float peak = 0.0f;           // largest magnitude of any finite sample, after the gain
    int64_t clippedSamples = 0;  // finite samples beyond full scale, after the gain
    int64_t nonFiniteSamples = 0;
    bool tailCapped = false;  // the automatic tail reached its cap still sounding
};

// Receives each rendered block: one buffer per channel.
using BlockWriter = std::function<void(const float* const* channels, int frames)>;
using ProgressReport = std::function<void(int64_t framesDone, int64_t framesTotal)>;

// The score with a fixed tail; the score alone with an automatic one.
int64_t framesToRender(const Score& score, const RenderSettings& settings);

// Throws ToolError when the settings or the plug-in make rendering impossible.
RenderStats renderScore(PluginInstance& plugin, const Score& score, const RenderSettings& settings,
                        const BlockWriter& write, const ProgressReport& progress = {});

}  // namespace spoolcraft::tools
