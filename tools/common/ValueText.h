// Values typed with a unit: "1s" for a parameter in milliseconds, "2k" or "2 kHz" for one
// in hertz, "48k" for a sample rate. A number may carry the unit it is measured in or one
// that converts to it exactly; anything else after the number is refused, so that "1s" is
// never read as 1 ms. Independent of the process locale, as DecimalText is.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace spoolcraft::tools {

// The number in `unit` ("ms", "s", "Hz", "dB", "%", "st", "ct", ":1", or "" for none), or
// nothing when the text is no number followed by a unit that converts exactly to `unit`.
// A sign, blanks around the number and between it and the unit are allowed; unit names
// are compared ignoring case.
std::optional<double> parseValueInUnit(std::string_view text, std::string_view unit);

// The forms parseValueInUnit takes for `unit`, for messages: "a number, bare or with ms or
// s (1000 ms = 1 s)".
std::string acceptedForms(std::string_view unit);

// A sample rate in Hz: a whole number, bare or in Hz or kHz ("48000", "48k", "44.1 kHz").
std::optional<long long> parseRateHz(std::string_view text);

}  // namespace spoolcraft::tools
