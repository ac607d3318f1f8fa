// MPE settings and lock groups, with an instrument that binds all six parameters; and the
// shipped instrument, which binds none.
#include <gtest/gtest.h>

#include <cstring>

#include "framework/Plugin.h"
#include "framework/PluginEntry.h"
#include "tests/support/PluginHost.h"

namespace spoolcraft::test {
namespace {

// Sends MPE settings records to an instrument as vendor-specific requests and checks what is
// reported, stored and told to the host. The settings live in ordinary parameters that the
// instrument binds by index, so the tests set those and read a record back, or write a record and
// look at the parameters. Two lock parameters and a mask decide which values survive a program
// change or a state load. The locks in force before the change decide, even where the change
// itself switches them off. The last test sends the same requests to an instrument without
// bindings.
constexpr int32_t kMpeRequest = vst::fourCharCode('M', 'P', 'E', 's');

// The host's record: 32-bit fields at offsets 0 (size), 4 (filled), 8 (enabled),
// 12 (upperZone), 16 (first member channel), 20 (last), 24 (bend range), 28.. reserved.
struct MpeRecord {
    int32_t fields[16] = {};
    // A request is refused unless the record states its size, so a new one starts with 64 and
    // tests of the check lower it.
    MpeRecord() { fields[0] = 64; }
    // The accessors return references, so one name serves both to fill in a request and to read
    // the answer.
    int32_t& size() { return fields[0]; }
    int32_t& filled() { return fields[1]; }
    int32_t& enabled() { return fields[2]; }
    int32_t& upperZone() { return fields[3]; }
    int32_t& firstMember() { return fields[4]; }
    int32_t& lastMember() { return fields[5]; }
    int32_t& bendRange() { return fields[6]; }
};
// Sixteen 32-bit fields make 64 bytes, the size the constructor states.
static_assert(sizeof(MpeRecord) == 64);

class MpeInstrument : public mpc::Plugin {
public:
    // The order has to match the addParameter calls below, because a parameter's index is its
    // place in the order of registration. The bindings, the lock mask and the program's values
    // rely on it too.
    enum Index : int { kLockA = 0, kEnable, kZone, kChannels, kBend, kLockB, kTone, kColour, kSpace, kCount };

    MpeInstrument() {
        name = "Mpe";
        vendor = "Test";
        isInstrument = true;
        numOutputs = 2;
        addParameter(toggle("locka"));
        addParameter(toggle("mpe"));
        addParameter(whole("zone", 0, 1, 0));
        addParameter(whole("channels", 1, 15, 15));
        addParameter(whole("bendrange", 0, 96, 48));
        addParameter(toggle("lockb"));
        addParameter(whole("tone", 0, 100, 10));
        addParameter(whole("colour", 0, 100, 20));
        addParameter(whole("space", 0, 100, 30));
        lockParamA = kLockA;
        mpeEnableParam = kEnable;
        mpeZoneParam = kZone;
        mpeChannelsParam = kChannels;
        mpeBendRangeParam = kBend;
        lockParamB = kLockB;
        // tone in group A, colour in group B, space in both; the mask is one short of the
        // list on purpose, so later parameters belong to no group.
        lockMask = {0, 0, 0, 0, 0, 0, 1, 2, 3};
        // Plain values in index order: both locks and MPE off, 15 channels, bend 48, then 90, 80
        // and 70 for tone, colour and space. These last three differ from the defaults, so a test
        // can tell a loaded value from a kept one.
        addProgram("Other", std::vector<float>{0, 0, 0, 15, 48, 0, 90, 80, 70});
    }
    void render(mpc::ProcessContext&) override {}

    static vst::AEffect* entry(vst::HostCallback callback) {
        return mpc::createEffect(callback, []() -> mpc::Plugin* { return new MpeInstrument(); });
    }

private:
    static mpc::ParameterInfo toggle(const char* id) {
        mpc::ParameterInfo info;
        info.kind = mpc::ParameterKind::Bool;
        info.id = id;
        info.name = id;
        return info;
    }
    // Text and range come from the arguments; id doubles as the name, since no test here looks at
    // either.
    static mpc::ParameterInfo whole(const char* id, float min, float max, float defaultValue) {
        mpc::ParameterInfo info;
        info.kind = mpc::ParameterKind::Int;
        info.id = id;
        info.name = id;
        info.min = min;
        info.max = max;
        info.defaultValue = defaultValue;
        info.decimals = 0;
        return info;
    }
};

class Mpe : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.ok());
        plugin = static_cast<mpc::Plugin*>(host.effect()->object);
    }
    // The request code travels as the index and the sub-command as the value: 1 fills the record
    // from the parameters, 2 sets the parameters from the record.
    intptr_t request(intptr_t subCommand, MpeRecord& record) {
        return host.dispatch(vst::effVendorSpecific, kMpeRequest, subCommand, &record);
    }
    void setPlain(int index, float plain) { plugin->setParameterPlain(index, plain); }
    int value(int index) { return plugin->getParameterInt(index); }

    PluginHost host{&MpeInstrument::entry};
    mpc::Plugin* plugin = nullptr;
};

