// The value grammar of --set and --rate, read directly: a number with the parameter's own
// unit or one that converts exactly, and nothing else.
#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <string>

#include "tools/common/ValueText.h"

namespace spoolcraft::test {
namespace {

using tools::parseRateHz;
using tools::parseValueInUnit;

struct UnitCase {
    const char* text;
    const char* unit;
    std::optional<double> value;  // nothing: refused
};

class ValueInUnit : public ::testing::TestWithParam<UnitCase> {};

TEST_P(ValueInUnit, ReadsTheNumberInTheParametersUnitOrRefusesIt) {
    const auto read = parseValueInUnit(GetParam().text, GetParam().unit);
    // Presence is compared first, so the number is read only where both sides have one.
    ASSERT_EQ(read.has_value(), GetParam().value.has_value()) << GetParam().text << " in " << GetParam().unit;
    if (read) {
        // Compared to within a few last places and not bit for bit, since a conversion such as 300
        // ms to 0.3 s may round.
        EXPECT_DOUBLE_EQ(*read, *GetParam().value) << GetParam().text;
    }
}

// Units are read without regard to case ("300 MS") and with or without a space, and a bare number
// counts as the parameter's own unit. Conversion is not symmetric: 1st is taken as 100 ct, but 5ct
// for a semitone parameter is refused. The cases are named by index because their texts hold
// characters a test name may not.
INSTANTIATE_TEST_SUITE_P(
    Table, ValueInUnit,
    ::testing::Values(UnitCase{"1s", "ms", 1000.0}, UnitCase{"5 s", "ms", 5000.0}, UnitCase{"250ms", "ms", 250.0},
                      UnitCase{"8", "ms", 8.0}, UnitCase{"500ms", "s", 0.5}, UnitCase{"300 MS", "s", 0.3},
                      UnitCase{"2k", "Hz", 2000.0}, UnitCase{"2 kHz", "Hz", 2000.0}, UnitCase{"1.5khz", "Hz", 1500.0},
                      UnitCase{"440Hz", "Hz", 440.0}, UnitCase{"-3dB", "dB", -3.0}, UnitCase{"+6 dB", "dB", 6.0},
                      UnitCase{"30%", "%", 30.0}, UnitCase{"+12", "", 12.0}, UnitCase{"12", "", 12.0},
                      UnitCase{"7st", "st", 7.0}, UnitCase{"2 semitones", "st", 2.0}, UnitCase{"1st", "ct", 100.0},
                      UnitCase{"-25 cents", "ct", -25.0}, UnitCase{"4:1", ":1", 4.0}, UnitCase{".5", "s", 0.5},
                      // Refused: other units, trailing text, more than one value, no number at all.
                      UnitCase{"1s", "Hz", std::nullopt}, UnitCase{"30abc", "%", std::nullopt},
                      UnitCase{"2k", "ms", std::nullopt}, UnitCase{"30,5", "%", std::nullopt},
                      UnitCase{"30 40", "%", std::nullopt}, UnitCase{"1e3", "Hz", std::nullopt},
                      UnitCase{"dB", "dB", std::nullopt}, UnitCase{"", "", std::nullopt},
                      UnitCase{"inf", "", std::nullopt}, UnitCase{"0x10", "", std::nullopt},
                      UnitCase{"3 dB", "", std::nullopt}, UnitCase{"5ct", "st", std::nullopt}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(Rate, TakesHertzOrKilohertzAsAWholeNumberOfHertz) {
    EXPECT_EQ(parseRateHz("48000"), 48000);
    EXPECT_EQ(parseRateHz("48k"), 48000);
    EXPECT_EQ(parseRateHz("44.1k"), 44100);
    EXPECT_EQ(parseRateHz("96 kHz"), 96000);
    EXPECT_EQ(parseRateHz("+44100"), 44100);
    // Without a k this is 44.1 Hz, no whole number of hertz, so it is refused and not guessed to
    // mean kilohertz.
    EXPECT_EQ(parseRateHz("44.1"), std::nullopt);
    EXPECT_EQ(parseRateHz("48kk"), std::nullopt);
    EXPECT_EQ(parseRateHz("fast"), std::nullopt);
}

// setlocale changes the whole process, and C library readers such as strtod then expect a comma as
// the decimal mark: they would stop at the dot in 0.5s.
TEST(ValueInUnit, DoesNotFollowTheProcessLocale) {
    // A locale with a decimal comma, where the system has one; the C locale otherwise.
    const char* chosen = std::setlocale(LC_ALL, "de_DE.UTF-8");
    EXPECT_EQ(parseValueInUnit("0.5s", "ms"), 500.0);
    EXPECT_EQ(parseValueInUnit("0,5s", "ms"), std::nullopt);
    // A null result means the locale was not there and nothing changed. Otherwise C is put back so
    // that later tests do not inherit the comma.
    if (chosen != nullptr) std::setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace spoolcraft::test
