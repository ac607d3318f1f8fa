// Plain values the voice engine works with, in their units. The instrument fills them from
// its parameters when a stage runs: note handling at every event, the renderer at every span.
// Switches arrive as bools, choices and whole numbers already rounded. The field defaults
// are the parameter defaults of a new instrument.
#pragma once

namespace spoolcraft {

struct NoteSettings {
    int model = 0;       // sound A: 0 choir, 1 cello, 2 flute, 3 violins
    int modelB = 3;      // sound B
    int polyphony = 16;  // voices a new note may use before stealing, 1 to 40
    float keyOnLevelPercent = 35.0f;
    bool keyOnClick = true;
    float keyOffLevelPercent = 25.0f;
    bool keyOffClick = true;
    float startPercent = 0.0f;  // of 3 s of tape
    float attackMs = 8.0f;
    float releaseMs = 120.0f;
    float velocityAmountPercent = 40.0f;
    float blendPercent = 0.0f;    // 0 sound A alone, 100 sound B alone
    int transposeSemitonesA = 0;  // -12, 0 or +12
    int transposeSemitonesB = 0;
    int bendRangeSemitones = 2;

    bool operator==(const NoteSettings&) const = default;
};

struct VoiceRenderSettings {
    bool looping = true;  // false: every tape plays once ("One Shot")
    float agePercent = 30.0f;
    float tuneCents = 0.0f;
    float tapeSpeedPercent = 0.0f;  // +-100 % moves every voice +-1200 cents
    float flutterPercent = 0.0f;
    float blendPercent = 0.0f;
    float attackMs = 8.0f;
    float releaseMs = 120.0f;
    float vibratoSpeedHz = 5.5f;
    float modWheelVibratoPercent = 40.0f;
    float pressureVibratoPercent = 0.0f;

    bool operator==(const VoiceRenderSettings&) const = default;
};

}  // namespace spoolcraft
