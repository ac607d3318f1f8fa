// The dispatcher and entry functions driven through the effect record, with instruments
// made in the test so that what the framework asks of them can be seen.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <stdexcept>
#include <string>

#include "framework/PluginEntry.h"
#include "tests/framework/RecordingInstrument.h"
#include "tests/support/PluginHost.h"

namespace spoolcraft::test {
namespace {

// Creates instruments through the framework's entry function, drives them through the effect
// record's function pointers, and checks the answers against counters and values the instrument
// keeps. The fixture builds a host first, then picks up the new instance from a static pointer
// that construction sets, so a test can act on the host side and look on the plug-in side. Later
// tests use their own hosts with instruments varied for one purpose: long texts, pin layouts, a
// fixed parameter, a throwing constructor. The host owns the instance; test pointers to it are
// borrowed and must not outlive it.
class Dispatcher : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes googletest skip the test body, so the tests can use plugin
        // without checking it again.
        ASSERT_TRUE(host.ok()) << host.error();
        plugin = RecordingInstrument::last;
        ASSERT_NE(plugin, nullptr);
    }
    // googletest builds a new fixture for each test, so every one starts with a fresh instance and
    // its counters do not carry over.
    PluginHost host{&RecordingInstrument::entry};
    RecordingInstrument* plugin = nullptr;
};

TEST_F(Dispatcher, WithoutProgramsThereIsOneNamedDefault) {
    EXPECT_EQ(host.effect()->numPrograms, 1);
    EXPECT_EQ(host.programName(), "Default");
    EXPECT_EQ(host.programNameIndexed(0), "Default");
    EXPECT_EQ(host.dispatch(vst::effGetProgramNameIndexed, 1, 0, nullptr), 0);
    // The default program is a name without values: selecting it reports no parameter change and
    // requests no reset.
    host.setProgram(0);  // nothing to select
    EXPECT_EQ(plugin->changeCalls, 0);
    EXPECT_FALSE(plugin->resetRequested.load());
}

// Preparing depends on whether the rate or block size changed since the last time, resetting does
// not. The second resume finds the instrument still prepared and just resets it, and suspend adds
// to neither count.
TEST_F(Dispatcher, ResumeTwicePreparesOnceAndResetsTwice) {
    host.resume();
    host.resume();
    EXPECT_EQ(plugin->prepareCalls, 1);
    EXPECT_EQ(plugin->resetCalls, 2);
    EXPECT_EQ(plugin->preparedRate, 44100.0);
    EXPECT_EQ(plugin->preparedBlockSize, 128);
    host.suspend();
    EXPECT_EQ(plugin->prepareCalls, 1);
    EXPECT_EQ(plugin->resetCalls, 2);
}

TEST_F(Dispatcher, RateAndSizeChangesPrepareAgainAtTheNextResume) {
    host.resume();
    // A new size makes the earlier preparation stale. The next resume must notice that, or the
    // count below would stay at 1.
    host.setBlockSize(256);
    host.resume();
    EXPECT_EQ(plugin->prepareCalls, 2);
    EXPECT_EQ(plugin->preparedBlockSize, 256);
    host.setSampleRate(96000.0f);
    host.resume();
    EXPECT_EQ(plugin->prepareCalls, 3);
    EXPECT_EQ(plugin->preparedRate, 96000.0);
}

TEST_F(Dispatcher, SampleRatesThatAreNotPositiveAndFiniteAreIgnored) {
    host.setSampleRate(48000.0f);
    host.resume();
    // NaN fails every ordered comparison, so a plain "rate <= 0" check would let it through; the
    // infinities and the two non-positive rates cover the other ways to be refused.
    for (float bad : {0.0f, -44100.0f, std::nanf(""), INFINITY, -INFINITY}) host.setSampleRate(bad);
    EXPECT_EQ(plugin->sampleRate, 48000.0);
    EXPECT_TRUE(plugin->prepared);  // nothing changed, so nothing to prepare again
    host.resume();
    // One call in total: the first resume prepared at 48000 and the refused rates did not make
    // that stale.
    EXPECT_EQ(plugin->prepareCalls, 1);
    EXPECT_EQ(plugin->preparedRate, 48000.0);
}

