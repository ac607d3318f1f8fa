// The mappings between normalised and plain values, display texts and text entry.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "framework/NumberText.h"
#include "framework/ParameterInfo.h"
#include "tests/framework/RecordingInstrument.h"

namespace spoolcraft::test {
namespace {

using mpc::ParameterInfo;
using mpc::ParameterKind;

// Checks how a parameter turns normalised values into plain ones and back, into display text, and
// from typed text into a value. The first half works on parameter descriptions alone: small
// builders make them and tables of cases run them through one conversion at a time. The second
// half builds an instrument directly, without a host, and checks that the same conversions hold
// when values pass through its stored cells. There the change counter shows whether a refused
// input really left everything alone.
ParameterInfo floatParam(float min, float max, int decimals = 2, bool log = false, float skew = 1.0f) {
    ParameterInfo info;
    info.min = min;
    info.max = max;
    info.decimals = decimals;
    info.log = log;
    info.skew = skew;
    return info;
}

// The bounds stay floats; the kind is what makes the conversions round to whole numbers.
ParameterInfo intParam(float min, float max) {
    ParameterInfo info = floatParam(min, max, 0);
    info.kind = ParameterKind::Int;
    return info;
}

ParameterInfo boolParam() {
    ParameterInfo info = floatParam(0, 1);
    info.kind = ParameterKind::Bool;
    return info;
}

// Each case carries a complete description by value, and its first text names the case when a
// check fails.
struct PlainCase {
    const char* what;
    ParameterInfo info;
    float normalized;
    float plain;
};

class ToPlain : public testing::TestWithParam<PlainCase> {};

TEST_P(ToPlain, MapsNormalizedToPlain) {
    const PlainCase& c = GetParam();
    // Allows a few units in the last place, since logarithms and powers do not come out exact.
    EXPECT_FLOAT_EQ(c.info.toPlain(c.normalized), c.plain) << c.what;
}

// The linear case is -40 + 0.5 * 64 = -8. The logarithmic one is 200 * 100^0.5 = 2000, which needs
// bounds above zero, hence the linear fallback. Skew 2 raises 0.25 to the power 1/2, which gives
// 0.5 and so 50. The integer case reaches 1 + 0.5 * 39 = 20.5 and rounds to 21. Inputs outside 0
// to 1 are clamped first.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ToPlain,
    testing::Values(PlainCase{"level middle", floatParam(-40, 24), 0.5f, -8.0f},
                    PlainCase{"log middle is the geometric mean", floatParam(200, 20000, 0, true), 0.5f, 2000.0f},
                    PlainCase{"log bottom", floatParam(200, 20000, 0, true), 0.0f, 200.0f},
                    PlainCase{"log with a zero bound falls back to linear", floatParam(0, 100, 0, true), 0.25f, 25.0f},
                    PlainCase{"skew 2 takes the square root", floatParam(0, 100, 0, false, 2.0f), 0.25f, 50.0f},
                    PlainCase{"int 20.5 rounds away from zero", intParam(1, 40), 0.5f, 21.0f},
                    PlainCase{"int clamps above 1", intParam(1, 40), 1.7f, 40.0f},
                    PlainCase{"choice 1.5 rounds to 2", mpc::makeChoiceParameter("c", "C", {"a", "b", "c", "d"}, 0),
                              0.5f, 2.0f},
                    PlainCase{"one choice is always 0", mpc::makeChoiceParameter("c", "C", {"a"}, 0), 0.9f, 0.0f},
                    PlainCase{"no choices is 0", mpc::makeChoiceParameter("c", "C", {}, 0), 1.0f, 0.0f},
                    PlainCase{"bool below half", boolParam(), 0.49f, 0.0f},
                    PlainCase{"bool at half", boolParam(), 0.5f, 1.0f},
                    PlainCase{"below 0 clamps", floatParam(-40, 24), -0.2f, -40.0f}));

struct NormalizedCase {
    const char* what;
    ParameterInfo info;
    float plain;
    float normalized;
};

class ToNormalized : public testing::TestWithParam<NormalizedCase> {};

// The inverse of the mapping above, except that integers and choices are not rounded on the way
// in, so going there and back can change a value.
TEST_P(ToNormalized, MapsPlainToNormalized) {
    const NormalizedCase& c = GetParam();
    EXPECT_FLOAT_EQ(c.info.toNormalized(c.plain), c.normalized) << c.what;
}

// Level -3 is 37 / 64 = 0.578125, and skew 2 squares 50 / 100 to 0.25. Equal bounds and a single
// choice would divide by zero, so they give 0. Reversed bounds still work: (2.5 - 10) / (0 - 10) =
// 0.75. A switch snaps to 0 or 1, with 0.5 counting as on.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ToNormalized,
    testing::Values(
        NormalizedCase{"level -3", floatParam(-40, 24), -3.0f, 0.578125f},
        NormalizedCase{"log 2000", floatParam(200, 20000, 0, true), 2000.0f, 0.5f},
        NormalizedCase{"log 100 clamps to the bottom", floatParam(200, 20000, 0, true), 100.0f, 0.0f},
        NormalizedCase{"skew 2 squares", floatParam(0, 100, 0, false, 2.0f), 50.0f, 0.25f},
        NormalizedCase{"equal bounds give 0", floatParam(5, 5), 5.0f, 0.0f},
        NormalizedCase{"choice 2 of 4", mpc::makeChoiceParameter("c", "C", {"a", "b", "c", "d"}, 0), 2.0f, 2.0f / 3.0f},
        NormalizedCase{"choice 7 of 4 clamps", mpc::makeChoiceParameter("c", "C", {"a", "b", "c", "d"}, 0), 7.0f, 1.0f},
        NormalizedCase{"choice is not rounded", mpc::makeChoiceParameter("c", "C", {"a", "b", "c", "d"}, 0), 1.5f,
                       0.5f},
        NormalizedCase{"one choice", mpc::makeChoiceParameter("c", "C", {"a"}, 0), 5.0f, 0.0f},
        NormalizedCase{"bool half", boolParam(), 0.5f, 1.0f},
        NormalizedCase{"bool below half", boolParam(), 0.49f, 0.0f},
        NormalizedCase{"int in range", intParam(1, 40), 20.5f, 19.5f / 39.0f},
        NormalizedCase{"reversed bounds", floatParam(10, 0), 2.5f, 0.75f}));

