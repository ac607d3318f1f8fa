// Any VST2 instrument played through the render host's code: a program and parameter
// values chosen first, then one note per render.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/tapes/SoundSource.h"

namespace spoolcraft::tools {

// program: index or name, empty for the plug-in's own; settings: "id=value" as
// spoolcraft-render --set takes them. Throws ToolError.
std::unique_ptr<SoundSource> openVstInstrument(const std::string& path, const std::string& program,
                                               const std::vector<std::string>& settings);

}  // namespace spoolcraft::tools