TEST_F(Mpe, BoundInstrumentReportsMpe) {
    EXPECT_EQ(host.canDo("MPE"), 1);
    EXPECT_EQ(host.canDo("mpcMPESettings"), 1);
    EXPECT_NE(host.descriptor().find("\"mpe\":true"), std::string::npos);
}

// The upper zone counts down from channel 14, with channels numbered from 0. Five members
// therefore run from 15 - 5 = 10 to 14.
TEST_F(Mpe, ReadingTheUpperZone) {
    setPlain(MpeInstrument::kEnable, 1);
    setPlain(MpeInstrument::kZone, 1);
    setPlain(MpeInstrument::kChannels, 5);
    setPlain(MpeInstrument::kBend, 24);
    MpeRecord record;
    // Fields 7 to 15 are nine fields of 4 bytes, 36 in all. The pattern proves that reading clears
    // the reserved part.
    std::memset(&record.fields[7], 0x55, 36);
    ASSERT_EQ(request(1, record), 1);
    EXPECT_EQ(record.filled(), 1);
    EXPECT_EQ(record.enabled(), 1);
    EXPECT_EQ(record.upperZone(), 1);
    EXPECT_EQ(record.firstMember(), 10);
    EXPECT_EQ(record.lastMember(), 14);
    EXPECT_EQ(record.bendRange(), 24);
    for (int i = 7; i < 16; ++i) EXPECT_EQ(record.fields[i], 0);
    EXPECT_EQ(record.size(), 64);
}

// The lower zone counts up from channel 1, so five members end at 5. MPE is off here, and the
// request still succeeds and reports the zone that is set.
TEST_F(Mpe, ReadingTheLowerZone) {
    setPlain(MpeInstrument::kChannels, 5);
    MpeRecord record;
    ASSERT_EQ(request(1, record), 1);
    EXPECT_EQ(record.enabled(), 0);
    EXPECT_EQ(record.upperZone(), 0);
    EXPECT_EQ(record.firstMember(), 1);
    EXPECT_EQ(record.lastMember(), 5);
    EXPECT_EQ(record.bendRange(), 48);
}

TEST_F(Mpe, WritingClampsWhatTheHostSends) {
    struct Case {
        int32_t upper, first, last, bend;
        int channels, storedBend;
    };
    // In the lower zone the count is the last channel, in the upper zone 15 minus the first: 10
    // gives 5, and 20 gives -5, which is raised to 1. Counts stay within 1 to 15 and the bend
    // range within 0 to 96. INT32_MIN as first channel has to give 15, although subtracting it
    // from 15 in 32 bits would overflow.
    for (const Case& c :
         {Case{0, 0, 20, 200, 15, 96}, Case{0, 0, 3, -5, 3, 0}, Case{1, 10, 0, 12, 5, 12}, Case{1, 20, 0, 12, 1, 12},
          Case{1, INT32_MIN, 0, INT32_MAX, 15, 96}, Case{0, 0, -7, 2, 1, 2}}) {
        MpeRecord record;
        record.enabled() = 1;
        record.upperZone() = c.upper;
        record.firstMember() = c.first;
        record.lastMember() = c.last;
        record.bendRange() = c.bend;
        ASSERT_EQ(request(2, record), 1);
        EXPECT_EQ(value(MpeInstrument::kEnable), 1);
        EXPECT_EQ(value(MpeInstrument::kZone), c.upper);
        EXPECT_EQ(value(MpeInstrument::kChannels), c.channels) << c.first << " " << c.last;
        EXPECT_EQ(value(MpeInstrument::kBend), c.storedBend) << c.bend;
    }
}

TEST_F(Mpe, WritingTellsTheHostOnlyWhatChangedAndFollowsWithLockA) {
    // Drops the calls made while the host was set up, so the count below covers this request
    // alone.
    host.clearCalls();
    MpeRecord record;
    record.enabled() = 5;    // any non-zero value is on
    record.upperZone() = 2;  // only 1 means upper
    record.lastMember() = 15;
    record.bendRange() = 48;
    ASSERT_EQ(request(2, record), 1);
    // enable 0 -> 1 and lock A 0 -> 1 changed; zone, channels and bend already held those values.
    const auto calls = host.calls();
    // The order is part of the check: the enable parameter is reported first, then the lock that
    // follows it. The upper zone field of 2 leaves the zone at 0 and so causes no call.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].opcode, vst::audioMasterAutomate);
    EXPECT_EQ(calls[0].index, MpeInstrument::kEnable);
    EXPECT_EQ(calls[0].opt, 1.0f);
    EXPECT_EQ(calls[1].index, MpeInstrument::kLockA);
    EXPECT_EQ(value(MpeInstrument::kZone), 0);
    EXPECT_FALSE(plugin->resetRequested.load());
}

