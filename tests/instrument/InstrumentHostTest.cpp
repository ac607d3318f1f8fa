// The shipped plug-in as a host sees it: loaded with dlopen, driven through VSTPluginMain.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>

#include "tests/instrument/ExpectedInstrument.h"
#include "tests/support/PluginHost.h"

namespace spoolcraft::test {
namespace {

// Written out as a number and not taken from the plug-in's headers, so a parameter added or
// removed there fails these tests until this count and the expected table follow.
constexpr int kParams = 57;

// Each test gets a fixture with its own PluginHost, so a parameter set in one test is not carried
// over in the host object of the next. The assertion in SetUp keeps a test body from running on a
// module that failed to load, where host.effect() could not be relied on.
class Instrument : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(host.ok()) << host.error(); }
    PluginHost host{PluginHost::modulePath()};
};

TEST_F(Instrument, EffectRecordDescribesTheInstrument) {
    const vst::AEffect* e = host.effect();
    EXPECT_EQ(e->magic, vst::kEffectMagic);
    EXPECT_EQ(e->numParams, kParams);
    EXPECT_EQ(e->numPrograms, 36);
    EXPECT_EQ(e->numInputs, 0);
    EXPECT_EQ(e->numOutputs, 2);
    // 304 is 256 + 32 + 16, so exactly three flag bits are set, and one more or one fewer fails.
    EXPECT_EQ(e->flags, 304);
    EXPECT_EQ(static_cast<uint32_t>(e->uniqueID), 0x517A3477u);
    EXPECT_EQ(e->version, 1000);
    EXPECT_EQ(e->initialDelay, 0);
    EXPECT_EQ(e->ioRatio, 1.0f);
    EXPECT_EQ(e->realQualities, 0);
    EXPECT_EQ(e->offQualities, 0);
    // Of the three processing entries only the single-precision replacing one is filled in. This
    // agrees with the answer 0 that AnswersItsIdentity expects when a host asks for 64-bit
    // processing.
    EXPECT_EQ(e->process, nullptr);
    EXPECT_EQ(e->processDoubleReplacing, nullptr);
    EXPECT_NE(e->processReplacing, nullptr);
    EXPECT_NE(e->object, nullptr);
    EXPECT_EQ(host.versionQueries(), 1);
}

// The host passes no callback at all here, so neither loading nor rendering may depend on an
// answer from the host. No note is sent, so the first sample has to be zero.
TEST(InstrumentEntry, NullHostCallbackStillGivesACompleteRecord) {
    PluginHost host(PluginHost::modulePath(), HostOptions{.nullCallback = true});
    ASSERT_TRUE(host.ok()) << host.error();
    EXPECT_EQ(host.effect()->numParams, kParams);
    EXPECT_EQ(host.effectName(), "Spoolcraft");
    host.processStereo(64);  // no transport, no host: still renders
    EXPECT_EQ(host.left()[0], 0.0f);
}

TEST(InstrumentEntry, RefusedVersionQueryGivesNull) {
    PluginHost host(PluginHost::modulePath(), HostOptions{.refuseVersion = true});
    EXPECT_FALSE(host.ok());
    EXPECT_EQ(host.versionQueries(), 1);
    EXPECT_EQ(host.calls().size(), 1u);  // the plug-in asked once and gave up
}

TEST_F(Instrument, AnswersItsIdentity) {
    EXPECT_EQ(host.effectName(), "Spoolcraft");
    EXPECT_EQ(host.vendorString(), "RUNE987");
    EXPECT_EQ(host.productString(), "Spoolcraft");
    EXPECT_EQ(host.dispatch(vst::effGetVstVersion), 2400);
    EXPECT_EQ(host.dispatch(vst::effGetVendorVersion), 1000);
    EXPECT_EQ(host.dispatch(vst::effGetPlugCategory), 2);
    EXPECT_EQ(host.dispatch(vst::effGetTailSize), 0);
    EXPECT_EQ(host.dispatch(vst::effGetNumMidiInputChannels), 16);
    EXPECT_EQ(host.dispatch(vst::effGetNumMidiOutputChannels), 0);
    EXPECT_EQ(host.dispatch(vst::effSetProcessPrecision, 0, vst::kVstProcessPrecision32), 1);
    EXPECT_EQ(host.dispatch(vst::effSetProcessPrecision, 0, vst::kVstProcessPrecision64), 0);
    EXPECT_EQ(host.dispatch(vst::effGetProgram), 0);
    EXPECT_EQ(host.programName(), "Choir Classic");
}

