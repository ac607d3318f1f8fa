// One audio block as the instrument's render sees it. Built on the stack for each block.
#pragma once

#include <cstdint>

#include "framework/MidiEvent.h"

namespace mpc {

struct ProcessContext {
    float** inputs = nullptr;
    float** outputs = nullptr;
    int32_t numInputs = 0;
    int32_t numOutputs = 0;
    int32_t numFrames = 0;
    const MidiEvent* events = nullptr;  // sorted by frame; valid only during render
    int32_t numEvents = 0;
    double sampleRate = 44100.0;

    // Transport, as far as the host told it; the defaults stand for "no host transport".
    bool hasTransport = false;
    bool isPlaying = false;
    bool isRecording = false;
    bool isLooping = false;
    bool tempoValid = false;
    bool ppqValid = false;
    double tempo = 120.0;
    double ppqPosition = 0.0;
    double barStartPosition = 0.0;
    double loopStart = 0.0;
    double loopEnd = 0.0;
    double samplePosition = 0.0;
    int32_t timeSigNumerator = 4;
    int32_t timeSigDenominator = 4;
};

}  // namespace mpc
