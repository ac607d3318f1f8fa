#include "tools/common/ValueText.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "tools/common/DecimalText.h"

namespace spoolcraft::tools {

namespace {

struct UnitName {
    const char* typed;
    int powerOfTen;  // a number typed in this unit times 10^powerOfTen is in the parameter's unit
};

struct UnitFamily {
    const char* unit;        // the parameter's unit
    UnitName accepted[6];    // ends at the first null name
    const char* shownForms;  // for messages
};

// Each family lists what may follow a number for a parameter measured in its unit. Only
// exact conversions: by a power of ten.
constexpr UnitFamily kFamilies[] = {
    {"ms", {{"ms", 0}, {"s", 3}, {}}, "bare or with ms or s (1 s = 1000 ms)"},
    {"s", {{"s", 0}, {"ms", -3}, {}}, "bare or with s or ms (1 s = 1000 ms)"},
    {"Hz", {{"Hz", 0}, {"kHz", 3}, {"k", 3}, {}}, "bare or with Hz, kHz or k (2k = 2000 Hz)"},
    {"dB", {{"dB", 0}, {}}, "bare or with dB"},
    {"%", {{"%", 0}, {}}, "bare or with %"},
    {"st", {{"st", 0}, {"semitones", 0}, {"semitone", 0}, {}}, "bare or with st or semitones"},
    {"ct",
     {{"ct", 0}, {"cents", 0}, {"cent", 0}, {"st", 2}, {"semitones", 2}, {}},
     "bare or with ct, cents, st or semitones (1 st = 100 ct)"},
    {":1", {{":1", 0}, {}}, "bare or with :1"},
};

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

const UnitFamily* familyOf(std::string_view unit) {
    for (const UnitFamily& family : kFamilies) {
        if (family.unit == unit) return &family;
    }
    return nullptr;
}

// The leading number and what follows it (blanks trimmed), or nothing without a number.
std::optional<std::pair<double, std::string_view>> splitNumber(std::string_view text) {
    text = trimBlanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // A number starts with a digit or a point: "inf", "nan" and hex are no numbers here.
    if (text.empty() || !((text.front() >= '0' && text.front() <= '9') || text.front() == '.')) return std::nullopt;
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (error != std::errc() || !std::isfinite(value)) return std::nullopt;
    const std::string_view rest = trimBlanks(text.substr(static_cast<size_t>(end - text.data())));
    return std::pair{negative ? -value : value, rest};
}

}  // namespace

std::optional<double> parseValueInUnit(std::string_view text, std::string_view unit) {
    const auto split = splitNumber(text);
    if (!split) return std::nullopt;
    const auto [number, rest] = *split;
    if (rest.empty()) return number;
    const UnitFamily* family = familyOf(unit);
    if (family == nullptr) {
        // A unit this grammar does not know converts to nothing but itself.
        if (!unit.empty() && equalIgnoringCase(rest, unit)) return number;
        return std::nullopt;
    }
    for (const UnitName& name : family->accepted) {
        if (name.typed == nullptr) break;
        if (!equalIgnoringCase(rest, name.typed)) continue;
        // Dividing by a power of ten, not multiplying by its inexact inverse: 300 ms is 0.3 s.
        const double scale = std::pow(10.0, std::abs(name.powerOfTen));
        return name.powerOfTen >= 0 ? number * scale : number / scale;
    }
    return std::nullopt;
}

std::string acceptedForms(std::string_view unit) {
    if (const UnitFamily* family = familyOf(unit)) return std::string("a number, ") + family->shownForms;
    if (unit.empty()) return "a plain number";
    return "a number, bare or with " + std::string(unit);
}

std::optional<long long> parseRateHz(std::string_view text) {
    const auto hertz = parseValueInUnit(text, "Hz");
    if (!hertz || std::fabs(*hertz) > 1e12) return std::nullopt;
    // 44.1 kHz is 44100 Hz, whatever the last bit of 44.1 times 1000 says.
    const double whole = std::round(*hertz);
    if (std::fabs(*hertz - whole) > 1e-6) return std::nullopt;
    return static_cast<long long>(whole);
}

}  // namespace spoolcraft::tools