// With a null pointer the answers still differ. The effect, vendor and product names and a program
// name by valid index report 1 although nothing can be written, while the current program's name
// and the parameter texts report 0. A change that treats all of them alike breaks one group or the
// other.
TEST_F(Instrument, NullPointersAreNeverWritten) {
    EXPECT_EQ(host.dispatch(vst::effGetEffectName, 0, 0, nullptr), 1);
    EXPECT_EQ(host.dispatch(vst::effGetVendorString, 0, 0, nullptr), 1);
    EXPECT_EQ(host.dispatch(vst::effGetProductString, 0, 0, nullptr), 1);
    EXPECT_EQ(host.dispatch(vst::effGetProgramName, 0, 0, nullptr), 0);
    EXPECT_EQ(host.dispatch(vst::effGetProgramNameIndexed, 3, 0, nullptr), 1);
    EXPECT_EQ(host.dispatch(vst::effGetParamName, 0, 0, nullptr), 0);
    EXPECT_EQ(host.dispatch(vst::effGetParamLabel, 0, 0, nullptr), 0);
    EXPECT_EQ(host.dispatch(vst::effGetParamDisplay, 0, 0, nullptr), 0);
    EXPECT_EQ(host.dispatch(vst::effString2Parameter, 0, 0, nullptr), 0);
    EXPECT_EQ(host.dispatch(vst::effGetParameterProperties, 0, 0, nullptr), 0);
    EXPECT_EQ(host.dispatch(vst::effGetOutputProperties, 0, 0, nullptr), 0);
    EXPECT_EQ(host.dispatch(vst::effCanDo, 0, 0, nullptr), 0);
    EXPECT_EQ(host.dispatch(vst::effGetChunk, 0, 0, nullptr), 0);
    // The call announces 100 bytes but passes no data, so the size alone must not lead to a read.
    EXPECT_EQ(host.dispatch(vst::effSetChunk, 0, 100, nullptr), 0);
    EXPECT_EQ(host.dispatch(vst::effProcessEvents, 0, 0, nullptr), 1);
    EXPECT_EQ(host.dispatch(vst::effVendorSpecific, vst::fourCharCode('M', 'P', 'c', 's'), 1, nullptr), 0);
}

TEST_F(Instrument, UnhandledAndOutOfRangeOpcodesAnswerZero) {
    for (int32_t opcode : {0, -1, 4, 9, 13, 14, 19, 42, 44, 53, 67, 68, 71, 72, 80, 1000}) {
        // A real, zeroed buffer is passed, so an opcode that did write a short text would show up
        // as a wrong answer and not as a crash on a null pointer.
        char buffer[256] = {};
        EXPECT_EQ(host.dispatch(opcode, 0, 0, buffer), 0) << opcode;
    }
    EXPECT_EQ(host.dispatch(vst::effVendorSpecific, 1234, 1, nullptr), 0);
}

// By the VST 2 convention 1 means yes, -1 means no and 0 means that the plug-in does not know the
// question.
struct CanDoCase {
    const char* text;
    intptr_t answer;
};

class CanDo : public Instrument, public testing::WithParamInterface<CanDoCase> {};

TEST_P(CanDo, AnswersTheCapabilityTable) {
    EXPECT_EQ(host.canDo(GetParam().text), GetParam().answer) << GetParam().text;
}

// Matching is exact. "bypass" is a known capability and answers -1, but "Bypass" with a capital is
// unknown and answers 0, as is "receiveVstEvents " with a space at its end.
INSTANTIATE_TEST_SUITE_P(Table, CanDo,
                         testing::Values(CanDoCase{"receiveVstEvents", 1}, CanDoCase{"receiveVstMidiEvent", 1},
                                         CanDoCase{"receiveVstTimeInfo", 1}, CanDoCase{"sendVstEvents", -1},
                                         CanDoCase{"sendVstMidiEvent", -1}, CanDoCase{"bypass", -1},
                                         CanDoCase{"offline", -1}, CanDoCase{"Bypass", 0}, CanDoCase{"MPE", 0},
                                         CanDoCase{"mpcMPESettings", 0}, CanDoCase{"receiveVstEvents ", 0},
                                         CanDoCase{"", 0}, CanDoCase{"plugAsChannelInsert", 0}));

