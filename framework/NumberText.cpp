#include "framework/NumberText.h"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <charconv>
#include <climits>

namespace mpc {

namespace {

// printf writes "%.*f" into the caller's 64-byte buffer, so longer results are cut to 63
// characters. 63 digits after the point already fill that window for any float.
constexpr size_t kFixedLimit = 63;
constexpr int kMaxDecimals = 63;

std::string toCharsText(double value, std::chars_format format, int precision) {
    char buffer[400];  // the widest double in fixed notation with 63 decimals fits
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
    if (result.ec != std::errc()) return {};
    return std::string(buffer, result.ptr);
}

locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

}  // namespace

std::string formatFixed(double value, int decimals) {
    if (decimals < 0) decimals = 6;  // printf's reading of a negative precision
    decimals = std::min(decimals, kMaxDecimals);
    std::string text = toCharsText(value, std::chars_format::fixed, decimals);
    if (text.size() > kFixedLimit) text.resize(kFixedLimit);
    return text;
}

std::string formatGeneral9(double value) { return toCharsText(value, std::chars_format::general, 9); }

std::string formatInt(long long value) {
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::optional<double> parseNumber(const char* text) {
    if (!text) return std::nullopt;
    locale_t locale = cLocale();
    if (locale == static_cast<locale_t>(nullptr)) return std::nullopt;
    char* end = nullptr;
    double value = strtod_l(text, &end, locale);
    if (end == text) return std::nullopt;
    return value;
}

}  // namespace mpc