TEST_F(Mpe, RequestsThatFailTheirChecksAnswerZeroAndWriteNothing) {
    MpeRecord small;
    // Smaller than the 64 bytes the request needs, so it is refused before the record is filled.
    small.size() = 48;
    EXPECT_EQ(request(1, small), 0);
    EXPECT_EQ(small.filled(), 0);
    EXPECT_EQ(request(2, small), 0);
    MpeRecord record;
    // The size is valid here, which leaves the unknown sub-command as the reason for refusal.
    EXPECT_EQ(request(3, record), 0);
    EXPECT_EQ(request(0, record), 0);
    EXPECT_EQ(record.filled(), 0);
    EXPECT_EQ(host.dispatch(vst::effVendorSpecific, kMpeRequest, 1, nullptr), 0);
}

TEST_F(Mpe, LockedGroupsSurviveProgramChanges) {
    struct Case {
        float lockA, lockB;
        int tone, colour, space;
    };
    // The values start at 10, 20, 30 and the program holds 90, 80, 70. Lock A alone keeps tone at
    // 10 and space at 30 but lets colour go to 80. Space belongs to both groups, so either lock is
    // enough to keep it.
    for (const Case& c :
         {Case{0, 0, 90, 80, 70}, Case{1, 0, 10, 80, 30}, Case{0, 1, 90, 20, 30}, Case{1, 1, 10, 20, 30}}) {
        // Restored in every round, because the previous program change overwrote the values that
        // were not locked.
        setPlain(MpeInstrument::kTone, 10);
        setPlain(MpeInstrument::kColour, 20);
        setPlain(MpeInstrument::kSpace, 30);
        setPlain(MpeInstrument::kLockA, c.lockA);
        setPlain(MpeInstrument::kLockB, c.lockB);
        host.setProgram(0);  // the program also sets both locks to 0, after they were read
        EXPECT_EQ(value(MpeInstrument::kTone), c.tone) << c.lockA << c.lockB;
        EXPECT_EQ(value(MpeInstrument::kColour), c.colour) << c.lockA << c.lockB;
        EXPECT_EQ(value(MpeInstrument::kSpace), c.space) << c.lockA << c.lockB;
    }
}

TEST_F(Mpe, LockedGroupsSurviveStateLoads) {
    setPlain(MpeInstrument::kTone, 90);
    setPlain(MpeInstrument::kColour, 80);
    // Saved with tone 90 and colour 80. The live values are then changed, so each value after the
    // load shows where it came from.
    const std::vector<uint8_t> chunk = host.getChunk();
    setPlain(MpeInstrument::kTone, 10);
    setPlain(MpeInstrument::kColour, 20);
    setPlain(MpeInstrument::kLockA, 1);  // the saved chunk has lock A off; it is read before loading
    ASSERT_EQ(host.setChunk(chunk), 1);
    // Tone is in group A and keeps its live 10, while colour comes from the chunk. The lock
    // parameter is not protected by itself and takes the saved 0.
    EXPECT_EQ(value(MpeInstrument::kTone), 10);
    EXPECT_EQ(value(MpeInstrument::kColour), 80);
    EXPECT_EQ(value(MpeInstrument::kLockA), 0);
}

TEST(MpeInstrumentWithoutBindings, AnswersThatItHasNoMpe) {
    PluginHost host(PluginHost::modulePath());
    ASSERT_TRUE(host.ok()) << host.error();
    EXPECT_EQ(host.canDo("MPE"), 0);
    EXPECT_EQ(host.canDo("mpcMPESettings"), 0);
    MpeRecord record;
    // The record is valid and both sub-commands are known, so the missing bindings are what makes
    // these fail.
    EXPECT_EQ(host.dispatch(vst::effVendorSpecific, kMpeRequest, 1, &record), 0);
    EXPECT_EQ(host.dispatch(vst::effVendorSpecific, kMpeRequest, 2, &record), 0);
    EXPECT_EQ(record.filled(), 0);
    EXPECT_NE(host.descriptor().find("\"mpe\":false"), std::string::npos);
}

}  // namespace
}  // namespace spoolcraft::test