// Only rates a device may run at are taken: outside 1 kHz to 768 kHz the filters' limits
// cross below Nyquist, the modulation steps overflow and the lines outgrow memory.
TEST_F(Dispatcher, SampleRatesOutsideTheDeviceRangeAreIgnored) {
    struct RateCase {
        float requested;
        double stored;
    };
    // The order of the rows matters, because a refused request leaves the rate of the row before
    // it. Both ends of the range, 1000 and 768000, are accepted. The third line tells ignoring
    // from clamping: after 48000, a request for 2 keeps 48000 rather than becoming 1000, and 1e9
    // keeps it rather than becoming 768000.
    const RateCase cases[] = {
        {1000.0f, 1000.0},     {999.9f, 1000.0},      {0.5f, 1000.0},      {1e-30f, 1000.0},
        {768000.0f, 768000.0}, {768001.0f, 768000.0}, {1.05e9f, 768000.0}, {3.4e38f, 768000.0},
        {48000.0f, 48000.0},   {2.0f, 48000.0},       {-1e-30f, 48000.0},  {1e9f, 48000.0},
    };
    for (const RateCase& c : cases) {
        host.setSampleRate(c.requested);
        EXPECT_EQ(plugin->sampleRate, c.stored) << c.requested;
        // Resuming in each round checks that the rate handed to the instrument agrees with the
        // stored one, also after a refused request.
        host.resume();
        EXPECT_EQ(plugin->preparedRate, c.stored) << c.requested;
    }
}

TEST_F(Dispatcher, OnlyTheLow32BitsOfValueCount) {
    // The shift is done in 64 bits because shifting a 32-bit integer by 40 is undefined. With
    // 64-bit pointers the value sent is 2^40 + 300, whose low 32 bits are 300; with 32-bit
    // pointers the high part is 0 and a plain 300 is sent.
    const intptr_t highBits = sizeof(intptr_t) == 8 ? static_cast<intptr_t>(static_cast<uint64_t>(1) << 40) : 0;
    host.dispatch(vst::effSetBlockSize, 0, highBits + 300);
    EXPECT_EQ(plugin->maxBlockSize, 300);
}

