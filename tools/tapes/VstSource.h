// Any VST2 instrument played through the render host's code: its program, saved state and
// parameter values chosen as spoolcraft-render chooses them, then one note per render.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/render/HostOptions.h"
#include "tools/tapes/SoundSource.h"

namespace spoolcraft::tools {

// What applying the options had to say goes to warnings. Throws ToolError.
std::unique_ptr<SoundSource> openVstInstrument(const std::string& path, const HostOptions& options,
                                               std::vector<std::string>& warnings);

}  // namespace spoolcraft::tools
