// The voice renderer written out frame by frame in the most direct way, without any of the
// engine's chunk-level shortcuts. The engine must produce bit-identical output and state;
// the benchmark also times it as the baseline the shortcuts are measured against.
#pragma once

#include <algorithm>
#include <cmath>

#include "dsp/EqualPowerFade.h"
#include "dsp/FastMath.h"
#include "dsp/Units.h"
#include "voices/VoiceEngine.h"

namespace spoolcraft::test {

// Fits a Catmull-Rom cubic through the four samples around p, with b and d as the neighbours on
// either side. It gives b at x = 0 and d at x = 1, in raw sample units, so callers divide by
// 32768. The tape must hold at least one sample, or the clamp's bounds cross.
inline float referenceCubic(const TapeSlot& tape, double p) {
    const int c = static_cast<int>(tape.samples.size());
    // The cast truncates toward zero, so a p below 0, which a crossfade's second read can produce,
    // gives x at or below 0: -3.25 becomes i = -3, x = -0.25.
    const long long i = static_cast<long long>(p);
    const float x = static_cast<float>(p - static_cast<double>(i));
    const auto tap = [&](long long k) {
        return static_cast<float>(tape.samples[static_cast<size_t>(std::clamp<long long>(k, 0, c - 1))]);
    };
    const float a = tap(i - 1), b = tap(i), d = tap(i + 1), e = tap(i + 2);
    return b + x * ((d - a) / 2 + x * (a - 2.5f * b + 2 * d - e / 2 + x * (1.5f * (b - d) + (e - a) / 2)));
}

// Adds frames a up to b onto what the buffers already hold. Pitch is settled once per chunk of at
// most 32 frames, then controllers, voices and clicks move frame by frame. Chunks count from a, so
// a 70-frame span runs as 32, 32 and 6, and splitting a span elsewhere changes the pitch steps and
// the random draws.
inline void referenceRender(VoiceEngine& engine, float* left, float* right, int a, int b, const VoiceRenderSettings& s,
                            dsp::RandomGenerator& random) {
    const float pi = 3.14159265f;
    const float fs = engine.sampleRate;
    const int loopMode = s.looping ? 0 : 1;
    const float age = s.agePercent * 0.01f;
    const float flutterDepth = s.flutterPercent * 0.01f * 14;
    // Equal-power blend: 50 percent gives beta = pi/4 and both gains about 0.707.
    const float beta = s.blendPercent * 0.01f * pi / 2;
    const float gA = std::cos(beta), gB = std::sin(beta);
    for (int start = a; start < b; start += 32) {
        const int n = std::min(32, b - start);
        for (Voice& v : engine.voices)
            if (v.envelope.stage != EnvelopeStage::Idle) v.envelope.refresh(s.attackMs, s.releaseMs);
        // Reads the controllers before this chunk's frames glide them, so the depth lags by up to
        // a chunk.
        const float depth = std::clamp(engine.controllers.modWheel.current * s.modWheelVibratoPercent * 0.01f +
                                           engine.controllers.pressure.current * s.pressureVibratoPercent * 0.01f,
                                       0.0f, 1.0f);
        // Phases count in turns: 6 Hz over 32 frames at 48000 adds 0.004. This one moves even when
        // no voice sounds.
        engine.vibratoPhase += s.vibratoSpeedHz * n / fs;
        engine.vibratoPhase -= std::floor(engine.vibratoPhase);
        const float vib = depth * dsp::fastSinOfTurns(engine.vibratoPhase) * 40;
        // All terms are in cents; a tape speed of 100 percent adds 1200, an octave.
        const float P = vib + s.tuneCents + s.tapeSpeedPercent * 12 + engine.pitchBendSemitones * 100;
        struct Entry {
            Voice* v;
            float sA, sB;
        } list[40];
        int count = 0;
        for (Voice& v : engine.voices) {
            if (v.envelope.stage == EnvelopeStage::Idle || (v.tapeA == nullptr && v.tapeB == nullptr)) continue;
            // One draw per listed voice per chunk, in voice order and after the skip above.
            // Drawing for skipped voices would shift the random state the tests compare.
            const float r = random.draw();
            v.wowPhase += 0.55f * n / fs;
            v.wowPhase -= std::floor(v.wowPhase);
            v.flutterPhase += 6.3f * n / fs;
            v.flutterPhase -= std::floor(v.flutterPhase);
            // Two smoothing filters in series; drift must follow the noise value just updated.
            v.noise += (r - v.noise) * 0.02f;
            v.drift += (v.noise - v.drift) * 0.05f;
            const float w = dsp::fastSinOfTurns(v.wowPhase), f = dsp::fastSinOfTurns(v.flutterPhase);
            const float cents = P + flutterDepth * f + age * (2.5f * f + 7 * w + 8 * v.drift);
            const float k = dsp::centsToRatio(cents);
            list[count++] = {&v, v.incrementA * k, v.incrementB * k};
        }
        for (int frame = start; frame < start + n; ++frame) {
            for (SmoothedController* c : {&engine.controllers.modWheel, &engine.controllers.pressure}) {
                c->current = c->current + c->coefficient * (c->target - c->current);
                // Snaps onto the target once close, which ends the exponential approach at the
                // exact value.
                if (std::fabs(c->current - c->target) < 0.000001f) c->current = c->target;
            }
            float L = 0, R = 0;
            for (int i = 0; i < count; ++i) {
                Voice& v = *list[i].v;
                // A listed voice can fall idle partway through the chunk.
                if (v.envelope.stage == EnvelopeStage::Idle) continue;
                float y = 0;
                const TapeSlot** tapes[2] = {&v.tapeA, &v.tapeB};
                double* positions[2] = {&v.positionA, &v.positionB};
                const float gains[2] = {gA, gB};
                const float steps[2] = {list[i].sA, list[i].sB};
                for (int sound = 0; sound < 2; ++sound) {
                    const TapeSlot* t = *tapes[sound];
                    if (t == nullptr) continue;
                    double& p = *positions[sound];
                    const float g = gains[sound];
                    // A sound too quiet to read still moves its position below, so it can wrap or
                    // end unheard.
                    if (g > 0.0005f) {
                        if (loopMode == 0 && t->loopLength >= 1 && p >= t->loopEnd - t->crossfade) {
                            // Without a crossfade there is nothing to divide by below; a position
                            // at or past the loop end is read one loop length back.
                            if (t->crossfade == 0) {
                                y += g * referenceCubic(*t, p - t->loopLength) / 32768;
                            } else {
                                // Runs from 0 to pi/2 across the crossfade: with loopEnd 5000,
                                // crossfade 1500 and p = 4250 it is pi/4.
                                const float tt =
                                    static_cast<float>((p - (t->loopEnd - t->crossfade)) / t->crossfade) * (pi / 2);
                                const dsp::FadeGains fade = dsp::equalPowerGains(tt);
                                // The incoming read sits one loop length back, exactly where the
                                // wrap below puts the position, so the sound carries on without a
                                // jump.
                                y += g *
                                     (fade.out * referenceCubic(*t, p) +
                                      fade.in * referenceCubic(*t, p - t->loopLength)) /
                                     32768;
                            }
                        } else {
                            y += g * referenceCubic(*t, p) / 32768;
                        }
                    }
                    p += steps[sound];
                    if (loopMode == 0 && t->loopLength > 0) {
                        // Subtracts a single loop length, so a step longer than the loop can leave
                        // p past the end.
                        if (p >= t->loopEnd) p -= t->loopLength;
                    } else if (p >= static_cast<double>(t->samples.size()) - 4) {
                        *tapes[sound] = nullptr;
                    }
                }
                // When the last tape ends, this frame's y is dropped and the envelope does not
                // step.
                if (v.tapeA == nullptr && v.tapeB == nullptr) {
                    v.envelope.stage = EnvelopeStage::Idle;
                    v.envelope.level = 0;
                    continue;
                }
                const float E = v.envelope.step();
                const float out = y * E * v.velocityGain;
                L += v.panLeft * out;
                R += v.panRight * out;
            }
            for (ClickPlayer& c : engine.clickPlayers) {
                if (c.tape == nullptr) continue;
                const float out = c.gain * c.tape->samples[static_cast<size_t>(c.index)] / 32768;
                L += out;
                R += out;
                // Tested after the increment, so the last sample is heard before the player is
                // freed.
                if (++c.index == static_cast<int>(c.tape->samples.size())) c.tape = nullptr;
            }
            // The tests may pass one buffer as both sides; it then receives the sum.
            left[frame] += 0.5f * L;
            right[frame] += 0.5f * R;
        }
    }
}

}  // namespace spoolcraft::test
