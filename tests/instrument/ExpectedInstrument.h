// The instrument's parameter table and factory programs as its documentation states them,
// typed into the tests independently of the code that registers them.
#pragma once

#include <string>
#include <vector>

namespace spoolcraft::test {

// One row of the parameter table. Rows are filled by position, so the field order is part of the
// table's format: exchanging two neighbours of the same type, such as min and max, still compiles
// and silently changes what is expected. The text fields point to string literals, so compare
// their contents and not the pointers.
struct ExpectedParameter {
    // The key by which the programs' overrides refer to a parameter. Ids are unique and consist of
    // lower-case letters without spaces, so the first space in an override separates the id from
    // its value.
    const char* id;
    // The display text, which can't be derived from the id: modelb is shown as "Sound B" and
    // velamp as "Vel > Amp".
    const char* name;
    // Values are stated in this unit without scaling, so 40 % is 40 and not 0.4. Times differ
    // between rows: rvtime is in seconds while rvpre and dltime are in milliseconds. An empty unit
    // doesn't reveal the kind, since poly is an int without one and bend an int with one.
    const char* unit;
    // One of "float", "int", "bool" and "choice". It decides how the numbers in the row are read:
    // a bool has the range 0 to 1, and a choice holds an index into its labels.
    const char* kind;
    // Above zero in every row with log set, because a logarithmic range can't start at 0. Reverb
    // Pre-Delay starts at 0 ms and is linear. The 0.3 of rvtime has no exact binary form, so a
    // float holding 0.3 differs slightly from this double and needs a tolerance when compared.
    double min;
    // For a choice this is choiceCount - 1, the index of the last label: four models give 3 and
    // three transpositions give 2. Adding a label means changing max, choiceCount and choices
    // together.
    double max;
    // Lies within min and max. For a choice it is a zero-based index: 3 for modelb selects
    // "Violins", and 1 for transa selects "0", the middle label, and not a transposition by one.
    double defaultValue;
    // Set for the frequencies and for most of the times, whose ranges span large ratios: cutoff
    // runs from 200 to 20000, a factor of 100, so the middle of a logarithmic scale is 2000 Hz
    // where a linear one would give 10100 Hz.
    bool log;
    // In the float and int rows this is enough to write the row's own limits and default exactly:
    // vibspd needs one decimal for 0.5 and 5.5, poly needs none. The bool and choice rows state 2
    // although their values are whole numbers.
    int decimals;
    // The number of labels in choices, and 0 for the other kinds. A bool also has 0, although it
    // has two states.
    int choiceCount;
    // The labels in index order, so reordering them changes what a stored index or a default
    // means. A label may contain a space, as "One Shot" does, so only the bar separates them.
    // Empty for the other kinds.
    const char* choices;  // separated by '|'
};

// The array takes its length from the rows, so a new parameter needs only a new row here. Being
// inline, the table can be included by several test sources and remains one object across them.
inline constexpr ExpectedParameter kExpectedParameters[] = {
    {"level", "Level", "dB", "float", -40, 24, -3, false, 1, 0, ""},
    {"model", "Model", "", "choice", 0, 3, 0, false, 2, 4, "Choir|Cello|Flute|Violins"},
    {"poly", "Poly", "", "int", 1, 40, 16, false, 0, 0, ""},
    {"keyonlvl", "Key On Level", "%", "float", 0, 100, 35, false, 0, 0, ""},
    {"keyon", "Key On", "", "bool", 0, 1, 1, false, 2, 0, ""},
    {"keyofflvl", "Key Off Level", "%", "float", 0, 100, 25, false, 0, 0, ""},
    {"keyoff", "Key Off", "", "bool", 0, 1, 1, false, 2, 0, ""},
    {"clean", "Clean", "", "bool", 0, 1, 0, false, 2, 0, ""},
    {"formant", "Formant", "%", "float", -100, 100, 0, false, 0, 0, ""},
    {"age", "Age", "%", "float", 0, 100, 30, false, 0, 0, ""},
    {"start", "Sample Start", "%", "float", 0, 100, 0, false, 0, 0, ""},
    {"cutoff", "Cutoff", "Hz", "float", 200, 20000, 16000, true, 0, 0, ""},
    {"atk", "Attack", "ms", "float", 1, 4000, 8, true, 0, 0, ""},
    {"rel", "Release", "ms", "float", 5, 5000, 120, true, 0, 0, ""},
    {"velamp", "Vel > Amp", "%", "float", 0, 100, 40, false, 0, 0, ""},
    {"loop", "Loop", "", "choice", 0, 1, 0, false, 2, 2, "Loop|One Shot"},
    {"tune", "Tune", "ct", "float", -100, 100, 0, false, 0, 0, ""},
    {"bend", "Bend Range", "st", "int", 0, 12, 2, false, 0, 0, ""},
    {"vibspd", "Vib Speed", "Hz", "float", 0.5, 10, 5.5, true, 1, 0, ""},
    {"mwvib", "MW Vib", "%", "float", 0, 100, 40, false, 0, 0, ""},
    {"atvib", "AT Vib", "%", "float", 0, 100, 0, false, 0, 0, ""},
    {"compon", "Comp On", "", "bool", 0, 1, 0, false, 2, 0, ""},
    {"compthr", "Comp Threshold", "dB", "float", -48, 0, -18, false, 1, 0, ""},
    {"compratio", "Comp Ratio", ":1", "float", 1, 20, 3, false, 1, 0, ""},
    {"compatk", "Comp Attack", "ms", "float", 0.5, 100, 10, true, 1, 0, ""},
    {"comprel", "Comp Release", "ms", "float", 20, 1500, 200, true, 0, 0, ""},
    {"compgain", "Comp Gain", "dB", "float", 0, 18, 3, false, 1, 0, ""},
    {"eqon", "EQ On", "", "bool", 0, 1, 0, false, 2, 0, ""},
    {"eqlow", "EQ Low", "dB", "float", -12, 12, 0, false, 1, 0, ""},
    {"eqlomid", "EQ Low Mid", "dB", "float", -12, 12, 0, false, 1, 0, ""},
    {"eqhimid", "EQ High Mid", "dB", "float", -12, 12, 0, false, 1, 0, ""},
    {"eqhigh", "EQ High", "dB", "float", -12, 12, 0, false, 1, 0, ""},
    {"dlon", "Delay On", "", "bool", 0, 1, 0, false, 2, 0, ""},
    {"dltime", "Delay Time", "ms", "float", 20, 1500, 380, true, 0, 0, ""},
    {"dlratio", "Delay L:R", "%", "float", -100, 100, 0, false, 0, 0, ""},
    {"dlfb", "Delay Feedback", "%", "float", 0, 90, 35, false, 0, 0, ""},
    {"dllp", "Delay LP Freq", "Hz", "float", 200, 20000, 9000, true, 0, 0, ""},
    {"dlbellf", "Delay Bell Freq", "Hz", "float", 200, 8000, 1200, true, 0, 0, ""},
    {"dlbellg", "Delay Bell Gain", "%", "float", 0, 100, 0, false, 0, 0, ""},
    {"dlmix", "Delay Mix", "%", "float", 0, 100, 25, false, 0, 0, ""},
    {"rvon", "Reverb On", "", "bool", 0, 1, 0, false, 2, 0, ""},
    {"rvpre", "Reverb Pre-Delay", "ms", "float", 0, 150, 12, false, 0, 0, ""},
    {"rvtime", "Reverb Time", "s", "float", 0.3, 8, 2, true, 1, 0, ""},
    {"rvlocut", "Reverb Lo Cut", "Hz", "float", 20, 1000, 120, true, 0, 0, ""},
    {"rvdiff", "Reverb Diffusion", "%", "float", 0, 100, 60, false, 0, 0, ""},
    {"rvwid", "Reverb Width", "%", "float", 0, 100, 80, false, 0, 0, ""},
    {"rvmix", "Reverb Mix", "%", "float", 0, 100, 25, false, 0, 0, ""},
    {"flavmode", "Flavour", "", "choice", 0, 3, 0, false, 2, 4, "Neutral|Radio|Phone|Tape"},
    {"flavdep", "Flavour Depth", "%", "float", 0, 100, 50, false, 0, 0, ""},
    {"flavdrv", "Flavour Distortion", "%", "float", 0, 100, 0, false, 0, 0, ""},
    {"flavnz", "Flavour Noise", "%", "float", 0, 100, 0, false, 0, 0, ""},
    {"flavflt", "Flavour Flutter", "%", "float", 0, 100, 0, false, 0, 0, ""},
    {"modelb", "Sound B", "", "choice", 0, 3, 3, false, 2, 4, "Choir|Cello|Flute|Violins"},
    {"transa", "Transpose A", "", "choice", 0, 2, 1, false, 2, 3, "-12|0|+12"},
    {"transb", "Transpose B", "", "choice", 0, 2, 1, false, 2, 3, "-12|0|+12"},
    {"blend", "Blend", "%", "float", 0, 100, 0, false, 0, 0, ""},
    {"tspeed", "Tape Speed", "%", "float", -100, 100, 0, false, 0, 0, ""},
};

// One factory program, stated as the list of parameters it sets. The overrides use the ids, units
// and choice labels of the parameter table, so renaming an id or a label there means changing the
// programs that use it as well.
struct ExpectedProgram {
    // The full display name, which may contain spaces and signs, as "Violins + Choir" and "Lo-Fi
    // Radio" do.
    const char* name;
    // The number of pairs in overrides, which is its number of commas plus one: "Phone Call Choir"
    // has seven commas and states 8. Stated separately, it exposes a pair lost or added while
    // editing the text. Pairs that repeat a default count too, such as loop "Loop" or clean off.
    int pairCount;
    // Every program begins with model, loop and flavmode and ends with level. Numbers are in the
    // parameter's own unit, so atk 900 is 900 ms and rvtime 1.8 is 1.8 s. Quotes mark a choice
    // label and not an index: transa "0" is the label at index 1. The rows use raw string literals
    // so that these quotes need no escaping.
    const char* overrides;  // id value, id "choice", id on|off; comma separated, in order
};

// clang-format off
inline constexpr ExpectedProgram kExpectedPrograms[] = {
    {"Choir Classic", 9, R"(model "Choir", loop "Loop", flavmode "Neutral", age 30, clean off, rvon on, rvtime 1.8, rvmix 18, level -0.8)"},
    {"Choir Swell", 11, R"(model "Choir", loop "Loop", flavmode "Neutral", atk 900, rel 900, age 25, rvon on, rvtime 3.4, rvmix 26, rvpre 25, level -0.9)"},
    {"Choir Tape Worn", 11, R"(model "Choir", loop "Loop", flavmode "Tape", age 75, clean off, flavdep 45, flavflt 20, rvon on, rvtime 1.6, rvmix 16, level -0.2)"},
    {"Choir Cathedral", 13, R"(model "Choir", loop "Loop", flavmode "Neutral", atk 350, rel 1500, age 20, rvon on, rvtime 6, rvmix 42, rvlocut 180, rvpre 40, rvwid 100, level -1.4)"},
    {"Choir Whisper", 13, R"(model "Choir", loop "Loop", flavmode "Neutral", formant -45, cutoff 4800, velamp 70, atk 120, clean on, age 40, rvon on, rvtime 2.4, rvmix 24, level 2.3)"},
    {"Violins Dream", 15, R"(model "Violins", loop "Loop", flavmode "Neutral", atk 30, rel 500, age 35, mwvib 60, rvon on, rvtime 2.6, rvmix 24, dlon on, dltime 420, dlfb 30, dlmix 14, level 0.9)"},
    {"Violins Pop", 15, R"(model "Violins", loop "Loop", flavmode "Neutral", atk 4, rel 90, compon on, compthr -20, compratio 3.5, compgain 4, clean on, formant 25, rvon on, rvtime 1.2, rvmix 14, level 0.9)"},
    {"Violins Vibrato", 11, R"(model "Violins", loop "Loop", flavmode "Neutral", mwvib 100, atvib 60, vibspd 5.9, age 25, rvon on, rvtime 2, rvmix 18, level -0.4)"},
    {"Cello Mournful", 13, R"(model "Cello", loop "Loop", flavmode "Neutral", atk 60, rel 450, formant -25, age 45, mwvib 50, rvon on, rvtime 3, rvmix 22, cutoff 6500, level -0.5)"},
    {"Cello Slow Bow", 11, R"(model "Cello", loop "Loop", flavmode "Neutral", atk 700, rel 900, age 30, rvon on, rvtime 3.2, rvmix 24, eqlomid 2, level -1)"},
    {"Flute Classic", 9, R"(model "Flute", loop "Loop", flavmode "Neutral", age 35, mwvib 45, rvon on, rvtime 1.6, rvmix 18, level -1.4)"},
    {"Flute Breath", 13, R"(model "Flute", loop "Loop", flavmode "Neutral", atk 40, rel 260, clean off, keyonlvl 60, age 45, formant 20, rvon on, rvtime 2.2, rvmix 20, level -2.3)"},
    {"Flute Echo", 13, R"(model "Flute", loop "Loop", flavmode "Neutral", age 30, dlon on, dltime 480, dlratio 20, dlfb 45, dlmix 30, rvon on, rvtime 2, rvmix 16, level 1.6)"},
    {"Flute Cassette", 12, R"(model "Flute", loop "Loop", flavmode "Phone", age 70, flavdep 30, flavnz 25, flavflt 25, clean off, rvon on, rvtime 1.2, rvmix 14, level -0.6)"},
    {"Flute Lead", 18, R"(model "Flute", loop "Loop", flavmode "Neutral", poly 4, atk 6, rel 140, mwvib 70, age 20, clean on, compon on, compthr -22, compratio 3, compgain 4, dlon on, dltime 360, dlfb 25, dlmix 16, level 2.8)"},
    {"Warm Pad", 12, R"(model "Violins", loop "Loop", flavmode "Neutral", atk 500, rel 900, age 25, cutoff 3400, formant -30, rvon on, rvtime 3.4, rvmix 28, level 1.3)"},
    {"Cloud Pad", 14, R"(model "Choir", loop "Loop", flavmode "Neutral", atk 1600, rel 1800, age 20, cutoff 5500, clean on, rvon on, rvtime 5.2, rvmix 40, rvwid 100, rvpre 35, level -1)"},
    {"Aged Pad", 13, R"(model "Cello", loop "Loop", flavmode "Tape", atk 450, rel 1000, age 90, flavdep 40, flavflt 35, cutoff 4200, rvon on, rvtime 2.8, rvmix 26, level -0.7)"},
    {"Dark Pad", 13, R"(model "Choir", loop "Loop", flavmode "Neutral", atk 700, rel 1200, cutoff 1800, formant -60, age 30, rvon on, rvtime 4, rvmix 30, rvlocut 90, level 1.8)"},
    {"Glass Pad", 18, R"(model "Violins", loop "Loop", flavmode "Neutral", atk 900, rel 1400, formant 60, cutoff 12000, clean on, age 15, dlon on, dltime 520, dlratio -25, dlfb 40, dlmix 26, rvon on, rvtime 4.4, rvmix 30, level -1.5)"},
    {"Lo-Fi Radio", 12, R"(model "Violins", loop "Loop", flavmode "Radio", age 80, flavdep 70, flavnz 30, flavflt 20, clean off, rvon on, rvtime 1, rvmix 12, level -1.9)"},
    {"Phone Call Choir", 8, R"(model "Choir", loop "Loop", flavmode "Phone", age 55, flavdep 75, flavnz 25, clean off, level -2.2)"},
    {"Wobbly Tape", 12, R"(model "Flute", loop "Loop", flavmode "Tape", age 100, flavflt 70, clean off, flavdep 35, mwvib 60, rvon on, rvtime 1.8, rvmix 16, level -0.6)"},
    {"Dusty Cassette", 14, R"(model "Cello", loop "Loop", flavmode "Tape", age 85, flavdep 60, flavdrv 25, flavnz 45, flavflt 30, clean off, cutoff 7000, rvon on, rvtime 1.4, rvmix 14, level 0.8)"},
    {"Crunchy Spool", 12, R"(model "Violins", loop "Loop", flavmode "Tape", age 40, flavdrv 60, flavdep 35, compon on, compthr -24, compratio 4, compgain 6, clean off, level 1.6)"},
    {"Horror Choir", 15, R"(model "Choir", loop "Loop", flavmode "Neutral", age 95, formant -80, flavnz 40, flavflt 45, atk 300, rel 1600, tune -25, rvon on, rvtime 6.5, rvmix 45, rvwid 100, level 3.3)"},
    {"Echo Chamber", 14, R"(model "Violins", loop "Loop", flavmode "Neutral", atk 200, rel 700, dlon on, dltime 620, dlratio 30, dlfb 62, dlmix 40, rvon on, rvtime 4.5, rvmix 34, level 3.2)"},
    {"Slow Motion", 13, R"(model "Cello", loop "Loop", flavmode "Neutral", atk 1800, rel 2400, age 60, flavflt 30, rvon on, rvtime 6, rvmix 38, rvpre 60, cutoff 4500, level -1.4)"},
    {"Drone Cello", 15, R"(model "Cello", loop "Loop", flavmode "Neutral", atk 1200, rel 2000, poly 6, age 50, formant -50, cutoff 2600, rvon on, rvtime 5.5, rvmix 34, eqlow 3, eqon on, level -0.7)"},
    {"Sci-Fi Flute", 17, R"(model "Flute", loop "Loop", flavmode "Neutral", mwvib 100, atvib 100, vibspd 7.5, formant 45, age 60, dlon on, dltime 700, dlratio 40, dlfb 72, dlmix 42, rvon on, rvtime 3.6, rvmix 28, level 1)"},
    {"Violins + Choir", 10, R"(model "Violins", loop "Loop", flavmode "Neutral", modelb "Choir", blend 50, age 30, rvon on, rvtime 2.4, rvmix 22, level -0.8)"},
    {"Cello + Flute", 11, R"(model "Cello", loop "Loop", flavmode "Neutral", modelb "Flute", blend 45, age 35, mwvib 40, rvon on, rvtime 2, rvmix 18, level -0.6)"},
    {"Choir Octave Up", 12, R"(model "Choir", loop "Loop", flavmode "Neutral", modelb "Choir", transb "+12", blend 40, atk 60, age 25, rvon on, rvtime 3, rvmix 24, level -1.9)"},
    {"Deep Choir", 13, R"(model "Choir", loop "Loop", flavmode "Neutral", modelb "Choir", transa "0", transb "-12", blend 50, cutoff 6000, age 30, rvon on, rvtime 3.4, rvmix 26, level -1.7)"},
    {"Flute Strings Octave", 11, R"(model "Flute", loop "Loop", flavmode "Neutral", modelb "Violins", transb "+12", blend 35, age 30, rvon on, rvtime 2.2, rvmix 20, level -0.8)"},
    {"Slow Tape Choir", 11, R"(model "Choir", loop "Loop", flavmode "Neutral", tspeed -35, age 50, flavflt 30, atk 80, rvon on, rvtime 2.8, rvmix 22, level -0.6)"},
};
// clang-format on

}  // namespace spoolcraft::test
