// The tapes the instrument tests play, chosen so that every output sample can be worked out
// by hand. Tapes play as 44.1 kHz recordings: at that rate a key on its own tape reads one
// sample per frame.
//
//   choir    every key's tape holds one value throughout, 512 * (key - 28): 16384 at key 60.
//            Loop end 7000, length 3000, crossfade 1000: plain reads up to position 6000.
//   cello    ramps for keys 43, 48, 53, 60, 62 and 77 only: sample i of key k's tape is
//            rampOffset(k) + i, which the cubic read reproduces exactly, so the output tells
//            the position. Loop end 10000, length 5000, crossfade 4000 (from position 6000).
//   flute    keys 55 to 65: a sine of period 100 looping over whole periods (end 5000,
//            length 3000, crossfade 1000). Keys 66 to 70: silent tapes, a voice that adds
//            nothing. Every other key has no tape: the note gets no voice, only its click.
//   violins  keys 55 to 65 hold 4096; the manifest's loop is too short and is rejected, so
//            the tape plays once even in "Loop" mode. The other keys have no tape.
//   clicks   click k of every model holds 16384 for 100 * k samples.
// The tapes are no longer than the tests need: every test loads them into a new instance.
#pragma once

#include <cstdint>

#include "tests/support/ContentFolder.h"

namespace spoolcraft::test::tapes {

constexpr int kChoir = 0;
constexpr int kCello = 1;
constexpr int kFlute = 2;
constexpr int kViolins = 3;

constexpr int kChoirSamples = 8000;
constexpr int kChoirLoopEnd = 7000;
constexpr int kChoirLoopLength = 3000;
constexpr int kChoirCrossfade = 1000;
inline int16_t choirValue(int tapeKey) { return static_cast<int16_t>(512 * (tapeKey - 28)); }

constexpr int kCelloSamples = 12000;
constexpr int kCelloLoopEnd = 10000;
constexpr int kCelloLoopLength = 5000;
constexpr int kCelloCrossfade = 4000;
inline int rampOffset(int tapeKey) { return 256 * (tapeKey - 43); }
constexpr int kCelloKeys[] = {43, 48, 53, 60, 62, 77};

constexpr int kFluteSamples = 6000;
constexpr int kFluteFirstSineKey = 55;
constexpr int kFluteLastSineKey = 65;
constexpr int kFluteFirstSilentKey = 66;
constexpr int kFluteLastSilentKey = 70;
constexpr int kSinePeriod = 100;
constexpr double kSineAmplitude = 12000.0;
constexpr int kFluteLoopEnd = 5000;
constexpr int kFluteLoopLength = 3000;
constexpr int kFluteCrossfade = 1000;
int16_t sineSample(int index);

constexpr int kViolinFirstKey = 55;
constexpr int kViolinLastKey = 65;
constexpr int kViolinSamples = 6000;
constexpr int16_t kViolinValue = 4096;

constexpr int16_t kClickValue = 16384;
inline int clickSamples(int number) { return 100 * number; }

// Writes the manifest, every tape and the clicks of all four models.
void writeInstrumentTapes(const ContentFolder& folder);

}  // namespace spoolcraft::test::tapes
