// Setting a parameter of a plug-in that has no text entry (it refuses every text, even its
// own display): the normalised value whose display shows the typed text, found by trying
// values as a user turning the knob would.
#pragma once

#include <optional>
#include <string_view>

#include "tools/render/PluginInstance.h"

namespace spoolcraft::tools {

// True when the plug-in takes its own display text back: then a refusal is meant. The
// parameter's value is restored afterwards.
bool acceptsOwnDisplay(PluginInstance& plugin, int index);

// A display equal to the text (with or without its label), else for a number the value
// whose displayed number comes closest, searched along the knob's travel. Nothing when
// the text is no display of the parameter or the number lies outside what it shows. The
// parameter's value is restored; the caller sets the answer.
std::optional<float> findValueShowing(PluginInstance& plugin, int index, std::string_view text);

}  // namespace spoolcraft::tools
