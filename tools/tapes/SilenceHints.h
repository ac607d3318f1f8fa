// Why Spoolcraft rendered silence, in the host's own words: the folder the instrument took
// its content from, and what that folder lacks. The instrument's own messages stay its own.
#pragma once

#include <string>
#include <vector>

#include "tools/render/PluginInstance.h"

namespace spoolcraft::tools {

// Empty for any other plug-in, and when the content folder holds tapes for every model.
std::vector<std::string> silenceHints(PluginInstance& plugin, const std::string& pluginPath);

}  // namespace spoolcraft::tools