struct TextCase {
    const char* what;
    ParameterInfo info;
    float plain;
    const char* text;
};

class FormatValue : public testing::TestWithParam<TextCase> {};

TEST_P(FormatValue, ShowsText) {
    const TextCase& c = GetParam();
    EXPECT_EQ(c.info.formatValue(c.plain), c.text) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FormatValue,
    testing::Values(TextCase{"one decimal", floatParam(-40, 24, 1), -3.0f, "-3.0"},
                    TextCase{"negative rounding to zero loses its sign", floatParam(-1, 1, 1), -0.04f, "0.0"},
                    TextCase{"negative rounding away from zero keeps it", floatParam(-1, 1, 1), -0.06f, "-0.1"},
                    TextCase{"no decimals", floatParam(0, 20000, 0), 16000.0f, "16000"},
                    TextCase{"negative zero", floatParam(-1, 1, 0), -0.0f, "0"},
                    TextCase{"float widened to double", floatParam(0, 10, 9), 1.8f, "1.799999952"},
                    TextCase{"half to even like printf", floatParam(0, 10, 0), 2.5f, "2"},
                    TextCase{"int", intParam(1, 40), 20.5f, "21"},
                    TextCase{"negative int", intParam(-10, 10), -2.5f, "-3"},
                    TextCase{"choice", mpc::makeChoiceParameter("c", "C", {"a", "b", "c", "d"}, 0), 2.0f, "c"},
                    TextCase{"choice clamps", mpc::makeChoiceParameter("c", "C", {"a", "b"}, 0), 9.0f, "b"},
                    TextCase{"no choices", mpc::makeChoiceParameter("c", "C", {}, 0), 0.0f, ""},
                    TextCase{"bool on", boolParam(), 0.5f, "On"}, TextCase{"bool off", boolParam(), 0.49f, "Off"}));

TEST(FormatValue, CutsLongTextsAt63CharactersLikeA64ByteBuffer) {
    // The full text would be 31 digits, a point and 40 decimals, 72 characters in all. The digits
    // are those of the float nearest to 1e30, written out exactly.
    const std::string text = floatParam(0, 1e30f, 40).formatValue(1e30f);
    EXPECT_EQ(text.size(), 63u);
    EXPECT_EQ(text.substr(0, 31), "1000000015047466219876688855040");
}

TEST(MakeChoiceParameter, FillsTheRecord) {
    const ParameterInfo info = mpc::makeChoiceParameter("model", "Model", {"a", "b", "c"}, 2);
    EXPECT_EQ(info.kind, ParameterKind::Choice);
    EXPECT_EQ(info.id, "model");
    EXPECT_EQ(info.name, "Model");
    EXPECT_EQ(info.unit, "");
    EXPECT_EQ(info.min, 0.0f);
    // The highest index, one less than the number of choices. The empty list at the end gives 0
    // here and not -1.
    EXPECT_EQ(info.max, 2.0f);
    EXPECT_EQ(info.defaultValue, 2.0f);
    EXPECT_EQ(info.skew, 1.0f);
    EXPECT_FALSE(info.log);
    EXPECT_EQ(info.decimals, 2);
    EXPECT_TRUE(info.automatable);
    EXPECT_EQ(info.choices.size(), 3u);
    EXPECT_EQ(mpc::makeChoiceParameter("e", "E", {}, 0).max, 0.0f);
}

