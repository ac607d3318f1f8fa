// spoolcraft-tapes sample: an auto-sampler that renders every key 43..77 and eight clicks
// of a model from a SoundFont preset or a VST2 instrument and writes them as its tapes.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>

namespace spoolcraft::tools {

std::function<int()> addSampleCommand(CLI::App& app);

}  // namespace spoolcraft::tools
