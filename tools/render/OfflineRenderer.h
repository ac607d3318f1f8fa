// Plays a score through a plug-in as fast as it renders: processing on, every event at its
// frame in the right block, the transport following the position, processing off.
#pragma once

#include <cstdint>
#include <functional>

#include "tools/render/PluginInstance.h"
#include "tools/render/Score.h"

namespace spoolcraft::tools {

struct RenderSettings {
    double sampleRate = 44100.0;
    int blockSize = 512;
    double tailSeconds = 2.0;  // rendered after the score's last event
};

struct RenderStats {
    int64_t frames = 0;
    int channels = 0;
    double wallSeconds = 0.0;
    float peak = 0.0f;          // largest magnitude of any finite sample
    int64_t nonFiniteSamples = 0;
};

// Receives each rendered block: one buffer per channel.
using BlockWriter = std::function<void(const float* const* channels, int frames)>;
using ProgressReport = std::function<void(int64_t framesDone, int64_t framesTotal)>;

int64_t framesToRender(const Score& score, const RenderSettings& settings);

// Throws ToolError when the settings or the plug-in make rendering impossible.
RenderStats renderScore(PluginInstance& plugin, const Score& score, const RenderSettings& settings,
                        const BlockWriter& write, const ProgressReport& progress = {});

}  // namespace spoolcraft::tools
