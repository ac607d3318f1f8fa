/*
 * Renders a score block by block: each pass collects the events due in the block, has the plug-in
 * process them, applies the gain, measures the result and hands it to the writer. The length is
 * fixed beforehand, except with an automatic tail, where the computed total is only a cap and a
 * long enough quiet stretch ends the loop earlier. Events must be sorted by time, since the list
 * is walked once and never rewound.
 */
#include "tools/render/OfflineRenderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "dsp/Units.h"
#include "tools/common/ToolError.h"

namespace spoolcraft::tools {

int64_t framesToRender(const Score& score, const RenderSettings& settings) {
    const double tailSeconds = settings.tail.automatic ? 0.0 : settings.tail.seconds;
    const int64_t frames = std::llround((score.endSeconds + tailSeconds) * settings.sampleRate);
    // An event on the very last frame (a final note-off without tail) still gets a block.
    const int64_t lastEvent =
        score.events.empty() ? -1 : std::llround(score.events.back().seconds * settings.sampleRate);
    // With no tail and a last event at frame 44100, frames is 44100, which would end just before
    // that event; the result is 44101.
    return std::max(frames, lastEvent + 1);
}

RenderStats renderScore(PluginInstance& plugin, const Score& score, const RenderSettings& settings,
                        const BlockWriter& write, const ProgressReport& progress) {
    if (plugin.numOutputs() < 1) throw ToolError("plug-in " + inQuotes(plugin.path()) + " has no audio outputs");
    const int64_t scoreFrames = framesToRender(score, settings);
    const TailRule& tail = settings.tail;
    const int64_t total =
        tail.automatic ? scoreFrames + std::llround(tail.capSeconds * settings.sampleRate) : scoreFrames;
    if (total <= 0) throw ToolError("nothing to render: the score is empty and the tail is 0 seconds");
    const int64_t quietFramesWanted = std::llround(tail.quietSeconds * settings.sampleRate);
    const auto quietLevel = static_cast<float>(dsp::decibelsToGain(tail.quietDb));
    const auto gain = static_cast<float>(dsp::decibelsToGain(settings.gainDb));
    int64_t quietFrames = 0;

    RenderStats stats;
    stats.channels = plugin.numOutputs();
    const int block = settings.blockSize;
    std::vector<std::vector<float>> buffers(static_cast<size_t>(stats.channels),
                                            std::vector<float>(static_cast<size_t>(block), 0.0f));
    std::vector<float*> outputs;
    for (auto& buffer : buffers) outputs.push_back(buffer.data());
    std::vector<BlockMidiEvent> blockEvents;

    const auto began = std::chrono::steady_clock::now();
    plugin.start(settings.sampleRate, block, score.tempo);
    size_t nextEvent = 0;
    for (int64_t position = 0; position < total; position += block) {
        // The last block is shortened to what remains, so exactly total frames come out unless the
        // quiet test stops sooner.
        const int frames = static_cast<int>(std::min<int64_t>(block, total - position));
        blockEvents.clear();
        while (nextEvent < score.events.size()) {
            const TimedMidiEvent& event = score.events[nextEvent];
            const int64_t frame = std::llround(event.seconds * settings.sampleRate);
            if (frame >= position + frames) break;
            BlockMidiEvent midi;
            // Offset within the block: frame 700 in the block starting at 512 gets 188. An event
            // timed before the block is played at its start.
            midi.deltaFrames = static_cast<int32_t>(std::max<int64_t>(frame - position, 0));
            std::copy(event.bytes, event.bytes + 3, midi.bytes);
            for (int b = event.size; b < 3; ++b) midi.bytes[b] = 0;
            blockEvents.push_back(midi);
            ++nextEvent;
        }
        plugin.processBlock(blockEvents, position, outputs.data(), frames);
        float blockPeak = 0.0f;
        for (float* channel : outputs) {
            for (int i = 0; i < frames; ++i) {
                // Applied in place, so the measurements and the writer see the same samples.
                if (gain != 1.0f) channel[i] *= gain;
                if (!std::isfinite(channel[i])) {
                    // Counted but kept out of the peak and the clipping count; the sample still
                    // reaches the writer as it is.
                    ++stats.nonFiniteSamples;
                    continue;
                }
                const float magnitude = std::fabs(channel[i]);
                blockPeak = std::max(blockPeak, magnitude);
                if (magnitude > 1.0f) ++stats.clippedSamples;
            }
        }
        stats.peak = std::max(stats.peak, blockPeak);
        write(outputs.data(), frames);
        stats.frames += frames;
        // An automatic tail has no known end, so the reported total is the earliest possible one
        // and grows with the frames done.
        if (progress)
            progress(stats.frames, tail.automatic ? std::max(stats.frames, scoreFrames + quietFramesWanted) : total);
        if (tail.automatic && stats.frames >= scoreFrames) {
            // Quiet is counted in whole blocks, and one louder block starts it over. At 44100 Hz,
            // half a second is 22050 frames, so blocks of 512 need 44 in a row (22528 frames).
            quietFrames = blockPeak < quietLevel ? quietFrames + frames : 0;
            if (quietFrames >= quietFramesWanted) break;
            // Reached only if the quiet test did not end the loop, so a tail that turns quiet
            // enough right at the cap is not reported as capped.
            stats.tailCapped = stats.frames >= total;
        }
    }
    plugin.stop();
    stats.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    return stats;
}

}  // namespace spoolcraft::tools
