// Number formatting and parsing that behaves like the C locale whatever locale the host
// process has set: the host's texts and the descriptor's JSON must not change with it.
#pragma once

#include <optional>
#include <string>

namespace mpc {

// "%.*f" with the given digits after the point, as in the C locale.
std::string formatFixed(double value, int decimals);

// "%.9g" as in the C locale.
std::string formatGeneral9(double value);

// "%d".
std::string formatInt(long long value);

// Reads a decimal (or hexadecimal) floating-point number as strtod does in the C locale:
// leading blanks skipped, trailing characters ignored. Empty when no character was used.
std::optional<double> parseNumber(const char* text);

}  // namespace mpc
