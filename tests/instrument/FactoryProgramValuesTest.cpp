// Every factory program's full value vector, built here from the programs' override table
// as documented and compared with what the plug-in publishes and applies.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <set>
#include <sstream>

#include "tests/instrument/ExpectedInstrument.h"
#include "tests/support/PluginHost.h"

namespace spoolcraft::test {
namespace {

// Lays each program's parsed override text over the parameter defaults and holds the resulting
// vector against the JSON descriptor, against the plain values read after a selection, and against
// a few display strings. A position in kExpectedParameters is the key throughout: overrides carry
// it, vectors are subscripted by it and the host is asked by it, so that table has to follow the
// plug-in's own parameter order. Some tests question only the table and never ask the host for a
// value.
constexpr int kParams = 57;
constexpr int kPrograms = 36;

// Returns -1 for an unknown id. Tests that subscript a vector with the result directly rely on the
// id being in the table.
int indexOf(const std::string& id) {
    for (int i = 0; i < kParams; ++i)
        if (id == kExpectedParameters[i].id) return i;
    return -1;
}

// The position in the returned list is the plain value of the choice: "A|B" gives A at 0 and B at
// 1. Empty text gives an empty list.
std::vector<std::string> choicesOf(const ExpectedParameter& p) {
    std::vector<std::string> choices;
    std::stringstream stream(p.choices);
    std::string choice;
    while (std::getline(stream, choice, '|')) choices.push_back(choice);
    return choices;
}

struct Override {
    int index;
    float value;
};

// Parses "id value, id "Choice", id on" into index/value pairs.
std::vector<Override> parseOverrides(const std::string& text) {
    std::vector<Override> overrides;
    std::stringstream stream(text);
    std::string item;
    // Commas split before quotes are looked at, so a choice name cannot contain one. Empty text
    // yields no pairs, which leaves a program at the defaults.
    while (std::getline(stream, item, ',')) {
        const size_t start = item.find_first_not_of(' ');
        // Searching from start keeps the blank after a comma from being taken as the separator: in
        // " rvtime 1.8" start is 1 and space is 7, giving "rvtime" and "1.8".
        const size_t space = item.find(' ', start);
        const std::string id = item.substr(start, space - start);
        // Takes everything after that one space, so a quoted choice may itself contain spaces.
        const std::string value = item.substr(space + 1);
        const int index = indexOf(id);
        EXPECT_GE(index, 0) << id;
        // A reported unknown id is dropped here, because expectedVector uses the index as a
        // subscript without checking it.
        if (index < 0) continue;
        float plain = 0.0f;
        if (value.front() == '"') {
            const std::vector<std::string> choices = choicesOf(kExpectedParameters[index]);
            // Size minus 2 strips both quotes: six characters including quotes leave the four
            // between them.
            const auto found = std::find(choices.begin(), choices.end(), value.substr(1, value.size() - 2));
            EXPECT_NE(found, choices.end()) << item;
            plain = static_cast<float>(found - choices.begin());
        } else if (value == "on" || value == "off") {
            plain = value == "on" ? 1.0f : 0.0f;
        } else {
            // from_chars ignores the locale, so "1.8" reads the same on every machine.
            const auto result = std::from_chars(value.data(), value.data() + value.size(), plain);
            EXPECT_EQ(result.ec, std::errc()) << item;
        }
        overrides.push_back({index, plain});
    }
    return overrides;
}

std::vector<float> defaults() {
    std::vector<float> values;
    for (const ExpectedParameter& p : kExpectedParameters) values.push_back(static_cast<float>(p.defaultValue));
    return values;
}

std::vector<float> expectedVector(const ExpectedProgram& program) {
    std::vector<float> values = defaults();
    // Applied in text order, so a later pair for the same id would win.
    for (const Override& o : parseOverrides(program.overrides)) values[static_cast<size_t>(o.index)] = o.value;
    return values;
}

class FactoryPrograms : public testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs on a host that did
    // not open.
    void SetUp() override { ASSERT_TRUE(host.ok()) << host.error(); }
    PluginHost host{PluginHost::modulePath()};
};

TEST_F(FactoryPrograms, NamesAndCounts) {
    // Fatal, because the loop below subscripts the table up to kPrograms.
    ASSERT_EQ(std::size(kExpectedPrograms), static_cast<size_t>(kPrograms));
    EXPECT_EQ(host.effect()->numPrograms, kPrograms);
    for (int i = 0; i < kPrograms; ++i) {
        EXPECT_EQ(host.programNameIndexed(i), kExpectedPrograms[i].name);
        EXPECT_EQ(parseOverrides(kExpectedPrograms[i].overrides).size(),
                  static_cast<size_t>(kExpectedPrograms[i].pairCount))
            << kExpectedPrograms[i].name;
    }
}

TEST_F(FactoryPrograms, PublishedVectorsMatchTheOverrideTable) {
    const nlohmann::json json = nlohmann::json::parse(host.descriptor());
    ASSERT_EQ(json["programs"].size(), static_cast<size_t>(kPrograms));
    for (int i = 0; i < kPrograms; ++i) {
        const auto& program = json["programs"][static_cast<size_t>(i)];
        EXPECT_EQ(program["name"], kExpectedPrograms[i].name);
        const std::vector<float> expected = expectedVector(kExpectedPrograms[i]);
        ASSERT_EQ(program["values"].size(), expected.size());
        // Compared without tolerance: the published numbers need enough digits to read back as the
        // same float.
        for (size_t v = 0; v < expected.size(); ++v)
            EXPECT_EQ(program["values"][v].get<float>(), expected[v])
                << kExpectedPrograms[i].name << " " << kExpectedParameters[v].id;
    }
}

TEST_F(FactoryPrograms, SelectingEachAppliesItsVector) {
    for (int i = 0; i < kPrograms; ++i) {
        // All programs are selected in turn on one host, so a parameter that a selection failed to
        // return to its default would still show the previous program's value.
        host.setProgram(i);
        const std::vector<float> expected = expectedVector(kExpectedPrograms[i]);
        const std::vector<float> actual = host.getPlainValues();
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t v = 0; v < expected.size(); ++v) {
            // The margin grows with the value but never falls below 1e-5: an expected 1.8 allows
            // 2.8e-5. Other kinds must match exactly.
            const float tolerance =
                std::string(kExpectedParameters[v].kind) == "float" ? 1e-5f * (std::fabs(expected[v]) + 1.0f) : 0.0f;
            EXPECT_NEAR(actual[v], expected[v], tolerance)
                << kExpectedPrograms[i].name << " " << kExpectedParameters[v].id;
        }
    }
}