TEST_F(Instrument, DescribesItsOutputPinsAndHasNoInputs) {
    struct PinCase {
        int32_t index;
        const char* label;
        const char* shortLabel;
        int32_t flags;
    };
    for (const PinCase& c : {PinCase{0, "Out 1", "Out1", 3}, PinCase{1, "Out 2", "Out2", 1}}) {
        vst::VstPinProperties pin;
        // Filled with a nonzero pattern so that a field the plug-in leaves unwritten cannot pass
        // for zero. The check of future[47] below relies on this to show that the reserved bytes
        // are cleared as well.
        std::memset(&pin, 0x55, sizeof pin);
        ASSERT_EQ(host.dispatch(vst::effGetOutputProperties, c.index, 0, &pin), 1);
        EXPECT_STREQ(pin.label, c.label);
        EXPECT_STREQ(pin.shortLabel, c.shortLabel);
        EXPECT_EQ(pin.flags, c.flags);
        EXPECT_EQ(pin.arrangementType, 0);
        EXPECT_EQ(pin.future[47], 0);
    }
    vst::VstPinProperties pin{};
    EXPECT_EQ(host.dispatch(vst::effGetOutputProperties, 2, 0, &pin), 0);
    EXPECT_EQ(host.dispatch(vst::effGetOutputProperties, -1, 0, &pin), 0);
    EXPECT_EQ(host.dispatch(vst::effGetInputProperties, 0, 0, &pin), 0);
}

TEST_F(Instrument, ProgramNamesByIndex) {
    EXPECT_EQ(host.programNameIndexed(0), "Choir Classic");
    EXPECT_EQ(host.programNameIndexed(35), "Slow Tape Choir");
    // Index 36 is one past the last program. The pointer is null as it was for index 3 in
    // NullPointersAreNeverWritten, which answered 1, so the index alone decides the answer.
    EXPECT_EQ(host.dispatch(vst::effGetProgramNameIndexed, 36, 0, nullptr), 0);
    EXPECT_EQ(host.dispatch(vst::effGetProgramNameIndexed, -1, 0, nullptr), 0);
    char buffer[64] = "untouched";
    EXPECT_EQ(host.dispatch(vst::effGetProgramNameIndexed, 36, 0, buffer), 0);
    EXPECT_STREQ(buffer, "untouched");
}

TEST_F(Instrument, RendersSilenceInEveryOutputLayout) {
    // Rate and block size are set before resume, because a newly announced block size takes effect
    // at the next resume.
    host.setSampleRate(48000.0f);
    host.setBlockSize(256);
    host.resume();
    host.reserveFrames(256);
    for (int layout = 0; layout < 3; ++layout) {
        // The buffers start at 0.5, so a block that is left unwritten, or is added to instead of
        // replaced, fails the comparison with zero. Two notes are sent for each layout, but this
        // test writes no tapes for them to play.
        host.fillOutputs(0.5f);
        host.sendMidi({noteOn(0, 60, 100), noteOn(100, 64, 100)});
        if (layout == 0) host.processStereo(256);
        if (layout == 1) host.processMono(256);
        if (layout == 2) host.processSameBuffer(256);
        for (float sample : host.left()) ASSERT_EQ(sample, 0.0f) << layout;
        for (float sample : host.right()) ASSERT_EQ(sample, 0.0f) << layout;
    }
}

// --- The parameter table ---

std::vector<std::string> splitChoices(const char* text) {
    // The position in the returned list is the plain value of the choice: "Loop|One Shot" gives
    // "Loop" at 0 and "One Shot" at 1. An empty text gives an empty list, which must not be
    // indexed.
    std::vector<std::string> choices;
    std::stringstream stream(text);
    std::string choice;
    while (std::getline(stream, choice, '|')) choices.push_back(choice);
    return choices;
}

