// What a render did, for the machine-readable end of spoolcraft-render (--json).
#pragma once

#include <string>
#include <vector>

#include "tools/render/OfflineRenderer.h"

namespace spoolcraft::tools {

struct RenderSummary {
    bool rendered = false;
    std::string output;  // the path, or "standard output"
    RenderStats stats;
    double sampleRate = 0.0;
    std::vector<std::string> warnings;  // as given on standard error, without "warning: "
    std::string error;                  // what stopped a failed run; empty when it did not fail
};

// One line of JSON: {"output", "seconds", "frames", "channels", "sampleRate", "peakDbfs"
// (null for silence), "clippedSamples", "nonFiniteSamples", "warnings", "exitStatus",
// "error" (null unless the run failed)}; without a render only the last three. Text that is
// not UTF-8 (a path) is kept readable with U+FFFD in place of its broken bytes.
std::string summaryJson(const RenderSummary& summary, int exitStatus);

}  // namespace spoolcraft::tools
