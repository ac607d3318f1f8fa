// The instrument's 57 parameters, in index order. The order is public: host parameter
// numbers, program vectors, the state chunk and the descriptor all follow it.
#include "instrument/ParameterTable.h"

#include "instrument/ParameterIndex.h"

namespace spoolcraft {

namespace {

using K = mpc::ParameterKind;

// The rows marked with this have a minimum above zero, such as 20 Hz for rvlocut or 0.5 ms for
// compatk. A logarithmic scale needs that, since zero has no logarithm.
constexpr bool kLog = true;
// Required wherever a range touches or crosses zero, as with rvpre from 0 to 150 ms or the EQ
// gains from -12 to 12 dB.
constexpr bool kLinear = false;

// Choice texts, null-terminated lists. The model order is the tape library's model order.
constexpr const char* kNoChoices[] = {nullptr};
// Shared by the model and modelb rows, so a new text shows up in both. Their maximum of 3 and the
// model constants of the factory programs depend on this order too.
constexpr const char* kModelChoices[] = {"Choir", "Cello", "Flute", "Violins", nullptr};
// The position carries the meaning: readVoiceRenderSettings loops when the value rounds to 0,
// whatever the text says.
constexpr const char* kLoopChoices[] = {"Loop", "One Shot", nullptr};
// Four texts for the indices 0 to 3, the same range to which readChainSettings clamps the mode.
constexpr const char* kFlavourChoices[] = {"Neutral", "Radio", "Phone", "Tape", nullptr};
// The texts are only labels. The semitones come from the index in transposeSemitones, so both must
// change together; the default index 1 is the text "0".
constexpr const char* kTransposeChoices[] = {"-12", "0", "+12", nullptr};

// A row is filled by position, and min, max and defaultValue are neighbouring floats, so two
// swapped numbers still compile. It holds only plain values and pointers to constants, which lets
// the whole table be constexpr.
struct ParameterRow {
    // Decides how makeParameter reads the row: a Choice uses only id, name, choices and
    // defaultValue.
    mpc::ParameterKind kind;
    const char* id;
    const char* name;
    const char* unit;
    // In Choice rows min and max are not passed on, but they are kept at 0 and the last index to
    // match the texts.
    float min;
    float max;
    // A plain value in the row's unit. For a Choice it is an index: 3 in the modelb row picks
    // "Violins".
    float defaultValue;
    bool log;
    int decimals;
    // Has to end in a null pointer, as no length is stored. Rows without choices point at
    // kNoChoices, whose first entry is already the null.
    const char* const* choices;
};

// rvtime's minimum is the float nearest to 0.3.
// clang-format off
constexpr ParameterRow kParameterRows[] = {
    {K::Float,  "level",     "Level",              "dB", -40,  24,    -3,    kLinear, 1, kNoChoices},
    {K::Choice, "model",     "Model",              "",   0,    3,     0,     kLinear, 2, kModelChoices},
    {K::Int,    "poly",      "Poly",               "",   1,    40,    16,    kLinear, 0, kNoChoices},
    {K::Float,  "keyonlvl",  "Key On Level",       "%",  0,    100,   35,    kLinear, 0, kNoChoices},
    {K::Bool,   "keyon",     "Key On",             "",   0,    1,     1,     kLinear, 2, kNoChoices},
    {K::Float,  "keyofflvl", "Key Off Level",      "%",  0,    100,   25,    kLinear, 0, kNoChoices},
    {K::Bool,   "keyoff",    "Key Off",            "",   0,    1,     1,     kLinear, 2, kNoChoices},
    {K::Bool,   "clean",     "Clean",              "",   0,    1,     0,     kLinear, 2, kNoChoices},
    {K::Float,  "formant",   "Formant",            "%",  -100, 100,   0,     kLinear, 0, kNoChoices},
    {K::Float,  "age",       "Age",                "%",  0,    100,   30,    kLinear, 0, kNoChoices},
    {K::Float,  "start",     "Sample Start",       "%",  0,    100,   0,     kLinear, 0, kNoChoices},
    {K::Float,  "cutoff",    "Cutoff",             "Hz", 200,  20000, 16000, kLog,    0, kNoChoices},
    {K::Float,  "atk",       "Attack",             "ms", 1,    4000,  8,     kLog,    0, kNoChoices},
    {K::Float,  "rel",       "Release",            "ms", 5,    5000,  120,   kLog,    0, kNoChoices},
    {K::Float,  "velamp",    "Vel > Amp",          "%",  0,    100,   40,    kLinear, 0, kNoChoices},
    {K::Choice, "loop",      "Loop",               "",   0,    1,     0,     kLinear, 2, kLoopChoices},
    {K::Float,  "tune",      "Tune",               "ct", -100, 100,   0,     kLinear, 0, kNoChoices},
    {K::Int,    "bend",      "Bend Range",         "st", 0,    12,    2,     kLinear, 0, kNoChoices},
    {K::Float,  "vibspd",    "Vib Speed",          "Hz", 0.5f, 10,    5.5f,  kLog,    1, kNoChoices},
    {K::Float,  "mwvib",     "MW Vib",             "%",  0,    100,   40,    kLinear, 0, kNoChoices},
    {K::Float,  "atvib",     "AT Vib",             "%",  0,    100,   0,     kLinear, 0, kNoChoices},
    {K::Bool,   "compon",    "Comp On",            "",   0,    1,     0,     kLinear, 2, kNoChoices},
    {K::Float,  "compthr",   "Comp Threshold",     "dB", -48,  0,     -18,   kLinear, 1, kNoChoices},
    {K::Float,  "compratio", "Comp Ratio",         ":1", 1,    20,    3,     kLinear, 1, kNoChoices},
    {K::Float,  "compatk",   "Comp Attack",        "ms", 0.5f, 100,   10,    kLog,    1, kNoChoices},
    {K::Float,  "comprel",   "Comp Release",       "ms", 20,   1500,  200,   kLog,    0, kNoChoices},
    {K::Float,  "compgain",  "Comp Gain",          "dB", 0,    18,    3,     kLinear, 1, kNoChoices},
    {K::Bool,   "eqon",      "EQ On",              "",   0,    1,     0,     kLinear, 2, kNoChoices},
    {K::Float,  "eqlow",     "EQ Low",             "dB", -12,  12,    0,     kLinear, 1, kNoChoices},
    {K::Float,  "eqlomid",   "EQ Low Mid",         "dB", -12,  12,    0,     kLinear, 1, kNoChoices},
    {K::Float,  "eqhimid",   "EQ High Mid",        "dB", -12,  12,    0,     kLinear, 1, kNoChoices},
    {K::Float,  "eqhigh",    "EQ High",            "dB", -12,  12,    0,     kLinear, 1, kNoChoices},
    {K::Bool,   "dlon",      "Delay On",           "",   0,    1,     0,     kLinear, 2, kNoChoices},
    {K::Float,  "dltime",    "Delay Time",         "ms", 20,   1500,  380,   kLog,    0, kNoChoices},
    {K::Float,  "dlratio",   "Delay L:R",          "%",  -100, 100,   0,     kLinear, 0, kNoChoices},
    {K::Float,  "dlfb",      "Delay Feedback",     "%",  0,    90,    35,    kLinear, 0, kNoChoices},
    {K::Float,  "dllp",      "Delay LP Freq",      "Hz", 200,  20000, 9000,  kLog,    0, kNoChoices},
    {K::Float,  "dlbellf",   "Delay Bell Freq",    "Hz", 200,  8000,  1200,  kLog,    0, kNoChoices},
    {K::Float,  "dlbellg",   "Delay Bell Gain",    "%",  0,    100,   0,     kLinear, 0, kNoChoices},
    {K::Float,  "dlmix",     "Delay Mix",          "%",  0,    100,   25,    kLinear, 0, kNoChoices},
    {K::Bool,   "rvon",      "Reverb On",          "",   0,    1,     0,     kLinear, 2, kNoChoices},
    {K::Float,  "rvpre",     "Reverb Pre-Delay",   "ms", 0,    150,   12,    kLinear, 0, kNoChoices},
    {K::Float,  "rvtime",    "Reverb Time",        "s",  0.3f, 8,     2,     kLog,    1, kNoChoices},
    {K::Float,  "rvlocut",   "Reverb Lo Cut",      "Hz", 20,   1000,  120,   kLog,    0, kNoChoices},
    {K::Float,  "rvdiff",    "Reverb Diffusion",   "%",  0,    100,   60,    kLinear, 0, kNoChoices},
    {K::Float,  "rvwid",     "Reverb Width",       "%",  0,    100,   80,    kLinear, 0, kNoChoices},
    {K::Float,  "rvmix",     "Reverb Mix",         "%",  0,    100,   25,    kLinear, 0, kNoChoices},
    {K::Choice, "flavmode",  "Flavour",            "",   0,    3,     0,     kLinear, 2, kFlavourChoices},
    {K::Float,  "flavdep",   "Flavour Depth",      "%",  0,    100,   50,    kLinear, 0, kNoChoices},
    {K::Float,  "flavdrv",   "Flavour Distortion", "%",  0,    100,   0,     kLinear, 0, kNoChoices},
    {K::Float,  "flavnz",    "Flavour Noise",      "%",  0,    100,   0,     kLinear, 0, kNoChoices},
    {K::Float,  "flavflt",   "Flavour Flutter",    "%",  0,    100,   0,     kLinear, 0, kNoChoices},
    {K::Choice, "modelb",    "Sound B",            "",   0,    3,     3,     kLinear, 2, kModelChoices},
    {K::Choice, "transa",    "Transpose A",        "",   0,    2,     1,     kLinear, 2, kTransposeChoices},
    {K::Choice, "transb",    "Transpose B",        "",   0,    2,     1,     kLinear, 2, kTransposeChoices},
    {K::Float,  "blend",     "Blend",              "%",  0,    100,   0,     kLinear, 0, kNoChoices},
    {K::Float,  "tspeed",    "Tape Speed",         "%",  -100, 100,   0,     kLinear, 0, kNoChoices},
};
// clang-format on
static_assert(sizeof kParameterRows / sizeof kParameterRows[0] == kParameterCount);

// Converts one constant row into the description that the plugin registers. Choices go through the
// framework's own builder, since their range follows from the list of texts; the other kinds are
// copied field by field.
mpc::ParameterInfo makeParameter(const ParameterRow& row) {
    if (row.kind == K::Choice) {
        std::vector<std::string> choices;
        // Walks the list until the null entry: for kLoopChoices it adds "Loop" and "One Shot",
        // then stops with two texts. Without the terminator it would read past the array.
        for (const char* const* choice = row.choices; *choice; ++choice) choices.emplace_back(*choice);
        // The vector is moved because it is not needed again here. The cast would cut off a
        // fraction, so choice defaults must be whole numbers.
        return mpc::makeChoiceParameter(row.id, row.name, std::move(choices), static_cast<int>(row.defaultValue));
    }
    mpc::ParameterInfo info;
    info.kind = row.kind;
    info.id = row.id;
    info.name = row.name;
    info.unit = row.unit;
    info.min = row.min;
    info.max = row.max;
    info.defaultValue = row.defaultValue;
    info.log = row.log;
    info.decimals = row.decimals;
    return info;
}

}  // namespace

// The position of a row becomes the parameter's index, so rows must stand in the order of
// ParameterIndex. The static_assert compares only the number of rows: two swapped rows would still
// compile, and reads through kAttack, for example, would then return another parameter.
void registerParameterTable(mpc::Plugin& plugin) {
    for (const ParameterRow& row : kParameterRows) plugin.addParameter(makeParameter(row));
}

}  // namespace spoolcraft
