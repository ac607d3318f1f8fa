// The 36 factory programs: the instrument's sound design. Each is written as the values it
// changes; every other parameter keeps its default.
#include "instrument/FactoryPrograms.h"

#include <initializer_list>

#include "instrument/ParameterIndex.h"

namespace spoolcraft {

namespace {

// Holds the factory sounds as static data and hands them to the plugin one by one. The named
// constants stand for switch positions and choice indices, so that a list can say kTape where the
// parameter stores 3. Each entry of kFactoryPrograms pairs a display name with a list of parameter
// and value pairs, and registerFactoryPrograms walks the table in written order, passing each list
// as a pointer and a length. The values are plain ones in the units of the parameter table, so an
// attack of 900 means 900 ms, not a position between 0 and 1.
constexpr float kOff = 0.0f;
// Switch parameters run from 0 to 1 and are read as on from 0.5, so 1 sits at the far end of the
// range. The constants are floats because they share the override lists with fractional values
// such as a reverb time of 1.8 seconds.
constexpr float kOn = 1.0f;
// model and modelb
constexpr float kChoir = 0.0f;
// Model constants are positions in kModelChoices of the parameter table: Choir 0, Cello 1, Flute
// 2, Violins 3. If that list is reordered, these numbers must move with it, or the programs will
// load a different sound without any compile error.
constexpr float kCello = 1.0f;
// Serves both sound slots: "Flute Lead" gives it to kModel, while "Cello + Flute" gives it to
// kModelB, next to a blend of 45.
constexpr float kFlute = 2.0f;
// The last model choice, equal to the maximum of 3 in both model rows. It is also the default of
// modelb but not of model, whose default is 0, so a violin program has to set kModel itself.
constexpr float kViolins = 3.0f;
// loop
constexpr float kLooping = 0.0f;
// flavmode
constexpr float kNeutral = 0.0f;
// Flavour constants index kFlavourChoices in the same way: Neutral 0, Radio 1, Phone 2, Tape 3.
// readChainSettings rounds the value and holds it to 0..3, so a number past the list would end up
// as Tape instead of failing.
constexpr float kRadio = 1.0f;
// The index selects the flavour mode only. Depth, noise and flutter are parameters of their own,
// so a program that wants other amounts lists them too, as "Phone Call Choir" does with a depth of
// 75 and a noise of 25.
constexpr float kPhone = 2.0f;
// The highest flavour index. A mode added after it needs a new text in kFlavourChoices, a larger
// maximum in the flavmode row and a wider clamp in readChainSettings, which stops at 3.
constexpr float kTape = 3.0f;
// transa and transb
constexpr float kOctaveDown = 0.0f;
// These are choice indices, not semitones: transposeSemitones computes (index - 1) * 12, so 1
// gives 0 semitones. Writing 0 to mean "no transpose" would instead give (0 - 1) * 12 = -12, an
// octave down.
constexpr float kNoTranspose = 1.0f;
// Index 2 gives (2 - 1) * 12 = +12 semitones. Larger values are clamped to 2 first, so writing 12
// here would happen to give the same octave up, and 24 would not give two octaves.
constexpr float kOctaveUp = 2.0f;

// One row of the table below, filled by position: the name first, then the braced list of
// overrides. The rows live in a constant at namespace scope, so the arrays behind their lists last
// as long as the table does and the pointers given out during registration do not dangle.
struct FactoryProgram {
    // Points at a string literal, which lives for the whole run, so the row neither owns nor frees
    // it.
    const char* name;
    // Each list starts with model, loop and flavmode, even where the value equals the default, so
    // those three stay put if a default in the parameter table changes. Parameters left out do
    // follow such a change: "Violins Pop" sets no age and takes the table's 30. No list names a
    // parameter twice; keep it so, because with two entries for one parameter the result would
    // hang on their order.
    std::initializer_list<mpc::ParameterOverride> overrides;  // applied in order
};

// clang-format off
const FactoryProgram kFactoryPrograms[] = {
    {"Choir Classic",
     {{kModel, kChoir}, {kLoop, kLooping}, {kFlavourMode, kNeutral}, {kAge, 30}, {kClean, kOff},
      {kReverbOn, kOn}, {kReverbTime, 1.8f}, {kReverbMix, 18}, {kLevel, -0.8f}}},
    {"Choir Swell",
     {{kModel, kChoir}, {kLoop, kLooping}, {kFlavourMode, kNeutral}, {kAttack, 900}, {kRelease, 900},
      {kAge, 25}, {kReverbOn, kOn}, {kReverbTime, 3.4f}, {kReverbMix, 26}, {kReverbPreDelay, 25},
      {kLevel, -0.9f}}},
    {"Choir Tape Worn",
     {{kModel, kChoir}, {kLoop, kLooping}, {kFlavourMode, kTape}, {kAge, 75}, {kClean, kOff},
      {kFlavourDepth, 45}, {kFlavourFlutter, 20}, {kReverbOn, kOn}, {kReverbTime, 1.6f}, {kReverbMix, 16},
      {kLevel, -0.2f}}},
    {"Choir Cathedral",
     {{kModel, kChoir}, {kLoop, kLooping}, {kFlavourMode, kNeutral}, {kAttack, 350}, {kRelease, 1500},
      {kAge, 20}, {kReverbOn, kOn}, {kReverbTime, 6}, {kReverbMix, 42}, {kReverbLowCut, 180},
      {kReverbPreDelay, 40}, {kReverbWidth, 100}, {kLevel, -1.4f}}},
    {"Choir Whisper",
     {{kModel, kChoir}, {kLoop, kLooping}, {kFlavourMode, kNeutral}, {kFormant, -45}, {kCutoff, 4800},
      {kVelAmp, 70}, {kAttack, 120}, {kClean, kOn}, {kAge, 40}, {kReverbOn, kOn}, {kReverbTime, 2.4f},
      {kReverbMix, 24}, {kLevel, 2.3f}}},
    {"Violins Dream",
     {{kModel, kViolins}, {kLoop, kLooping}, {kFlavourMode, kNeutral}, {kAttack, 30}, {kRelease, 500},
      {kAge, 35}, {kModWheelVib, 60}, {kReverbOn, kOn}, {kReverbTime, 2.6f}, {kReverbMix, 24}, {kDelayOn, kOn},
      {kDelayTime, 420}, {kDelayFeedback, 30}, {kDelayMix, 14}, {kLevel, 0.9f}}},
    {"Violins Pop",
     {{kModel, kViolins}, {kLoop, kLooping}, {kFlavourMode, kNeutral}, {kAttack, 4}, {kRelease, 90},
      {kCompOn, kOn}, {kCompThreshold, -20}, {kCompRatio, 3.5f}, {kCompGain, 4}, {kClean, kOn}, {kFormant, 25},
      {kReverbOn, kOn}, {kReverbTime, 1.2f}, {kReverbMix, 14}, {kLevel, 0.9f}}},
    {"Violins Vibrato",
     {{kModel, kViolins}, {kLoop, kLooping}, {kFlavourMode, kNeutral}, {kModWheelVib, 100},
      {kAftertouchVib, 60}, {kVibSpeed, 5.9f}, {kAge, 25}, {kReverbOn, kOn}, {kReverbTime, 2}, {kReverbMix, 18},
      {kLevel, -0.4f}}},
    {"Cello Mournful",
     {{kModel, kCello}, {kLoop, kLooping}, {kFlavourMode, kNeutral}, {kAttack, 60}, {kRelease, 450},
      {kFormant, -25}, {kAge, 45}, {kModWheelVib, 50}, {kReverbOn, kOn}, {kReverbTime, 3}, {kReverbMix, 22},
      {kCutoff, 6500}, {kLevel, -0.5f}}},
    {"Cello Slow Bow",
     {{kModel, kCello}, {kLoop, kLooping}, {kFlavourMode, kNeutral}, {kAttack, 700}, {kRelease, 900},
      {kAge, 30}, {kReverbOn, kOn}, {kReverbTime, 3.2f}, {kReverbMix, 24}, {kEqLowMid, 2}, {kLevel, -1}}},
    {"Flute Classic",
     {{kModel, kFlute}, {kLoop, kLooping}, {kFlavourMode, kNeutral}, {kAge, 35}, {kModWheelVib, 45},
      {kReverbOn, kOn}, {kReverbTime, 1.6f}, {kReverbMix, 18}, {kLevel, -1.4f}}},
    {"Flute Breath",
     {{kModel, kFlute}, {kLoop, kLooping}, {kFlavourMode, kNeutral}, {kAttack, 40}, {kRelease, 260},
      {kClean, kOff}, {kKeyOnLevel, 60}, {kAge, 45}, {kFormant, 20}, {kReverbOn, kOn}, {kReverbTime, 2.2f},
      {kReverbMix, 20}, {kLevel, -2.3f}}},
    {"Flute Echo",
     {{kModel, kFlute}, {kLoop, kLooping}, {kFlavourMode, kNeutral}, {kAge, 30}, {kDelayOn, kOn},
      {kDelayTime, 480}, {kDelayRatio, 20}, {kDelayFeedback, 45}, {kDelayMix, 30}, {kReverbOn, kOn},
      {kReverbTime, 2}, {kReverbMix, 16}, {kLevel, 1.6f}}},
    {"Flute Cassette",
     {{kModel, kFlute}, {kLoop, kLooping}, {kFlavourMode, kPhone}, {kAge, 70}, {kFlavourDepth, 30},
      {kFlavourNoise, 25}, {kFlavourFlutter, 25}, {kClean, kOff}, {kReverbOn, kOn}, {kReverbTime, 1.2f},
      {kReverbMix, 14}, {kLevel, -0.6f}}},
    {"Flute Lead",
     {{kModel, kFlute}, {kLoop, kLooping}, {kFlavourMode, kNeutral}, {kPoly, 4}, {kAttack, 6}, {kRelease, 140},
      {kModWheelVib, 70}, {kAge, 20}, {kClean, kOn}, {kCompOn, kOn}, {kCompThreshold, -22}, {kCompRatio, 3},
      {kCompGain, 4}, {kDelayOn, kOn}, {kDelayTime, 360}, {kDelayFeedback, 25}, {kDelayMix, 16},
      {kLevel, 2.8f}}},
    {"Warm Pad",
     {{kModel, kViolins}, {kLoop, kLooping}, {kFlavourMode, kNeutral}, {kAttack, 500}, {kRelease, 900},
      {kAge, 25}, {kCutoff, 3400}, {kFormant, -30}, {kReverbOn, kOn}, {kReverbTime, 3.4f}, {kReverbMix, 28},
      {kLevel, 1.3f}}},
    {"Cloud Pad",
     {{kModel, kChoir}, {kLoop, kLooping}, {kFlavourMode, kNeutral}, {kAttack, 1600}, {kRelease, 1800},
      {kAge, 20}, {kCutoff, 5500}, {kClean, kOn}, {kReverbOn, kOn}, {kReverbTime, 5.2f}, {kReverbMix, 40},
      {kReverbWidth, 100}, {kReverbPreDelay, 35}, {kLevel, -1}}},
    {"Aged Pad",
     {{kModel, kCello}, {kLoop, kLooping}, {kFlavourMode, kTape}, {kAttack, 450}, {kRelease, 1000}, {kAge, 90},
      {kFlavourDepth, 40}, {kFlavourFlutter, 35}, {kCutoff, 4200}, {kReverbOn, kOn}, {kReverbTime, 2.8f},
      {kReverbMix, 26}, {kLevel, -0.7f}}},
    {"Dark Pad",
     {{kModel, kChoir}, {kLoop, kLooping}, {kFlavourMode, kNeutral}, {kAttack, 700}, {kRelease, 1200},
      {kCutoff, 1800}, {kFormant, -60}, {kAge, 30}, {kReverbOn, kOn}, {kReverbTime, 4}, {kReverbMix, 30},
      {kReverbLowCut, 90}, {kLevel, 1.8f}}},
    {"Glass Pad",
     {{kModel, kViolins}, {kLoop, kLooping}, {kFlavourMode, kNeutral}, {kAttack, 900}, {kRelease, 1400},
      {kFormant, 60}, {kCutoff, 12000}, {kClean, kOn}, {kAge, 15}, {kDelayOn, kOn}, {kDelayTime, 520},
      {kDelayRatio, -25}, {kDelayFeedback, 40}, {kDelayMix, 26}, {kReverbOn, kOn}, {kReverbTime, 4.4f},
      {kReverbMix, 30}, {kLevel, -1.5f}}},
    {"Lo-Fi Radio",
     {{kModel, kViolins}, {kLoop, kLooping}, {kFlavourMode, kRadio}, {kAge, 80}, {kFlavourDepth, 70},
      {kFlavourNoise, 30}, {kFlavourFlutter, 20}, {kClean, kOff}, {kReverbOn, kOn}, {kReverbTime, 1},
      {kReverbMix, 12}, {kLevel, -1.9f}}},
    {"Phone Call Choir",
     {{kModel, kChoir}, {kLoop, kLooping}, {kFlavourMode, kPhone}, {kAge, 55}, {kFlavourDepth, 75},
      {kFlavourNoise, 25}, {kClean, kOff}, {kLevel, -2.2f}}},
    {"Wobbly Tape",
     {{kModel, kFlute}, {kLoop, kLooping}, {kFlavourMode, kTape}, {kAge, 100}, {kFlavourFlutter, 70},
      {kClean, kOff}, {kFlavourDepth, 35}, {kModWheelVib, 60}, {kReverbOn, kOn}, {kReverbTime, 1.8f},
      {kReverbMix, 16}, {kLevel, -0.6f}}},
    {"Dusty Cassette",
     {{kModel, kCello}, {kLoop, kLooping}, {kFlavourMode, kTape}, {kAge, 85}, {kFlavourDepth, 60},
      {kFlavourDrive, 25}, {kFlavourNoise, 45}, {kFlavourFlutter, 30}, {kClean, kOff}, {kCutoff, 7000},
      {kReverbOn, kOn}, {kReverbTime, 1.4f}, {kReverbMix, 14}, {kLevel, 0.8f}}},
    {"Crunchy Spool",
     {{kModel, kViolins}, {kLoop, kLooping}, {kFlavourMode, kTape}, {kAge, 40}, {kFlavourDrive, 60},
      {kFlavourDepth, 35}, {kCompOn, kOn}, {kCompThreshold, -24}, {kCompRatio, 4}, {kCompGain, 6},
      {kClean, kOff}, {kLevel, 1.6f}}},
    {"Horror Choir",
     {{kModel, kChoir}, {kLoop, kLooping}, {kFlavourMode, kNeutral}, {kAge, 95}, {kFormant, -80},
      {kFlavourNoise, 40}, {kFlavourFlutter, 45}, {kAttack, 300}, {kRelease, 1600}, {kTune, -25},
      {kReverbOn, kOn}, {kReverbTime, 6.5f}, {kReverbMix, 45}, {kReverbWidth, 100}, {kLevel, 3.3f}}},
    {"Echo Chamber",
     {{kModel, kViolins}, {kLoop, kLooping}, {kFlavourMode, kNeutral}, {kAttack, 200}, {kRelease, 700},
      {kDelayOn, kOn}, {kDelayTime, 620}, {kDelayRatio, 30}, {kDelayFeedback, 62}, {kDelayMix, 40},
      {kReverbOn, kOn}, {kReverbTime, 4.5f}, {kReverbMix, 34}, {kLevel, 3.2f}}},
    {"Slow Motion",
     {{kModel, kCello}, {kLoop, kLooping}, {kFlavourMode, kNeutral}, {kAttack, 1800}, {kRelease, 2400},
      {kAge, 60}, {kFlavourFlutter, 30}, {kReverbOn, kOn}, {kReverbTime, 6}, {kReverbMix, 38},
      {kReverbPreDelay, 60}, {kCutoff, 4500}, {kLevel, -1.4f}}},
    {"Drone Cello",
     {{kModel, kCello}, {kLoop, kLooping}, {kFlavourMode, kNeutral}, {kAttack, 1200}, {kRelease, 2000},
      {kPoly, 6}, {kAge, 50}, {kFormant, -50}, {kCutoff, 2600}, {kReverbOn, kOn}, {kReverbTime, 5.5f},
      {kReverbMix, 34}, {kEqLow, 3}, {kEqOn, kOn}, {kLevel, -0.7f}}},
    {"Sci-Fi Flute",
     {{kModel, kFlute}, {kLoop, kLooping}, {kFlavourMode, kNeutral}, {kModWheelVib, 100}, {kAftertouchVib, 100},
      {kVibSpeed, 7.5f}, {kFormant, 45}, {kAge, 60}, {kDelayOn, kOn}, {kDelayTime, 700}, {kDelayRatio, 40},
      {kDelayFeedback, 72}, {kDelayMix, 42}, {kReverbOn, kOn}, {kReverbTime, 3.6f}, {kReverbMix, 28},
      {kLevel, 1}}},
    {"Violins + Choir",
     {{kModel, kViolins}, {kLoop, kLooping}, {kFlavourMode, kNeutral}, {kModelB, kChoir}, {kBlend, 50},
      {kAge, 30}, {kReverbOn, kOn}, {kReverbTime, 2.4f}, {kReverbMix, 22}, {kLevel, -0.8f}}},
    {"Cello + Flute",
     {{kModel, kCello}, {kLoop, kLooping}, {kFlavourMode, kNeutral}, {kModelB, kFlute}, {kBlend, 45},
      {kAge, 35}, {kModWheelVib, 40}, {kReverbOn, kOn}, {kReverbTime, 2}, {kReverbMix, 18}, {kLevel, -0.6f}}},
    {"Choir Octave Up",
     {{kModel, kChoir}, {kLoop, kLooping}, {kFlavourMode, kNeutral}, {kModelB, kChoir},
      {kTransposeB, kOctaveUp}, {kBlend, 40}, {kAttack, 60}, {kAge, 25}, {kReverbOn, kOn}, {kReverbTime, 3},
      {kReverbMix, 24}, {kLevel, -1.9f}}},
    {"Deep Choir",
     {{kModel, kChoir}, {kLoop, kLooping}, {kFlavourMode, kNeutral}, {kModelB, kChoir},
      {kTransposeA, kNoTranspose}, {kTransposeB, kOctaveDown}, {kBlend, 50}, {kCutoff, 6000}, {kAge, 30},
      {kReverbOn, kOn}, {kReverbTime, 3.4f}, {kReverbMix, 26}, {kLevel, -1.7f}}},
    {"Flute Strings Octave",
     {{kModel, kFlute}, {kLoop, kLooping}, {kFlavourMode, kNeutral}, {kModelB, kViolins},
      {kTransposeB, kOctaveUp}, {kBlend, 35}, {kAge, 30}, {kReverbOn, kOn}, {kReverbTime, 2.2f},
      {kReverbMix, 20}, {kLevel, -0.8f}}},
    {"Slow Tape Choir",
     {{kModel, kChoir}, {kLoop, kLooping}, {kFlavourMode, kNeutral}, {kTapeSpeed, -35}, {kAge, 50},
      {kFlavourFlutter, 30}, {kAttack, 80}, {kReverbOn, kOn}, {kReverbTime, 2.8f}, {kReverbMix, 22},
      {kLevel, -0.6f}}},
};
// clang-format on
static_assert(sizeof kFactoryPrograms / sizeof kFactoryPrograms[0] == kFactoryProgramCount);

}  // namespace

// Adds the programs in the order of the table, so a new row in the middle shifts the position of
// those after it. The overrides name parameters by index and count on the defaults for the rest,
// which is why the parameters have to exist before this runs. The static_assert above ties the
// number of rows to kFactoryProgramCount: a 37th program does not compile until the constant in
// the header is raised as well.
void registerFactoryPrograms(mpc::Plugin& plugin) {
    // Iterates by reference, so each list handed over is the one in the static table. The list
    // goes out as a pointer to its first pair and a count, which lets programs differ in length:
    // "Phone Call Choir" passes 8 pairs, "Choir Classic" 9.
    for (const FactoryProgram& program : kFactoryPrograms)
        plugin.addProgram(program.name, program.overrides.begin(), program.overrides.size());
}

}  // namespace spoolcraft