TEST(NumberText, FormatsLikeTheCLocale) {
    // Nine significant digits are enough to tell any two floats apart, so the text can be read
    // back to the same float.
    EXPECT_EQ(mpc::formatGeneral9(static_cast<double>(1.8f)), "1.79999995");
    EXPECT_EQ(mpc::formatGeneral9(static_cast<double>(-0.9f)), "-0.899999976");
    EXPECT_EQ(mpc::formatGeneral9(-40.0), "-40");
    EXPECT_EQ(mpc::formatGeneral9(16000.0), "16000");
    EXPECT_EQ(mpc::formatGeneral9(5.5), "5.5");
    EXPECT_EQ(mpc::formatGeneral9(1e-7), "1e-07");
    EXPECT_EQ(mpc::formatFixed(0.125, -1), "0.125000");  // printf reads a negative precision as 6
}

// The number is not looked at when the text is expected to be refused.
struct ParseCase {
    const char* text;
    bool parsed;
    double value;
};

class ParseNumber : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseNumber, ReadsLikeStrtodInTheCLocale) {
    const ParseCase& c = GetParam();
    const std::optional<double> value = mpc::parseNumber(c.text);
    // A fatal check, because reading an empty optional on the next lines would be undefined.
    ASSERT_EQ(value.has_value(), c.parsed) << c.text;
    if (c.parsed) {
        EXPECT_DOUBLE_EQ(*value, c.value) << c.text;
    }
}

// Leading white space is skipped and reading stops at the first character that does not fit, so
// "12.5dB" gives 12.5 and "12,5" gives 12. Without any digits, as in "-", there is no number
// rather than a zero.
INSTANTIATE_TEST_SUITE_P(Texts, ParseNumber,
                         testing::Values(ParseCase{" 12.5dB", true, 12.5}, ParseCase{"\t-3", true, -3.0},
                                         ParseCase{"+7e2", true, 700.0}, ParseCase{".5", true, 0.5},
                                         ParseCase{"0x10", true, 16.0}, ParseCase{"12,5", true, 12.0},
                                         ParseCase{"ON", false, 0.0}, ParseCase{"", false, 0.0},
                                         ParseCase{"-", false, 0.0}));

// --- The plug-in's operations on its value cells ---

TEST(PluginParameters, RegistrationStoresTheDefaultAndReturnsTheIndex) {
    RecordingInstrument plugin;
    EXPECT_EQ(plugin.parameterCount(), RecordingInstrument::kCount);
    // Registration stores the normalised form of the default: -3 between -40 and 24 is 0.578125,
    // and reading it back gives -3.
    EXPECT_FLOAT_EQ(plugin.getNormalizedValue(RecordingInstrument::kGain), 0.578125f);
    EXPECT_FLOAT_EQ(plugin.getParameterValue(RecordingInstrument::kGain), -3.0f);
    EXPECT_EQ(plugin.getParameterInt(RecordingInstrument::kMode), 1);
    mpc::ParameterInfo extra;
    // The new parameter goes to the end, so its index equals the count before the call.
    EXPECT_EQ(plugin.addParameter(extra), RecordingInstrument::kCount);
}

TEST(PluginParameters, ValueCellsNeverMove) {
    RecordingInstrument plugin;
    const std::atomic<float>* first = plugin.values[0].get();
    // Enough additions to make the list of cells reallocate. The cells themselves are held by
    // pointer and stay put, so an address taken earlier remains valid.
    for (int i = 0; i < 100; ++i) plugin.addParameter(mpc::ParameterInfo{});
    EXPECT_EQ(plugin.values[0].get(), first);
}

// 250 is clamped to the upper bound of 100. The change callback must receive that 100, not the 250
// asked for, or a listener would disagree with the stored value.
TEST(PluginParameters, SetPlainClampsAndReportsTheStoredValue) {
    RecordingInstrument plugin;
    plugin.setParameterPlain(RecordingInstrument::kVoices, 250.0f);
    EXPECT_EQ(plugin.getNormalizedValue(RecordingInstrument::kVoices), 1.0f);
    EXPECT_EQ(plugin.lastChangedIndex, RecordingInstrument::kVoices);
    EXPECT_EQ(plugin.lastChangedValue, 100.0f);
    plugin.setParameterPlain(RecordingInstrument::kVoices, 24.6f);
    // The integer read rounds, so 24.6 becomes 25 rather than being cut to 24.
    EXPECT_EQ(plugin.getParameterInt(RecordingInstrument::kVoices), 25);
}

