// The instrument's parameters as the plain settings of its stages. Only the instrument reads
// its parameter table; the voice engine and the effects chain get these structs. Switches
// are read as on from 0.5, choices and whole numbers are rounded here, once, by the shared
// rule (nearest, halves away from zero) and held to their choices.
#pragma once

#include <algorithm>

#include "dsp/Rounding.h"
#include "effects/common/ChainSettings.h"
#include "instrument/ParameterIndex.h"
#include "tapes/TapeSet.h"
#include "voices/VoiceSettings.h"

namespace spoolcraft {

// The transpose choices "-12", "0", "+12" in semitones.
inline int transposeSemitones(float choice) { return (std::clamp(dsp::roundToInt(choice), 0, 2) - 1) * 12; }

// `plain(ParameterIndex)` returns a parameter's current plain value as a float.
template <class PlainValue>
NoteSettings readNoteSettings(PlainValue&& plain) {
    NoteSettings s;
    s.model = std::clamp(dsp::roundToInt(plain(kModel)), 0, kModelCount - 1);
    s.modelB = std::clamp(dsp::roundToInt(plain(kModelB)), 0, kModelCount - 1);
    s.polyphony = dsp::roundToInt(plain(kPoly));
    s.keyOnLevelPercent = plain(kKeyOnLevel);
    s.keyOnClick = dsp::switchOn(plain(kKeyOn));
    s.keyOffLevelPercent = plain(kKeyOffLevel);
    s.keyOffClick = dsp::switchOn(plain(kKeyOff));
    s.startPercent = plain(kStart);
    s.attackMs = plain(kAttack);
    s.releaseMs = plain(kRelease);
    s.velocityAmountPercent = plain(kVelAmp);
    s.blendPercent = plain(kBlend);
    s.transposeSemitonesA = transposeSemitones(plain(kTransposeA));
    s.transposeSemitonesB = transposeSemitones(plain(kTransposeB));
    s.bendRangeSemitones = dsp::roundToInt(plain(kBend));
    return s;
}

template <class PlainValue>
VoiceRenderSettings readVoiceRenderSettings(PlainValue&& plain) {
    VoiceRenderSettings s;
    s.looping = dsp::roundToInt(plain(kLoop)) == 0;  // choice 0 "Loop", 1 "One Shot"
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

template <class PlainValue>
ChainSettings readChainSettings(PlainValue&& plain) {
    ChainSettings s;
    s.levelDb = plain(kLevel);
    s.clean = dsp::switchOn(plain(kClean));
    s.formantPercent = plain(kFormant);
    s.cutoffHz = plain(kCutoff);
    s.compressorOn = dsp::switchOn(plain(kCompOn));
    s.compressorThresholdDb = plain(kCompThreshold);
    s.compressorRatio = plain(kCompRatio);
    s.compressorAttackMs = plain(kCompAttack);
    s.compressorReleaseMs = plain(kCompRelease);
    s.compressorMakeupDb = plain(kCompGain);
    s.equaliserOn = dsp::switchOn(plain(kEqOn));
    s.eqLowDb = plain(kEqLow);
    s.eqLowMidDb = plain(kEqLowMid);
    s.eqHighMidDb = plain(kEqHighMid);
    s.eqHighDb = plain(kEqHigh);
    s.delayOn = dsp::switchOn(plain(kDelayOn));
    s.delayTimeMs = plain(kDelayTime);
    s.delayRatioPercent = plain(kDelayRatio);
    s.delayFeedbackPercent = plain(kDelayFeedback);
    s.delayLowpassHz = plain(kDelayLowpass);
    s.delayBellHz = plain(kDelayBellFreq);
    s.delayBellGainPercent = plain(kDelayBellGain);
    s.delayMixPercent = plain(kDelayMix);
    s.reverbOn = dsp::switchOn(plain(kReverbOn));
    s.reverbPreDelayMs = plain(kReverbPreDelay);
    s.reverbTimeSeconds = plain(kReverbTime);
    s.reverbLowCutHz = plain(kReverbLowCut);
    s.reverbDiffusionPercent = plain(kReverbDiffusion);
    s.reverbWidthPercent = plain(kReverbWidth);
    s.reverbMixPercent = plain(kReverbMix);
    s.flavourMode = std::clamp(dsp::roundToInt(plain(kFlavourMode)), 0, 3);
    s.flavourDepthPercent = plain(kFlavourDepth);
    s.flavourDrivePercent = plain(kFlavourDrive);
    s.flavourNoisePercent = plain(kFlavourNoise);
    return s;
}

}  // namespace spoolcraft
