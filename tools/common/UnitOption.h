// Command-line options that take a time, rate, gain or level read through the one value
// grammar (ValueText): "--tail 3s", "--hold 1500ms", "-g -6dB". One reader for every tool,
// so each refuses the same things with the same words.
#pragma once

#include <string>
#include <string_view>

namespace spoolcraft::tools {

// The value of `option` in `unit`, which must lie in [low, high]. Throws UsageError naming
// the option, the text and the accepted forms for anything else.
double unitOption(const std::string& text, std::string_view option, std::string_view unit, double low, double high);

}  // namespace spoolcraft::tools
