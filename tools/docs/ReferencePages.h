// The reference pages of a plug-in, written from its JSON descriptor: every parameter
// (id, name, kind, range, unit, default, choices) and every program with the values it
// sets beside the defaults.
#pragma once

#include <string>

namespace spoolcraft::tools {

struct ReferencePages {
    std::string parameters;  // Markdown
    std::string programs;    // Markdown
};

// Throws ToolError when the descriptor is not JSON or lacks the parameter list.
ReferencePages writeReferencePages(const std::string& descriptorText);

}  // namespace spoolcraft::tools
