/*
 * Builds the JSON object that ends a run; ordered_json keeps the keys in the order they are
 * assigned.
 */
#include "tools/render/RenderSummary.h"

#include <nlohmann/json.hpp>

#include "dsp/Units.h"

namespace spoolcraft::tools {

std::string summaryJson(const RenderSummary& summary, int exitStatus) {
    nlohmann::ordered_json json;
    if (summary.rendered) {
        const RenderStats& stats = summary.stats;
        json["output"] = summary.output;
        json["seconds"] = static_cast<double>(stats.frames) / summary.sampleRate;
        json["frames"] = stats.frames;
        json["channels"] = stats.channels;
        json["sampleRate"] = summary.sampleRate;
        json["peakDbfs"] = nullptr;
        // Silence would be minus infinity in decibels, which JSON cannot express, so null stays.
        if (stats.peak > 0.0f) json["peakDbfs"] = dsp::gainToDecibels(stats.peak);
        json["clippedSamples"] = stats.clippedSamples;
        json["nonFiniteSamples"] = stats.nonFiniteSamples;
    }
    json["warnings"] = summary.warnings;
    json["exitStatus"] = exitStatus;
    json["error"] = nullptr;
    if (!summary.error.empty()) json["error"] = summary.error;
    // Indent -1 keeps it on one line; the replace handler avoids the exception that broken UTF-8
    // would raise.
    return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace spoolcraft::tools
