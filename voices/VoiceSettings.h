// Plain parameter values the voice engine works with. The instrument fills them from its
// parameters when a stage runs: note handling at every event, the renderer at every span.
// Choice and integer values arrive as plain floats and are rounded where they are used.
// The field defaults are the parameter defaults of a new instrument.
#pragma once

#include "instrument/ParameterIndex.h"

namespace spoolcraft {

struct NoteSettings {
    float model = 0.0f;               // sound A: 0 choir, 1 cello, 2 flute, 3 violins
    float modelB = 3.0f;              // sound B
    float poly = 16.0f;               // voices a new note may use before stealing, 1 to 40
    float keyOnLevelPercent = 35.0f;
    float keyOn = 1.0f;               // switch: on at 0.5 or more
    float keyOffLevelPercent = 25.0f;
    float keyOff = 1.0f;
    float startPercent = 0.0f;        // of 3 s of tape
    float attackMs = 8.0f;
    float releaseMs = 120.0f;
    float velocityAmountPercent = 40.0f;
    float blendPercent = 0.0f;        // 0 sound A alone, 100 sound B alone
    float transposeA = 1.0f;          // 0 "-12", 1 "0", 2 "+12"
    float transposeB = 1.0f;
    float bendRangeSemitones = 2.0f;
};

struct VoiceRenderSettings {
    float loopMode = 0.0f;            // 0 "Loop", 1 "One Shot"
    float agePercent = 30.0f;
    float tuneCents = 0.0f;
    float tapeSpeedPercent = 0.0f;    // +-100 % moves every voice +-1200 cents
    float flutterPercent = 0.0f;
    float blendPercent = 0.0f;
    float attackMs = 8.0f;
    float releaseMs = 120.0f;
    float vibratoSpeedHz = 5.5f;
    float modWheelVibratoPercent = 40.0f;
    float pressureVibratoPercent = 0.0f;
};

// `plain(ParameterIndex)` returns a parameter's current plain value as a float.
template <class PlainValue>
NoteSettings readNoteSettings(PlainValue&& plain) {
    NoteSettings s;
    s.model = plain(kModel);
    s.modelB = plain(kModelB);
    s.poly = plain(kPoly);
    s.keyOnLevelPercent = plain(kKeyOnLevel);
    s.keyOn = plain(kKeyOn);
    s.keyOffLevelPercent = plain(kKeyOffLevel);
    s.keyOff = plain(kKeyOff);
    s.startPercent = plain(kStart);
    s.attackMs = plain(kAttack);
    s.releaseMs = plain(kRelease);
    s.velocityAmountPercent = plain(kVelAmp);
    s.blendPercent = plain(kBlend);
    s.transposeA = plain(kTransposeA);
    s.transposeB = plain(kTransposeB);
    s.bendRangeSemitones = plain(kBend);
    return s;
}

template <class PlainValue>
VoiceRenderSettings readVoiceRenderSettings(PlainValue&& plain) {
    VoiceRenderSettings s;
    s.loopMode = plain(kLoop);
    s.agePercent = plain(kAge);
    s.tuneCents = plain(kTune);
    s.tapeSpeedPercent = plain(kTapeSpeed);
    s.flutterPercent = plain(kFlavourFlutter);
    s.blendPercent = plain(kBlend);
    s.attackMs = plain(kAttack);
    s.releaseMs = plain(kRelease);
    s.vibratoSpeedHz = plain(kVibSpeed);
    s.modWheelVibratoPercent = plain(kModWheelVib);
    s.pressureVibratoPercent = plain(kAftertouchVib);
    return s;
}

}  // namespace spoolcraft