TEST_F(Instrument, EveryParameterMatchesTheTable) {
    // An assertion rather than an expectation, because the loop below would read past the end of a
    // shorter table.
    ASSERT_EQ(std::size(kExpectedParameters), static_cast<size_t>(kParams));
    for (int i = 0; i < kParams; ++i) {
        const ExpectedParameter& p = kExpectedParameters[i];
        SCOPED_TRACE(p.id);
        EXPECT_EQ(host.parameterName(i), p.name);
        EXPECT_EQ(host.parameterLabel(i), p.unit);
        EXPECT_EQ(host.dispatch(vst::effCanBeAutomated, i), 1);

        vst::VstParameterProperties properties;
        std::memset(&properties, 0x55, sizeof properties);
        ASSERT_EQ(host.dispatch(vst::effGetParameterProperties, i, 0, &properties), 1);
        EXPECT_STREQ(properties.label, p.name);
        // The short label holds the first seven characters of the name, so "Tape Speed" becomes
        // "Tape Sp".
        EXPECT_EQ(std::string(properties.shortLabel), std::string(p.name).substr(0, 7));
        EXPECT_EQ(properties.stepFloat, 0.0f);
        EXPECT_EQ(properties.displayIndex, 0);
        EXPECT_EQ(properties.future[15], 0);
        const std::string kind = p.kind;
        if (kind == "int" || kind == "choice") {
            // Stepped kinds set two bits, 8 + 2, and fill in the integer range and steps. A bool
            // sets only bit 1, the remaining kinds set none, and for both the integer bounds must
            // be written as zero over the 0x55 pattern.
            EXPECT_EQ(properties.flags, 10);
            EXPECT_EQ(properties.minInteger, static_cast<int32_t>(p.min));
            EXPECT_EQ(properties.maxInteger, static_cast<int32_t>(p.max));
            EXPECT_EQ(properties.stepInteger, 1);
            EXPECT_EQ(properties.largeStepInteger, 1);
        } else {
            EXPECT_EQ(properties.flags, kind == "bool" ? 1 : 0);
            EXPECT_EQ(properties.minInteger, 0);
            EXPECT_EQ(properties.maxInteger, 0);
        }

        // The fresh value is the default; its text follows the kind's display rule.
        std::string expectedText;
        if (kind == "bool") {
            expectedText = p.defaultValue >= 0.5 ? "On" : "Off";
        } else if (kind == "choice") {
            expectedText = splitChoices(p.choices)[static_cast<size_t>(p.defaultValue)];
        } else {
            char buffer[64];
            // The table gives the number of decimals for each parameter: a value of -8 with one
            // decimal reads "-8.0".
            std::snprintf(buffer, sizeof buffer, "%.*f", p.decimals, p.defaultValue);
            expectedText = buffer;
        }
        EXPECT_EQ(host.parameterDisplay(i), expectedText);

        // Both ends of the range, set by the host, read back as the bounds.
        host.setParameter(i, 0.0f);
        // Exact equality is meant: converting to the plain value and back must not move either
        // end. This comes last for each parameter, since it overwrites the default checked above
        // and leaves the value at 1.
        EXPECT_EQ(host.getParameter(i), 0.0f);
        host.setParameter(i, 1.0f);
        EXPECT_EQ(host.getParameter(i), 1.0f);
    }
}

TEST_F(Instrument, ParameterIndicesOutOfRange) {
    EXPECT_EQ(host.getParameter(kParams), 0.0f);
    EXPECT_EQ(host.getParameter(-1), 0.0f);
    host.setParameter(kParams, 0.5f);  // ignored, no crash
    // 56 is the last valid index, kParams - 1, so the limit is tested from both sides.
    EXPECT_EQ(host.parameterName(56), "Tape Speed");
    char buffer[64] = "untouched";
    for (int32_t opcode : {vst::effGetParamName, vst::effGetParamLabel, vst::effGetParamDisplay,
                           vst::effString2Parameter, vst::effGetParameterProperties, vst::effCanBeAutomated}) {
        // The same buffer serves all six opcodes, including one that reads text, and the
        // comparison after the loop shows that no refused call wrote to it.
        EXPECT_EQ(host.dispatch(opcode, kParams, 0, buffer), 0) << opcode;
        EXPECT_EQ(host.dispatch(opcode, -1, 0, buffer), 0) << opcode;
    }
    EXPECT_STREQ(buffer, "untouched");
}

// Finds a parameter by its id in the expected table, whose order is the host's index order. An
// unknown id gives -1, which the mapping tests assert against before using it.
int indexOf(const char* id) {
    for (int i = 0; i < kParams; ++i)
        if (std::string(kExpectedParameters[i].id) == id) return i;
    return -1;
}

// The normalized value is what the host sends, nominally 0 to 1, and the text is what the plug-in
// then displays.
struct MappingCase {
    const char* id;
    float normalized;
    const char* text;
};