TEST_F(FactoryPrograms, ChoirClassicTurnsTheReverbOnAndKeepsPoly) {
    host.setProgram(0);
    EXPECT_EQ(host.parameterDisplay(indexOf("rvon")), "On");
    EXPECT_EQ(host.parameterDisplay(indexOf("poly")), "16");
    EXPECT_EQ(host.parameterDisplay(indexOf("rvtime")), "1.8");
    EXPECT_EQ(host.parameterDisplay(indexOf("level")), "-0.8");
}

TEST_F(FactoryPrograms, OnlyTwoProgramsChangePoly) {
    for (int i = 0; i < kPrograms; ++i) {
        const float poly = expectedVector(kExpectedPrograms[i])[static_cast<size_t>(indexOf("poly"))];
        const std::string name = kExpectedPrograms[i].name;
        EXPECT_EQ(poly, name == "Flute Lead" ? 4.0f : name == "Drone Cello" ? 6.0f : 16.0f) << name;
    }
}

TEST_F(FactoryPrograms, OctaveTranspositions) {
    auto transb = [](const char* name) {
        for (const ExpectedProgram& p : kExpectedPrograms)
            if (std::string(p.name) == name) return expectedVector(p)[static_cast<size_t>(indexOf("transb"))];
        // No expected value below is negative, so a misspelt program name fails instead of
        // passing.
        return -1.0f;
    };
    EXPECT_EQ(transb("Deep Choir"), 0.0f);
    EXPECT_EQ(transb("Choir Octave Up"), 2.0f);
    EXPECT_EQ(transb("Flute Strings Octave"), 2.0f);
    host.setProgram(33);
    EXPECT_EQ(host.parameterDisplay(indexOf("transb")), "-12");
}

TEST_F(FactoryPrograms, PhoneCallChoirDiffersFromTheDefaultsOnlyWhereItSays) {
    const std::vector<float> base = defaults();
    const std::vector<float> phone = expectedVector(kExpectedPrograms[21]);
    std::set<std::string> differing;
    // Compares values, not mentions: an override equal to its default would not be listed.
    for (size_t v = 0; v < base.size(); ++v)
        if (phone[v] != base[v]) differing.insert(kExpectedParameters[v].id);
    EXPECT_EQ(differing, (std::set<std::string>{"flavmode", "age", "flavdep", "flavnz", "level"}));
}

TEST_F(FactoryPrograms, ThirteenParametersKeepTheirDefaultsEverywhere) {
    std::set<std::string> named;
    // Here a mention is enough, even if the value given equals the default.
    for (const ExpectedProgram& p : kExpectedPrograms)
        for (const Override& o : parseOverrides(p.overrides)) named.insert(kExpectedParameters[o.index].id);
    std::set<std::string> never;
    for (const ExpectedParameter& p : kExpectedParameters)
        if (!named.count(p.id)) never.insert(p.id);
    EXPECT_EQ(never, (std::set<std::string>{"keyon", "keyofflvl", "keyoff", "start", "bend", "compatk", "comprel",
                                            "eqhimid", "eqhigh", "dllp", "dlbellf", "dlbellg", "rvdiff"}));
}

// Uses a host of its own with no selection made: the program number reads 0 although program 0's
// values have not been applied.
TEST(FactoryProgramsFresh, ConstructionSelectsNoProgram) {
    PluginHost host(PluginHost::modulePath());
    ASSERT_TRUE(host.ok());
    EXPECT_EQ(host.dispatch(vst::effGetProgram), 0);
    EXPECT_EQ(host.parameterDisplay(indexOf("rvon")), "Off");  // program 0 would turn it on
}

}  // namespace
}  // namespace spoolcraft::test
