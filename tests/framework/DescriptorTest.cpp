// The JSON descriptor and the bulk value exchange, read by a real JSON parser.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>

#include "tests/framework/RecordingInstrument.h"
#include "tests/support/PluginHost.h"

namespace spoolcraft::test {
namespace {

constexpr int kParams = 57;

constexpr const char* kFirstParameter =
    R"({"index":0,"id":"level","name":"Level","unit":"dB","kind":"float","min":-40,"max":24,"default":-3,)"
    R"("skew":1,"log":false,"decimals":1,"choices":[]})";
// The values are printed with nine significant digits, so the float nearest to -0.8 shows as
// -0.800000012.
constexpr const char* kFirstProgram =
    R"({"name":"Choir Classic","values":[-0.800000012,0,16,35,1,25,1,0,0,30,0,16000,8,120,40,0,0,2,5.5,40,0,0,)"
    R"(-18,3,10,200,3,0,0,0,0,0,0,380,0,35,9000,1200,0,25,1,12,1.79999995,120,60,80,18,0,50,0,0,0,3,1,1,0,0]})";
// Ends with the opening bracket of the parameter list, so the text of the first parameter must
// follow at exactly this length.
constexpr const char* kBeginning =
    R"({"sdkTools":1,"name":"Spoolcraft","vendor":"RUNE987","uniqueId":1366963319,"version":1000,)"
    R"("isInstrument":true,"mpe":false,"numInputs":0,"numOutputs":2,"params":[)";

class Descriptor : public testing::Test {
protected:
    void SetUp() override {
        // These assertions end a test before its body runs, so the bodies can search and cut the
        // text without checking for an empty one.
        ASSERT_TRUE(host.ok()) << host.error();
        text = host.descriptor();
        ASSERT_FALSE(text.empty());
    }
    PluginHost host{PluginHost::modulePath()};
    std::string text;
};

TEST_F(Descriptor, BeginsEndsAndHoldsTheDocumentedObjects) {
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(text.rfind(kBeginning, 0), 0u) << text.substr(0, 300);
    EXPECT_EQ(text.substr(std::string(kBeginning).size(), std::string(kFirstParameter).size()), kFirstParameter);
    const size_t programs = text.find(R"("programs":[)");
    ASSERT_NE(programs, std::string::npos);
    // 12 is the length of the searched key with its quotes, colon and bracket, so the comparison
    // starts at the first program's brace.
    EXPECT_EQ(text.substr(programs + 12, std::string(kFirstProgram).size()), kFirstProgram);
    // From left to right these close the last program's values, that program, the program list and
    // the whole object.
    EXPECT_EQ(text.substr(text.size() - 4), "]}]}");
}

TEST_F(Descriptor, HasNoWhiteSpaceOutsideStrings) {
    const nlohmann::json json = nlohmann::json::parse(text);
    std::string outside;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        // A quote after a backslash belongs to the string's content and must not switch the state.
        // Names such as "Choir Classic" contain spaces, so a search of the whole text would fail.
        if (text[i] == '"' && (i == 0 || text[i - 1] != '\\')) inString = !inString;
        if (!inString) outside += text[i];
    }
    EXPECT_EQ(outside.find_first_of(" \n\t\r"), std::string::npos);
}

TEST_F(Descriptor, ParsesWithEveryParameterAndProgram) {
    const nlohmann::json json = nlohmann::json::parse(text);
    EXPECT_EQ(json["sdkTools"], 1);
    EXPECT_EQ(json["isInstrument"], true);
    EXPECT_EQ(json["mpe"], false);
    // The sizes are asserted first because the loop and the fixed indexes below depend on them.
    ASSERT_EQ(json["params"].size(), static_cast<size_t>(kParams));
    ASSERT_EQ(json["programs"].size(), 36u);
    for (int i = 0; i < kParams; ++i) {
        const auto& p = json["params"][static_cast<size_t>(i)];
        EXPECT_EQ(p["index"], i);
        EXPECT_EQ(p["skew"], 1);
        EXPECT_EQ(p["name"], host.parameterName(i));
        EXPECT_EQ(p["unit"], host.parameterLabel(i));
        EXPECT_FALSE(p.contains("automatable"));
    }
    EXPECT_EQ(json["params"][1]["choices"], (nlohmann::json{"Choir", "Cello", "Flute", "Violins"}));
    // The text holds 0.300000012, so it has to be narrowed to float to equal 0.3f; compared as a
    // double with 0.3 it would differ.
    EXPECT_EQ(json["params"][42]["min"].get<float>(), 0.3f);
    EXPECT_NE(text.find(R"("id":"rvtime","name":"Reverb Time","unit":"s","kind":"float","min":0.300000012,)"),
              std::string::npos);
    for (const auto& program : json["programs"]) EXPECT_EQ(program["values"].size(), static_cast<size_t>(kParams));
    EXPECT_EQ(json["programs"][35]["name"], "Slow Tape Choir");
}

TEST_F(Descriptor, IsTheSameTwiceAndTheLengthIsTheText) {
    const char* address = nullptr;
    // The length comes back as the return value and the text's address through the pointer
    // argument.
    const intptr_t length = host.dispatch(vst::effVendorSpecific, vst::fourCharCode('M', 'P', 'c', 's'), 1, &address);
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(static_cast<size_t>(length), std::strlen(address));  // NUL-terminated, NUL not counted
    EXPECT_EQ(std::string(address), text);
    // A request number of 4 is answered with 0.
    EXPECT_EQ(host.dispatch(vst::effVendorSpecific, vst::fourCharCode('M', 'P', 'c', 's'), 4, &address), 0);
}

// Strings pass through the escaping rule; numbers through "%.9g".
struct Awkward : RecordingInstrument {
    Awkward() {
        // Covers each case of the escaping rule: a quote, a backslash, a tab, another control
        // character and a two-byte UTF-8 letter. The space after \x01 also ends that hex escape,
        // which would otherwise take in following hex digits.
        name = "Quote\" Back\\ Tab\t One\x01 \xC3\xA9";
        // 0x1F is the last control character before the space, the upper edge of what must be
        // escaped.
        params[kGain].unit.assign(1, static_cast<char>(0x1F));
        params[kGain].skew = 0.5f;
        params[kGain].log = true;
        // Only the list is emptied and the range is kept, so the choice is published with a
        // maximum of 3 and no choices.
        params[kMode].choices.clear();
        addProgram("Odd", std::vector<float>{1.8f, -0.9f, 0.5f});
    }
    static vst::AEffect* entry(vst::HostCallback callback) {
        return mpc::createEffect(callback, []() -> mpc::Plugin* { return new Awkward(); });
    }
};

TEST(DescriptorText, EscapesStringsAndPrintsNumbers) {
    PluginHost host(&Awkward::entry);
    ASSERT_TRUE(host.ok());
    const std::string text = host.descriptor();
    EXPECT_NE(text.find(R"("name":"Quote\" Back\\ Tab\u0009 One\u0001 )"
                        "\xC3\xA9"
                        R"(")"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(R"("unit":"\u001f")"), std::string::npos);
    EXPECT_NE(text.find(R"("uniqueId":1415934836)"), std::string::npos);
    EXPECT_NE(text.find(R"("skew":0.5,"log":true)"), std::string::npos);
    EXPECT_NE(
        text.find(R"("kind":"choice","min":0,"max":3,"default":1,"skew":1,"log":false,"decimals":2,"choices":[]})"),
        std::string::npos);
    // 1.8 and -0.9 have no exact float and show their nine digits; 0.5 is exact and stays short.
    EXPECT_NE(text.find(R"({"name":"Odd","values":[1.79999995,-0.899999976,0.5]})"), std::string::npos);
    EXPECT_NE(text.find(R"("kind":"int")"), std::string::npos);
    EXPECT_NE(text.find(R"("kind":"bool")"), std::string::npos);
    const nlohmann::json json = nlohmann::json::parse(text);
    EXPECT_EQ(json["name"], "Quote\" Back\\ Tab\t One\x01 \xC3\xA9");
    // Nine digits are enough to get the same float back, so no tolerance is needed.
    EXPECT_EQ(json["programs"][0]["values"][0].get<float>(), 1.8f);
}

TEST(DescriptorText, AnUnknownKindIsPublishedAsFloat) {
    struct Unknown : RecordingInstrument {
        // The cast puts a number into the kind that the published names do not cover. The result
        // must still be a kind that a reader of the descriptor knows.
        Unknown() { params[kGain].kind = static_cast<mpc::ParameterKind>(9); }
        static vst::AEffect* entry(vst::HostCallback callback) {
            return mpc::createEffect(callback, []() -> mpc::Plugin* { return new Unknown(); });
        }
    };
    PluginHost host(&Unknown::entry);
    ASSERT_TRUE(host.ok());
    EXPECT_EQ(nlohmann::json::parse(host.descriptor())["params"][0]["kind"], "float");
}

// --- Bulk values ---

TEST_F(Descriptor, BulkGetGivesThePlainValuesTheTextsShow) {
    const std::vector<float> values = host.getPlainValues();
    ASSERT_EQ(values.size(), static_cast<size_t>(kParams));
    // These are values in the parameter's own unit, -3 dB here, and not the 0 to 1 values that
    // getParameter returns.
    EXPECT_EQ(values[0], -3.0f);
    EXPECT_EQ(values[2], 16.0f);
    EXPECT_FLOAT_EQ(values[11], 16000.0f);
    EXPECT_EQ(values[52], 3.0f);
    const nlohmann::json json = nlohmann::json::parse(text);
    for (int i = 0; i < kParams; ++i) {
        const auto& p = json["params"][static_cast<size_t>(i)];
        // Only floats are shown as a bare number with a fixed count of decimals: the level of -3
        // with one decimal reads "-3.0".
        if (p["kind"] == "float") {
            char shown[64];
            std::snprintf(shown, sizeof shown, "%.*f", p["decimals"].get<int>(),
                          static_cast<double>(values[static_cast<size_t>(i)]));
            EXPECT_EQ(host.parameterDisplay(i), shown) << i;
        }
    }
}

TEST_F(Descriptor, BulkSetNeedsTheExactCount) {
    std::vector<float> values = host.getPlainValues();
    values[9] = 80.0f;
    // One value too few. The whole set must be refused, so parameter 9 stays at 0.3 although its
    // new value is in the shorter list.
    std::vector<float> short56(values.begin(), values.end() - 1);
    EXPECT_EQ(host.setPlainValues(short56), 0);
    EXPECT_EQ(host.getParameter(9), 0.3f);
    EXPECT_EQ(host.setPlainValues(values), kParams);
    EXPECT_EQ(host.getParameter(9), 0.8f);
    // A bulk set does not report its changes to the host as automation, and the selected program
    // stays the same.
    EXPECT_EQ(host.countCalls(vst::audioMasterAutomate), 0u);
    EXPECT_EQ(host.dispatch(vst::effGetProgram), 0);
    EXPECT_EQ(host.dispatch(vst::effVendorSpecific, vst::fourCharCode('M', 'P', 'c', 's'), 2, nullptr), 0);
    EXPECT_EQ(host.dispatch(vst::effVendorSpecific, vst::fourCharCode('M', 'P', 'c', 's'), 3, nullptr), 0);
}

TEST_F(Descriptor, BulkSetSkipsValuesThatAreNotFinite) {
    std::vector<float> values = host.getPlainValues();
    values[0] = NAN;
    values[9] = 70.0f;
    values[10] = -INFINITY;
    values[13] = 5000.0f;
    // The return value is the full count even though two entries are skipped, so it does not tell
    // how many parameters changed.
    EXPECT_EQ(host.setPlainValues(values), kParams);
    // Unchanged from the default: -3 in the range -40 to 24 is 37 / 64, which is exactly 0.578125.
    EXPECT_EQ(host.getParameter(0), 0.578125f);
    EXPECT_EQ(host.getParameter(9), 0.7f);
    EXPECT_EQ(host.getParameter(10), 0.0f);
    // 5000 is finite but above the range, so it is limited to the maximum and not skipped.
    EXPECT_EQ(host.getParameter(13), 1.0f);
}

TEST(DescriptorBulk, BulkSetResetsOnceBeforeTheNextBlock) {
    PluginHost host(&RecordingInstrument::entry);
    ASSERT_TRUE(host.ok());
    RecordingInstrument* plugin = RecordingInstrument::last;
    host.processStereo(16);
    const int resets = plugin->resetCalls;
    EXPECT_EQ(host.setPlainValues({0.0f, 20.0f, 1.0f, 2.0f}), RecordingInstrument::kCount);
    // A second set before any block runs. Both requests merge into one reset at the next block,
    // and the later values win, which leaves 30 voices.
    EXPECT_EQ(host.setPlainValues({0.0f, 30.0f, 1.0f, 2.0f}), RecordingInstrument::kCount);
    host.processStereo(16);
    host.processStereo(16);
    EXPECT_EQ(plugin->resetCalls, resets + 1);
    EXPECT_EQ(plugin->getParameterInt(RecordingInstrument::kVoices), 30);
}

}  // namespace
}  // namespace spoolcraft::test
