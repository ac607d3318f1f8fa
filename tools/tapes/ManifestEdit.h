// Replacing one model's section of tapes.txt and keeping everything else byte for byte.
#pragma once

#include <string>
#include <string_view>

namespace spoolcraft::tools {

// The manifest with the model's section (its header line and body, as the loader finds
// them) replaced by `section`, which must end in a line feed; appended when the model has
// none. Throws ToolError when the loader would take a header inside another line, which
// an edit could not fix without touching the user's text.
std::string withModelSection(std::string_view manifest, std::string_view modelKey, std::string_view section);

}  // namespace spoolcraft::tools