class Mapping : public Instrument, public testing::WithParamInterface<MappingCase> {};

TEST_P(Mapping, HostValueShowsAsText) {
    const int index = indexOf(GetParam().id);
    ASSERT_GE(index, 0);
    host.setParameter(index, GetParam().normalized);
    EXPECT_EQ(host.parameterDisplay(index), GetParam().text) << GetParam().id << " at " << GetParam().normalized;
}

// The plain value is low + normalized * (high - low). Level runs from -40 to 24, so 0.5 gives -40
// + 32 = -8.0. Poly runs from 1 to 40, so 0.5 gives 20.5, which rounds up to 21. A switch turns on
// at 0.5, so 0.49 is still off. The last two cases lie outside 0 to 1 and show the nearest end of
// the range.
INSTANTIATE_TEST_SUITE_P(Table, Mapping,
                         testing::Values(MappingCase{"cutoff", 0.5f, "2000"}, MappingCase{"tune", 0.5f, "0"},
                                         MappingCase{"level", 0.5f, "-8.0"}, MappingCase{"poly", 0.5f, "21"},
                                         MappingCase{"poly", 0.0f, "1"}, MappingCase{"poly", 1.0f, "40"},
                                         MappingCase{"bend", 0.5f, "6"}, MappingCase{"model", 0.5f, "Flute"},
                                         MappingCase{"loop", 1.0f, "One Shot"}, MappingCase{"loop", 0.0f, "Loop"},
                                         MappingCase{"modelb", 1.0f, "Violins"}, MappingCase{"transa", 1.0f, "+12"},
                                         MappingCase{"rvon", 0.49f, "Off"}, MappingCase{"keyon", 0.5f, "On"},
                                         MappingCase{"vibspd", 1.0f, "10.0"}, MappingCase{"rvtime", 0.0f, "0.3"},
                                         MappingCase{"level", 1.7f, "24.0"}, MappingCase{"level", -0.2f, "-40.0"}));

TEST_F(Instrument, HostValuesAreClampedAndNonFiniteOnesIgnored) {
    const int level = indexOf("level");
    host.setParameter(level, 1.7f);
    EXPECT_EQ(host.getParameter(level), 1.0f);
    host.setParameter(level, -0.2f);
    EXPECT_EQ(host.getParameter(level), 0.0f);
    // A value inside the range is set first, so that ignoring can be told from clamping: a clamped
    // infinity would read back as 1, not 0.25.
    host.setParameter(level, 0.25f);
    host.setParameter(level, std::nanf(""));
    host.setParameter(level, INFINITY);
    EXPECT_EQ(host.getParameter(level), 0.25f);
    // Text that parses to a non-finite number is refused with a false answer and leaves the value
    // as it was.
    EXPECT_FALSE(host.setParameterText(level, "nan"));
    EXPECT_FALSE(host.setParameterText(level, "-inf"));
    EXPECT_EQ(host.getParameter(level), 0.25f);
}

TEST_F(Instrument, TextEntry) {
    const int level = indexOf("level");
    // Number entry skips a leading space and accepts a unit after the digits.
    EXPECT_TRUE(host.setParameterText(level, " 12.5dB"));
    EXPECT_EQ(host.parameterDisplay(level), "12.5");
    const int modelb = indexOf("modelb");
    EXPECT_TRUE(host.setParameterText(modelb, "Cello"));
    EXPECT_EQ(host.parameterDisplay(modelb), "Cello");
    // Choices are matched by their exact text. Neither another spelling of the case nor the number
    // of the choice is accepted.
    EXPECT_FALSE(host.setParameterText(modelb, "cello"));
    EXPECT_FALSE(host.setParameterText(modelb, "2"));
    const int rvon = indexOf("rvon");
    EXPECT_TRUE(host.setParameterText(rvon, "On"));
    EXPECT_EQ(host.getParameter(rvon), 1.0f);
    // Switch texts are not simply case-insensitive: "On" and "off" are taken but "ON" is refused,
    // and a refused text leaves the switch on.
    EXPECT_FALSE(host.setParameterText(rvon, "ON"));
    EXPECT_EQ(host.getParameter(rvon), 1.0f);
    EXPECT_TRUE(host.setParameterText(rvon, "off"));
    EXPECT_EQ(host.getParameter(rvon), 0.0f);
}

}  // namespace
}  // namespace spoolcraft::test
