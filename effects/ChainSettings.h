// Every parameter value the effects chain reads, in plain units, named by the parameter
// ids. The instrument fills one at the start of each block; the chain never reads the
// parameter model itself. Defaults are the parameter table's. Switches count as on from
// 0.5; flavmode is rounded to the nearest choice.
#pragma once

#include "instrument/ParameterIndex.h"

namespace spoolcraft {

struct ChainSettings {
    float level = -3.0f;  // dB

    float clean = 0.0f;       // switch
    float formant = 0.0f;     // %, -100..100
    float cutoff = 16000.0f;  // Hz

    float compon = 0.0f;      // switch
    float compthr = -18.0f;   // dB
    float compratio = 3.0f;   // :1
    float compatk = 10.0f;    // ms
    float comprel = 200.0f;   // ms
    float compgain = 3.0f;    // dB

    float eqon = 0.0f;     // switch
    float eqlow = 0.0f;    // dB
    float eqlomid = 0.0f;  // dB
    float eqhimid = 0.0f;  // dB
    float eqhigh = 0.0f;   // dB

    float dlon = 0.0f;        // switch
    float dltime = 380.0f;    // ms
    float dlratio = 0.0f;     // %, -100..100
    float dlfb = 35.0f;       // %
    float dllp = 9000.0f;     // Hz
    float dlbellf = 1200.0f;  // Hz
    float dlbellg = 0.0f;     // %
    float dlmix = 25.0f;      // %

    float rvon = 0.0f;      // switch
    float rvpre = 12.0f;    // ms
    float rvtime = 2.0f;    // s
    float rvlocut = 120.0f; // Hz
    float rvdiff = 60.0f;   // %
    float rvwid = 80.0f;    // %
    float rvmix = 25.0f;    // %

    float flavmode = 0.0f;  // choice: Neutral, Radio, Phone, Tape
    float flavdep = 50.0f;  // %
    float flavdrv = 0.0f;   // %
    float flavnz = 0.0f;    // %
};

inline bool switchOn(float plainValue) { return plainValue >= 0.5f; }

// `plain(ParameterIndex)` returns a parameter's current plain value as a float.
template <class PlainValue>
ChainSettings readChainSettings(PlainValue&& plain) {
    ChainSettings s;
    s.level = plain(kLevel);
    s.clean = plain(kClean);
    s.formant = plain(kFormant);
    s.cutoff = plain(kCutoff);
    s.compon = plain(kCompOn);
    s.compthr = plain(kCompThreshold);
    s.compratio = plain(kCompRatio);
    s.compatk = plain(kCompAttack);
    s.comprel = plain(kCompRelease);
    s.compgain = plain(kCompGain);
    s.eqon = plain(kEqOn);
    s.eqlow = plain(kEqLow);
    s.eqlomid = plain(kEqLowMid);
    s.eqhimid = plain(kEqHighMid);
    s.eqhigh = plain(kEqHigh);
    s.dlon = plain(kDelayOn);
    s.dltime = plain(kDelayTime);
    s.dlratio = plain(kDelayRatio);
    s.dlfb = plain(kDelayFeedback);
    s.dllp = plain(kDelayLowpass);
    s.dlbellf = plain(kDelayBellFreq);
    s.dlbellg = plain(kDelayBellGain);
    s.dlmix = plain(kDelayMix);
    s.rvon = plain(kReverbOn);
    s.rvpre = plain(kReverbPreDelay);
    s.rvtime = plain(kReverbTime);
    s.rvlocut = plain(kReverbLowCut);
    s.rvdiff = plain(kReverbDiffusion);
    s.rvwid = plain(kReverbWidth);
    s.rvmix = plain(kReverbMix);
    s.flavmode = plain(kFlavourMode);
    s.flavdep = plain(kFlavourDepth);
    s.flavdrv = plain(kFlavourDrive);
    s.flavnz = plain(kFlavourNoise);
    return s;
}

}  // namespace spoolcraft