TEST(PluginParameters, NonFiniteValuesAreIgnoredEverywhere) {
    RecordingInstrument plugin;
    const float before = plugin.getNormalizedValue(RecordingInstrument::kGain);
    const int changes = plugin.changeCalls;
    // One bad value would stay in the cell and spread to whatever reads it, so each way to set a
    // value has to refuse it by itself.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity()}) {
        plugin.setParameterPlain(RecordingInstrument::kGain, bad);
        plugin.setParameterNormalized(RecordingInstrument::kGain, bad);
        plugin.setParameterPlainNotify(RecordingInstrument::kGain, bad);
    }
    // The last barrier is the conversion to float: 1e300 is a finite double, but it is too large
    // for a float. The others parse as numbers that are not finite.
    for (const char* text : {"nan", "inf", "-infinity", "1e300", "NAN(1)"})
        EXPECT_FALSE(plugin.setParameterFromText(RecordingInstrument::kGain, text)) << text;
    EXPECT_EQ(plugin.getNormalizedValue(RecordingInstrument::kGain), before);
    EXPECT_EQ(plugin.changeCalls, changes);
}

TEST(PluginParameters, OutOfRangeIndicesReadZeroAndChangeNothing) {
    RecordingInstrument plugin;
    // Checks both sides of the range: -1, and the count itself, which is one past the last index.
    EXPECT_EQ(plugin.getParameterValue(-1), 0.0f);
    EXPECT_EQ(plugin.getParameterValue(RecordingInstrument::kCount), 0.0f);
    EXPECT_EQ(plugin.getParameterText(RecordingInstrument::kCount), "");
    plugin.setParameterPlain(RecordingInstrument::kCount, 1.0f);
    plugin.setParameterNormalized(-1, 1.0f);
    EXPECT_FALSE(plugin.setParameterFromText(RecordingInstrument::kCount, "1"));
    EXPECT_EQ(plugin.changeCalls, 0);
}

struct EntryCase {
    int index;
    const char* text;
    bool accepted;
    float plain;  // expected afterwards
};

class TextEntry : public testing::TestWithParam<EntryCase> {};

TEST_P(TextEntry, SetsTheValueTheTextNames) {
    const EntryCase& c = GetParam();
    RecordingInstrument plugin;
    // Starts the switch at off, so an accepted "On" has to change it and a refused "ON" must leave
    // it at 0.
    plugin.setParameterPlain(RecordingInstrument::kSwitch, 0.0f);
    EXPECT_EQ(plugin.setParameterFromText(c.index, c.text), c.accepted) << c.text;
    EXPECT_FLOAT_EQ(plugin.getParameterValue(c.index), c.plain) << c.text;
}

// Refused texts leave the value that was there: -3 for gain and 1 for the mode. Numbers are
// clamped or rounded to fit, so 100 becomes 24 and 33.4 becomes 33. A choice has to match one of
// its names, including the case of its letters, so "C" selects index 2 while "c" and the number
// "3" are refused.
INSTANTIATE_TEST_SUITE_P(Texts, TextEntry,
                         testing::Values(EntryCase{RecordingInstrument::kSwitch, "On", true, 1.0f},
                                         EntryCase{RecordingInstrument::kSwitch, "on", true, 1.0f},
                                         EntryCase{RecordingInstrument::kSwitch, "ON", false, 0.0f},
                                         EntryCase{RecordingInstrument::kSwitch, "1", true, 1.0f},
                                         EntryCase{RecordingInstrument::kSwitch, "0.7", true, 1.0f},
                                         EntryCase{RecordingInstrument::kGain, " 12.5dB", true, 12.5f},
                                         EntryCase{RecordingInstrument::kGain, "100", true, 24.0f},
                                         EntryCase{RecordingInstrument::kGain, "loud", false, -3.0f},
                                         EntryCase{RecordingInstrument::kVoices, "33.4", true, 33.0f},
                                         EntryCase{RecordingInstrument::kMode, "C", true, 2.0f},
                                         EntryCase{RecordingInstrument::kMode, "c", false, 1.0f},
                                         EntryCase{RecordingInstrument::kMode, "3", false, 1.0f}));

TEST(PluginParameters, FormatParameterOverridesTheDisplayText) {
    struct Custom : RecordingInstrument {
        bool formatParameter(int index, std::string& out, float plainValue) override {
            // Returning false hands the text back to the standard formatting, which is why the
            // mode below still shows "B", the name at its default index 1.
            if (index != kGain) return false;
            out = "custom " + mpc::formatFixed(plainValue, 0);
            return true;
        }
    } plugin;
    EXPECT_EQ(plugin.getParameterText(RecordingInstrument::kGain), "custom -3");
    EXPECT_EQ(plugin.getParameterText(RecordingInstrument::kMode), "B");
}

}  // namespace
}  // namespace spoolcraft::test
