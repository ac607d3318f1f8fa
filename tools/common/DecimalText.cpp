/*
 * Turns text into numbers and back with std::from_chars and std::to_chars, which ignore the
 * locale. The two parsers trim blanks, drop a leading plus, and return nullopt for text that is
 * empty, out of range or not used up to its end. The two formatters drop the minus sign of a
 * result that reads as zero.
 */
#include "tools/common/DecimalText.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace spoolcraft::tools {

std::string_view trimBlanks(std::string_view text) {
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::optional<double> parseDecimal(std::string_view text) {
    text = trimBlanks(text);
    // from_chars rejects a leading plus, so "+3.5" is handed on as "3.5".
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    double value = 0.0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // The end check turns down "12dB", where parsing stops after "12". from_chars also reads "inf"
    // and "nan", which isfinite filters out.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<long long> parseInteger(std::string_view text) {
    text = trimBlanks(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string formatFixed(double value, int decimals) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (error != std::errc()) return std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
    std::string text(buffer, end);
    // The test looks at the rounded text, not the value: -0.04 with one decimal prints "-0.0" and
    // becomes "0.0", while "-0.1" keeps its sign.
    if (text.size() > 1 && text.front() == '-' && text.find_first_not_of("0.", 1) == std::string::npos) {
        text.erase(0, 1);
    }
    return text;
}

std::string formatNumber(double value) {
    char buffer[64];
    // Six digits covers every whole number a parameter range needs without exponent.
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    if (error != std::errc()) return formatFixed(value, 0);
    std::string text(buffer, end);
    return text == "-0" ? "0" : text;
}

}  // namespace spoolcraft::tools
