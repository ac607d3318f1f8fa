// The one kind of failure the host-side tools report: its text is the whole message shown
// to the user, naming what was wrong and with which file or value.
#pragma once

#include <stdexcept>
#include <string>

#include "tools/common/PrintableText.h"

namespace spoolcraft::tools {

struct ToolError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A mistake in the command line itself (a value an option cannot take, a missing job),
// told apart so that the tools exit with their usage status.
struct UsageError : ToolError {
    using ToolError::ToolError;
};

// "'<text>'" for messages; keeps user-typed values recognisable when they hold blanks, and
// control bytes escaped (printable), so a name cannot rewrite the terminal.
// Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on a "literal" + string chain.
inline std::string inQuotes(const std::string& text) {
    std::string quoted(1, '\'');
    quoted += printable(text);
    quoted += '\'';
    return quoted;
}

}  // namespace spoolcraft::tools
