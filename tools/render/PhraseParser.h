// A short phrase typed on the command line, read against a fixed tempo:
//
//   C4:1 E4:1 G4:2 | C4+E4+G4:4@80 r:1 62:1/2
//
// Each blank-separated token is a note or chord (pitches joined by '+') or a rest 'r',
// then ':' and its length in beats (a number or a fraction; 1 when left out), then
// optionally '@' and a velocity 1..127. A pitch is a letter A-G, any '#' or 'b', and an
// octave from -1 to 9 (C4 is MIDI key 60), or a plain MIDI key number. '|' marks bars for
// the reader and is skipped. Notes of a token start together and end after its length,
// then the next token starts.
#pragma once

#include <string_view>

#include "tools/render/Score.h"

namespace spoolcraft::tools {

// A chord progression and a short figure in the middle of the keyboard, about ten seconds.
inline constexpr std::string_view kDemoPhrase =
    "C4+E4+G4:2 A3+C4+E4:2 F3+A3+C4:2 G3+B3+D4:2 | E4:1/2 G4:1/2 C5:1 G4:1 E4:1 | C4+E4+G4+C5:4";
inline constexpr double kDemoTempoBpm = 96.0;

// Throws ToolError naming the token that could not be read.
Score parsePhrase(std::string_view text, double bpm, int defaultVelocity);

// A pitch alone ("F#3", "Bb2", "60"); -1 when it is not one.
int parsePitch(std::string_view text);

}  // namespace spoolcraft::tools
