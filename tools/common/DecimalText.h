// Numbers typed by users and printed for them, independent of the process locale (the
// tools must read "44100.5" and print "0.5" the same way everywhere).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace spoolcraft::tools {

// The whole text must be the number; blanks around it are allowed.
std::optional<double> parseDecimal(std::string_view text);
std::optional<long long> parseInteger(std::string_view text);

// Fixed notation with the given digits after the point ("-0.0" comes out as "0.0").
std::string formatFixed(double value, int decimals);

// At most six significant digits, without trailing zeros: 1.79999995 reads "1.8", 16000
// reads "16000", -0.5 reads "-0.5".
std::string formatNumber(double value);

std::string_view trimBlanks(std::string_view text);

}  // namespace spoolcraft::tools
