// Text of any origin (file names, messages that quote them) made safe to place in an HTML
// page, as element content or inside a quoted attribute.
#pragma once

#include <string>
#include <string_view>

namespace spoolcraft::tools {

// The five markup characters become entities; control bytes (C0, DEL, C1) and bytes that are
// not UTF-8 become visible escapes ("\x1B"), so a name shows as what it holds and never
// changes the page's structure. Valid UTF-8 passes unchanged.
std::string htmlEscaped(std::string_view text);

}  // namespace spoolcraft::tools
