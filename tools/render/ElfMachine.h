// Which processor a shared library was built for, read from its ELF header, so that a
// module for another architecture gets a message that says so instead of a loader error.
#pragma once

#include <optional>
#include <string>

namespace spoolcraft::tools {

// The processor named in the file's ELF header ("AArch64", "32-bit ARM", "x86-64", ...);
// nothing when the file is not ELF or cannot be read.
std::optional<std::string> elfMachineOf(const std::string& path);

// The processor this program was built for, named the same way.
const char* thisMachine();

// Throws ToolError when the file is ELF for another processor: "'x.so' is built for
// AArch64; this <program> runs on x86-64 ...". Other files pass (the loader judges them).
void requireThisMachine(const std::string& path, const char* program);

}  // namespace spoolcraft::tools
