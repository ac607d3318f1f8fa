// The instrument's readers: its parameters as the plain settings of the voice engine and the
// effects chain, with switches, choices and whole numbers rounded once, here.
#include <gtest/gtest.h>

#include <array>

#include "instrument/ParameterIndex.h"
#include "instrument/SettingsReaders.h"
#include "instrument/Spoolcraft.h"

namespace spoolcraft::test {
namespace {

using Plain = std::array<float, kParameterCount>;

// The parameter table's defaults, as plain values.
Plain defaultPlainValues() {
    // A new instrument is built only to read its table. The loop below takes defaultValue rather
    // than a current setting, and places it at the parameter's own index, so a ParameterIndex can
    // address the array directly.
    const Spoolcraft instrument;
    Plain plain{};
    for (int i = 0; i < kParameterCount; ++i)
        plain[static_cast<size_t>(i)] = instrument.params[static_cast<size_t>(i)].defaultValue;
    return plain;
}

// Gives the readers under test what they expect: a callable that takes a ParameterIndex and
// returns a plain value. It holds the array by reference, so the array must outlive it; the
// callers pass named arrays and use the result within one expression.
auto reader(const Plain& plain) {
    return [&plain](ParameterIndex i) { return plain[static_cast<size_t>(i)]; };
}

// Sets two separate sources of defaults against each other, the parameter table sent through the
// readers and the structs as constructed. A default changed in only one of them fails here.
TEST(SettingsReaders, TheDefaultsOfEveryStructAreThoseOfANewInstrument) {
    const Plain plain = defaultPlainValues();
    EXPECT_EQ(readNoteSettings(reader(plain)), NoteSettings{});
    EXPECT_EQ(readVoiceRenderSettings(reader(plain)), VoiceRenderSettings{});
    EXPECT_EQ(readChainSettings(reader(plain)), ChainSettings{});
}

struct RoundingCase {
    ParameterIndex index;
    float plain;
    int expected;  // the field read back as an int (switches 0 or 1)
};

// Runs all three readers over the same values, then picks the one field that the parameter feeds.
// A switch comes back as 0 or 1, so one integer comparison serves every kind of case.
int readBack(ParameterIndex index, const Plain& plain) {
    const NoteSettings notes = readNoteSettings(reader(plain));
    const VoiceRenderSettings render = readVoiceRenderSettings(reader(plain));
    const ChainSettings chain = readChainSettings(reader(plain));
    switch (index) {
        case kModel: return notes.model;
        case kModelB: return notes.modelB;
        case kPoly: return notes.polyphony;
        case kKeyOn: return notes.keyOnClick;
        case kKeyOff: return notes.keyOffClick;
        // The field holds semitones, not the choice: 1.4 rounds to choice 1 and reads 0, 1.5
        // rounds to choice 2 and reads 12.
        case kTransposeA: return notes.transposeSemitonesA;
        case kTransposeB: return notes.transposeSemitonesB;
        case kBend: return notes.bendRangeSemitones;
        // The sense is reversed here, since choice 0 is the looping one: 0.49 rounds to 0 and
        // reads 1, 0.5 rounds to 1 and reads 0.
        case kLoop: return render.looping;
        case kClean: return chain.clean;
        case kCompOn: return chain.compressorOn;
        case kEqOn: return chain.equaliserOn;
        case kDelayOn: return chain.delayOn;
        case kReverbOn: return chain.reverbOn;
        case kFlavourMode: return chain.flavourMode;
        // A case added to the table for a parameter not listed above fails by name; the -1 only
        // satisfies the return type.
        default: ADD_FAILURE() << "no rounded field for parameter " << index; return -1;
    }
}

class Rounding : public ::testing::TestWithParam<RoundingCase> {};

// One value is replaced and the rest stay at their defaults, so a wrong result comes from the
// parameter named in the message.
TEST_P(Rounding, NearestHalvesAwayFromZeroAndHeldToTheChoices) {
    const RoundingCase c = GetParam();
    Plain plain = defaultPlainValues();
    plain[static_cast<size_t>(c.index)] = c.plain;
    EXPECT_EQ(readBack(c.index, plain), c.expected) << "parameter " << c.index << " at " << c.plain;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Rounding,
    ::testing::Values(
        // switches: on from half way up
        RoundingCase{kKeyOn, 0.0f, 0}, RoundingCase{kKeyOn, 0.49f, 0}, RoundingCase{kKeyOn, 0.5f, 1},
        RoundingCase{kKeyOff, 0.49f, 0}, RoundingCase{kKeyOff, 1.0f, 1}, RoundingCase{kClean, 0.7f, 1},
        RoundingCase{kClean, 0.3f, 0}, RoundingCase{kCompOn, 0.5f, 1}, RoundingCase{kEqOn, 0.49f, 0},
        RoundingCase{kDelayOn, 0.5f, 1}, RoundingCase{kReverbOn, 0.49f, 0},
        // models: rounded and held to the four
        RoundingCase{kModel, 1.6f, 2}, RoundingCase{kModel, 1.5f, 2}, RoundingCase{kModel, 1.49f, 1},
        RoundingCase{kModelB, 9.0f, 3}, RoundingCase{kModelB, -2.0f, 0},
        // whole numbers
        RoundingCase{kPoly, 2.5f, 3}, RoundingCase{kPoly, 2.49f, 2}, RoundingCase{kBend, 2.5f, 3},
        RoundingCase{kBend, 2.4f, 2},
        // transposition: the choices "-12", "0", "+12" in semitones
        RoundingCase{kTransposeA, 0.0f, -12}, RoundingCase{kTransposeA, 1.0f, 0}, RoundingCase{kTransposeA, 2.0f, 12},
        RoundingCase{kTransposeA, 1.4f, 0}, RoundingCase{kTransposeB, 1.5f, 12}, RoundingCase{kTransposeB, 0.49f, -12},
        // loop: choice 0 "Loop", 1 "One Shot"
        RoundingCase{kLoop, 0.0f, 1}, RoundingCase{kLoop, 0.49f, 1}, RoundingCase{kLoop, 0.5f, 0},
        RoundingCase{kLoop, 1.0f, 0},
        // flavour mode: the nearest of the four choices
        RoundingCase{kFlavourMode, 0.0f, 0}, RoundingCase{kFlavourMode, 0.49f, 0}, RoundingCase{kFlavourMode, 0.5f, 1},
        RoundingCase{kFlavourMode, 1.5f, 2}, RoundingCase{kFlavourMode, 2.5f, 3}, RoundingCase{kFlavourMode, 3.0f, 3},
        RoundingCase{kFlavourMode, 3.4f, 3}, RoundingCase{kFlavourMode, 9.0f, 3},
        RoundingCase{kFlavourMode, -2.0f, 0}));

// Values with a unit pass unchanged, each into its own field.
TEST(SettingsReaders, PlainValuesReachTheirFieldsUnchanged) {
    // The values differ from one another, so a reader that swaps two fields is caught, and most
    // have a fraction that rounding would lose. All are exact in binary, which allows comparison
    // without a tolerance.
    Plain plain = defaultPlainValues();
    plain[kCompThreshold] = -31.5f;
    plain[kDelayTime] = 612.25f;
    plain[kReverbTime] = 4.75f;
    plain[kAttack] = 333.0f;
    plain[kTune] = -17.5f;
    const ChainSettings chain = readChainSettings(reader(plain));
    const NoteSettings notes = readNoteSettings(reader(plain));
    const VoiceRenderSettings render = readVoiceRenderSettings(reader(plain));
    EXPECT_EQ(chain.compressorThresholdDb, -31.5f);
    EXPECT_EQ(chain.delayTimeMs, 612.25f);
    EXPECT_EQ(chain.reverbTimeSeconds, 4.75f);
    // Attack feeds two structs, the note's and the renderer's, and both must carry the same time.
    EXPECT_EQ(notes.attackMs, 333.0f);
    EXPECT_EQ(render.attackMs, 333.0f);
    EXPECT_EQ(render.tuneCents, -17.5f);
}

}  // namespace
}  // namespace spoolcraft::test