// A record the entry functions must not trust: no object behind it, or not marked with the
// effect magic (a record of some other kind, or one already torn). Every entry refuses it.
struct UntrustedRecord {
    const char* name;
    // Damages the record in place. A plain function pointer is enough because the lambdas below
    // capture nothing.
    void (*spoil)(vst::AEffect& effect);
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// UntrustedRecord. It makes failures show the case's name instead of raw bytes.
void PrintTo(const UntrustedRecord& c, std::ostream* out) { *out << c.name; }

class DispatcherRecord : public testing::TestWithParam<UntrustedRecord> {};

// Each entry is called on the damaged record, then the record is restored and the instance is
// checked for any trace of those calls.
TEST_P(DispatcherRecord, EveryEntryRefusesIt) {
    PluginHost host(&RecordingInstrument::entry);
    ASSERT_TRUE(host.ok());
    vst::AEffect* effect = host.effect();
    // Copied before the damage. Without putting it back, the host's own close at the end would be
    // refused as well and the instance would stay allocated.
    const vst::AEffect intact = *effect;
    // Taken while the record is intact, since one case clears the object pointer.
    auto* plugin = static_cast<RecordingInstrument*>(effect->object);
    const float before = effect->getParameter(effect, 0);
    GetParam().spoil(*effect);

    char buffer[64] = "untouched";
    EXPECT_EQ(effect->dispatcher(effect, vst::effGetEffectName, 0, 0, buffer, 0.0f), 0);
    EXPECT_EQ(effect->dispatcher(effect, vst::effGetVstVersion, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(effect->dispatcher(effect, vst::effMainsChanged, 0, 1, nullptr, 0.0f), 0);
    EXPECT_EQ(effect->dispatcher(effect, vst::effClose, 0, 0, nullptr, 0.0f), 0);  // frees nothing
    EXPECT_EQ(effect->getParameter(effect, 0), 0.0f);
    // Picks a value that differs from the current one, so a write that got through would show in
    // the comparison at the end.
    effect->setParameter(effect, 0, before == 1.0f ? 0.0f : 1.0f);
    // Both channels share this array of ones. A refused call leaves it as it was, so rendered
    // sound and cleared silence would both be noticed.
    float left[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    float* outputs[2] = {left, left};
    effect->processReplacing(effect, nullptr, outputs, 8);
    EXPECT_STREQ(buffer, "untouched");
    EXPECT_EQ(left[0], 1.0f);

    *effect = intact;  // the host closes the intact record as usual
    // The instance can still be read here because the refused effClose did not destroy it.
    EXPECT_EQ(plugin->changeCalls, 0);
    EXPECT_EQ(plugin->prepareCalls, 0);
    EXPECT_EQ(plugin->renderCalls, 0);
    EXPECT_EQ(effect->getParameter(effect, 0), before);
}

// The name generator's result becomes part of the test name, so the names have to be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Records, DispatcherRecord,
                         testing::Values(UntrustedRecord{"NullObject", [](vst::AEffect& e) { e.object = nullptr; }},
                                         UntrustedRecord{"NoMagic", [](vst::AEffect& e) { e.magic = 0; }},
                                         UntrustedRecord{
                                             "ByteSwappedMagic",
                                             [](vst::AEffect& e) { e.magic = vst::fourCharCode('P', 't', 's', 'V'); }}),
                         [](const auto& info) { return std::string(info.param.name); });

// Long texts are cut at each opcode's limit: N characters and a NUL.
class LongNames : public RecordingInstrument {
public:
    // Each text is longer than the largest limit it is read with, so every read below has to cut.
    LongNames() {
        name = "An effect name that goes on for well over sixty-four characters in all";
        vendor = "A vendor string that runs on for more than sixty-four characters in all";
        params[0].name = "A parameter name of more than sixty-three characters, which is a lot";
        params[0].unit = "a unit label of more than thirty-one characters";
        addProgram("A program name longer than 24", std::vector<float>{});
    }
    static vst::AEffect* entry(vst::HostCallback callback) {
        return mpc::createEffect(callback, []() -> mpc::Plugin* { return new LongNames(); });
    }
};

TEST(DispatcherText, CopiesAtMostTheOpcodesLimit) {
    PluginHost host(&LongNames::entry);
    ASSERT_TRUE(host.ok());
    struct TextCase {
        int32_t opcode;
        int32_t index;
        size_t limit;
    };
    for (const TextCase& c : {TextCase{vst::effGetEffectName, 0, 32}, TextCase{vst::effGetVendorString, 0, 64},
                              TextCase{vst::effGetProductString, 0, 64}, TextCase{vst::effGetParamName, 0, 31},
                              TextCase{vst::effGetParamLabel, 0, 31}, TextCase{vst::effGetProgramName, 0, 24},
                              TextCase{vst::effGetProgramNameIndexed, 0, 24}}) {
        const std::string text = host.text(c.opcode, c.index);
        // Tests for equality, so a text cut too early fails just as one that runs over does.
        EXPECT_EQ(text.size(), c.limit) << c.opcode;
    }
    // Exactly 24 characters of the 29 in the registered name.
    EXPECT_EQ(host.programName(), "A program name longer th");
    vst::VstParameterProperties properties{};
    ASSERT_EQ(host.dispatch(vst::effGetParameterProperties, 0, 0, &properties), 1);
    // 63 characters and a NUL fill 64 bytes; the short label below keeps 7 characters before its
    // NUL.
    EXPECT_EQ(std::strlen(properties.label), 63u);
    EXPECT_STREQ(properties.shortLabel, "A param");
}

TEST(DispatcherText, ProgramNameOfAProgramOutsideTheListIsEmpty) {
    PluginHost host(&LongNames::entry);
    ASSERT_TRUE(host.ok());
    // Set directly, past any range check in program selection. The list holds one program, so 5 is
    // outside it and the answer is an empty text, not "Default".
    static_cast<mpc::Plugin*>(host.effect()->object)->currentProgram = 5;
    EXPECT_EQ(host.programName(), "");
}

TEST(DispatcherProperties, PinsOfAnEffectWithFourInputs) {
    struct FourIn : RecordingInstrument {
        FourIn() {
            numInputs = 3;
            numOutputs = 4;
            isInstrument = false;
        }
        static vst::AEffect* entry(vst::HostCallback callback) {
            return mpc::createEffect(callback, []() -> mpc::Plugin* { return new FourIn(); });
        }
    };
    PluginHost host(&FourIn::entry);
    ASSERT_TRUE(host.ok());
    // Pins pair up from even indices. Input 0 has input 1 as its partner and reports 3, input 1 is
    // the second of that pair and reports 1, and input 2 has no partner and reports 1 too.
    const int32_t expectedInputFlags[] = {3, 1, 1};
    for (int32_t i = 0; i < 3; ++i) {
        // Zeroed anew for each pin, so a label or flag from the previous round cannot satisfy the
        // checks.
        vst::VstPinProperties pin{};
        ASSERT_EQ(host.dispatch(vst::effGetInputProperties, i, 0, &pin), 1);
        EXPECT_EQ(std::string(pin.label), "In " + std::to_string(i + 1));
        EXPECT_EQ(pin.flags, expectedInputFlags[i]);
    }
    vst::VstPinProperties pin{};
    // With four outputs, index 2 starts the pair of 2 and 3, unlike input 2 above, which is the
    // last of three.
    ASSERT_EQ(host.dispatch(vst::effGetOutputProperties, 2, 0, &pin), 1);
    EXPECT_EQ(pin.flags, 3);
    EXPECT_EQ(host.dispatch(vst::effGetPlugCategory), 1);
    EXPECT_EQ(host.effect()->flags, 48);
    EXPECT_EQ(host.canDo("receiveVstEvents"), -1);
    EXPECT_EQ(host.dispatch(vst::effGetNumMidiInputChannels), 0);
}

TEST(DispatcherProperties, ParameterPropertiesByKind) {
    PluginHost host(&RecordingInstrument::entry);
    ASSERT_TRUE(host.ok());
    struct Case {
        int index;
        int32_t flags;
        int32_t minInteger;
        int32_t maxInteger;
    };
    // The integer range is filled in for whole-number and choice parameters, where a choice runs
    // from 0 to its last index, here 3. The other two kinds report 0 for both ends.
    for (const Case& c : {Case{RecordingInstrument::kGain, 0, 0, 0}, Case{RecordingInstrument::kVoices, 10, 0, 100},
                          Case{RecordingInstrument::kSwitch, 1, 0, 0}, Case{RecordingInstrument::kMode, 10, 0, 3}}) {
        vst::VstParameterProperties properties;
        // Filled with a non-zero pattern so that the expected zeros prove the dispatcher wrote
        // those fields.
        std::memset(&properties, 0x55, sizeof properties);
        ASSERT_EQ(host.dispatch(vst::effGetParameterProperties, c.index, 0, &properties), 1);
        EXPECT_EQ(properties.flags, c.flags) << c.index;
        EXPECT_EQ(properties.minInteger, c.minInteger) << c.index;
        EXPECT_EQ(properties.maxInteger, c.maxInteger) << c.index;
        EXPECT_EQ(properties.categoryLabel[0], 0);
    }
}

TEST(DispatcherAutomation, CanBeAutomatedFollowsTheFlag) {
    struct Fixed : RecordingInstrument {
        Fixed() { params[kSwitch].automatable = false; }
        static vst::AEffect* entry(vst::HostCallback callback) {
            return mpc::createEffect(callback, []() -> mpc::Plugin* { return new Fixed(); });
        }
    };
    PluginHost host(&Fixed::entry);
    ASSERT_TRUE(host.ok());
    EXPECT_EQ(host.dispatch(vst::effCanBeAutomated, RecordingInstrument::kGain), 1);
    EXPECT_EQ(host.dispatch(vst::effCanBeAutomated, RecordingInstrument::kSwitch), 0);
}

// --- Creation ---

struct Throwing : mpc::Plugin {
    Throwing() { throw std::runtime_error("cannot build"); }
    void render(mpc::ProcessContext&) override {}
};

TEST(Creation, AThrowingConstructorGivesNull) {
    // The exception has to be caught inside createEffect, because the host expects a null result
    // and not a C++ exception.
    EXPECT_EQ(mpc::createEffect(nullptr, []() -> mpc::Plugin* { return new Throwing(); }), nullptr);
    // The unary plus turns the lambda into a plain function pointer, the form in which the host
    // takes an entry function.
    PluginHost host(+[](vst::HostCallback callback) {
        return mpc::createEffect(callback, []() -> mpc::Plugin* { return new Throwing(); });
    });
    EXPECT_FALSE(host.ok());
}

TEST(Creation, RefusedVersionQueryConstructsNothing) {
    // The pointer is static and may still hold an instance from an earlier test, which would look
    // like a construction here.
    RecordingInstrument::last = nullptr;
    PluginHost host(&RecordingInstrument::entry, HostOptions{.refuseVersion = true});
    EXPECT_FALSE(host.ok());
    EXPECT_EQ(RecordingInstrument::last, nullptr);
}

// The links go both ways: the entry functions reach the instance through the record's object, and
// the instance holds its record and the callback.
TEST(Creation, RecordPointsBackAtTheInstance) {
    PluginHost host(&RecordingInstrument::entry);
    ASSERT_TRUE(host.ok());
    auto* plugin = static_cast<mpc::Plugin*>(host.effect()->object);
    EXPECT_EQ(plugin->effect, host.effect());
    EXPECT_NE(plugin->hostCallback, nullptr);
    EXPECT_EQ(host.effect()->uniqueID, vst::fourCharCode('T', 'e', 's', 't'));
    EXPECT_EQ(host.effect()->version, 7);
    EXPECT_EQ(host.effect()->numParams, RecordingInstrument::kCount);
}

}  // namespace
}  // namespace spoolcraft::test
