// Replacing one model's section of tapes.txt and keeping everything else byte for byte.
#pragma once

#include <string>
#include <string_view>

namespace spoolcraft::tools {

// A comment's text as the tools write it into tapes.txt: control bytes escaped (a line
// feed would start a line of its own), and the space of every "tape " written as \x20,
// since the header rule takes "tape <model>" anywhere in a line, also inside a comment.
std::string manifestCommentText(std::string_view text);

// The manifest with the model's section (its header line and body, as the loader finds
// them) replaced by `section`, which must end in a line feed; appended when the model has
// none. Comments that close the old body just above the next header (a note about the next
// section) are kept after the new section. Throws ToolError when the loader would take a
// header inside another line, which an edit could not fix without touching the user's text.
std::string withModelSection(std::string_view manifest, std::string_view modelKey, std::string_view section);

}  // namespace spoolcraft::tools
