// The dry stereo mix of all voices and clicks. Control values (envelope times, vibrato,
// pitch with wow, flutter and drift) are computed once per chunk of at most 32 frames;
// only tape reads, envelope steps and mixing run per frame.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "dsp/EqualPowerFade.h"
#include "dsp/FastMath.h"
#include "voices/ClearFrames.h"
#include "voices/PitchRatios.h"
#include "voices/VoiceChunk.h"
#include "voices/VoiceEngine.h"

namespace spoolcraft {

namespace {

using voicechunk::ChunkGains;

constexpr float kWowHz = 0.55f;
constexpr float kFlutterHz = 6.3f;
constexpr float kVibratoDepthCents = 40.0f;
constexpr float kFlutterDepthCents = 14.0f;
constexpr float kNoiseSmoothing = 0.02f;
constexpr float kDriftSmoothing = 0.05f;

// phase - floor(phase). Phases only grow from [0, 1), so the whole part is nearly always
// the truncation of a small non-negative value: two conversions instead of a floor, which
// the baseline instruction sets lack (a libm call on 32-bit ARM). The same value exactly.
float fractionalPart(float phase) {
    // Nearly always a small step from [0, 1): one integer compare of the bits finds that
    // (non-negative floats order as their bits; -0, negative values and NaN fall through,
    // where -0 comes back as itself all the same).
    if (std::bit_cast<uint32_t>(phase) < std::bit_cast<uint32_t>(1.0f)) return phase;
    if (phase >= 0.0f && phase < 8388608.0f) return phase - static_cast<float>(static_cast<int32_t>(phase));
    return phase - std::floor(phase);
}

static_assert(VoiceEngine::kVoiceCount % 4 == 0, "the pitch pass works on whole groups of four voices");

// Values fixed for one render call.
struct CallValues {
    bool loopMode = true;
    float age = 0.0f;
    float tuneCents = 0.0f;
    float speedPercent = 0.0f;
    float flutterDepthCents = 0.0f;
    ChunkGains gains;
    bool readA = true;
    bool readB = false;
    float vibratoSpeedHz = 0.0f;
    float modWheelVibrato = 0.0f;
    float pressureVibrato = 0.0f;
    float attackMs = 0.0f;
    float releaseMs = 0.0f;
    Envelope refreshed;  // the times and coefficients every sounding envelope takes
};

CallValues callValues(const VoiceRenderSettings& settings, float sampleRate) {
    CallValues values;
    values.loopMode = settings.looping;
    values.age = settings.agePercent * 0.01f;
    values.tuneCents = settings.tuneCents;
    values.speedPercent = settings.tapeSpeedPercent;
    values.flutterDepthCents = settings.flutterPercent * 0.01f * kFlutterDepthCents;
    const float blendAngle = settings.blendPercent * 0.01f * dsp::kHalfPi;
    values.gains.gainA = std::cos(blendAngle);
    values.gains.gainB = std::sin(blendAngle);
    values.readA = values.gains.gainA > voicechunk::kAudibleGain;
    values.readB = values.gains.gainB > voicechunk::kAudibleGain;
    values.vibratoSpeedHz = settings.vibratoSpeedHz;
    values.modWheelVibrato = settings.modWheelVibratoPercent;
    values.pressureVibrato = settings.pressureVibratoPercent;
    values.attackMs = settings.attackMs;
    values.releaseMs = settings.releaseMs;
    values.refreshed.sampleRate = sampleRate;
    values.refreshed.refresh(settings.attackMs, settings.releaseMs);
    return values;
}

// The shared vibrato phase after a chunk of the given length.
float nextVibratoPhase(float phase, float speedHz, float frames, float sampleRate) {
    return fractionalPart(phase + speedHz * frames / sampleRate);
}

struct ActiveVoice {
    Voice* voice;
    int index;  // in the engine's voices
};

// The chunk's voice loop, one per pair of read flags, so that the ladder knows them at
// compile time.
using VoicesRenderer = void (*)(const ActiveVoice* active, int activeCount, const float* ratioAt,
                                const voicechunk::ChunkCall& call, const voicechunk::CallVoice* callVoices,
                                float* mixLeft, float* mixRight);

template <bool kReadA, bool kReadB>
void renderActiveVoices(const ActiveVoice* active, int activeCount, const float* ratioAt,
                        const voicechunk::ChunkCall& call, const voicechunk::CallVoice* callVoices, float* mixLeft,
                        float* mixRight) {
    for (int i = 0; i < activeCount; ++i)
        voicechunk::renderVoiceChunk<kReadA, kReadB>(*active[i].voice, ratioAt[i], call, callVoices[active[i].index],
                                                     mixLeft, mixRight);
}

VoicesRenderer voicesRendererFor(bool readA, bool readB) {
    if (readA) return readB ? &renderActiveVoices<true, true> : &renderActiveVoices<true, false>;
    return readB ? &renderActiveVoices<false, true> : &renderActiveVoices<false, false>;
}

// Nothing to add: only the vibrato phase and the controller glides move, chunk by chunk as
// a rendering pass moves them, so the next note starts where it would have.
void keepTimeWhileSilent(VoiceEngine& engine, float vibratoSpeedHz, int firstFrame, int endFrame) {
    for (int chunkStart = firstFrame; chunkStart < endFrame; chunkStart += VoiceEngine::kChunkFrames) {
        const float frames = static_cast<float>(std::min(VoiceEngine::kChunkFrames, endFrame - chunkStart));
        engine.vibratoPhase = nextVibratoPhase(engine.vibratoPhase, vibratoSpeedHz, frames, engine.sampleRate);
    }
    engine.controllers.modWheel.advance(endFrame - firstFrame);
    engine.controllers.pressure.advance(endFrame - firstFrame);
}

// Once per call what stays fixed through it: nothing but a rendering pass changes a voice
// between chunks, and that only steps its envelope, ends it or ends its tapes. So every
// sounding envelope takes the call's times now, as it would at each chunk, and the tapes'
// run limits (for the kernel's checks) are found once, with the pair form's values where
// both sounds are read through the kernel.
void fixVoicesForCall(VoiceEngine& engine, const CallValues& values, bool pairedReads,
                      voicechunk::CallVoice* callVoices) {
    for (int v = 0; v < VoiceEngine::kVoiceCount; ++v) {
        Voice& voice = engine.voices[static_cast<size_t>(v)];
        Envelope& envelope = voice.envelope;
        if (envelope.isIdle()) continue;
        if (envelope.sampleRate == values.refreshed.sampleRate) {
            envelope.copyTimesFrom(values.refreshed);
        } else {
            envelope.refresh(values.attackMs, values.releaseMs);
        }
        voicechunk::CallVoice& fixed = callVoices[v];
        fixed.limitA = voice.tapeA != nullptr ? voicechunk::runLimitOf(*voice.tapeA, values.loopMode) : 0.0;
        fixed.limitB = voice.tapeB != nullptr ? voicechunk::runLimitOf(*voice.tapeB, values.loopMode) : 0.0;
        if (pairedReads) fixed = voicechunk::pairVoiceOf(voice, fixed.limitA, fixed.limitB, values.gains);
    }
}

// The chunk's base pitch in cents, after moving the vibrato phase on by the chunk.
float chunkBaseCents(VoiceEngine& engine, const CallValues& values, float frames) {
    const ControllerState& controllers = engine.controllers;
    const float depth = std::clamp(controllers.modWheel.current * values.modWheelVibrato * 0.01f +
                                       controllers.pressure.current * values.pressureVibrato * 0.01f,
                                   0.0f, 1.0f);
    engine.vibratoPhase = nextVibratoPhase(engine.vibratoPhase, values.vibratoSpeedHz, frames, engine.sampleRate);
    // Without depth the vibrato term is a zero, which leaves the pitch sum unchanged.
    const float vibratoCents =
        depth == 0.0f ? 0.0f : depth * dsp::fastSinOfTurns(engine.vibratoPhase) * kVibratoDepthCents;
    return vibratoCents + values.tuneCents + values.speedPercent * 12.0f + engine.pitchBendSemitones * 100.0f;
}

// The pitch pass's inputs, in whole groups of four: the lanes past a chunk's active voices
// hold zeros or an earlier chunk's values, and their ratios are not used.
struct PitchInputs {
    float wowAt[VoiceEngine::kVoiceCount];
    float flutterAt[VoiceEngine::kVoiceCount];
    float driftAt[VoiceEngine::kVoiceCount];
};

// One pass over the voices in their order, which is the order of the random draws: phases
// and drift for the sounding voices that still have tape, which make up the chunk's active
// list. Returns its length.
int gatherActiveVoices(VoiceEngine& engine, float frames, dsp::RandomGenerator& random, PitchInputs& inputs,
                       ActiveVoice* active) {
    const float wowAdvance = kWowHz * frames / engine.sampleRate;
    const float flutterAdvance = kFlutterHz * frames / engine.sampleRate;
    int activeCount = 0;
    // A copy in a register: the stores of the pass would otherwise make the compiler
    // reload and store the generator's state for every voice.
    dsp::RandomGenerator chunkRandom = random;
    for (int v = 0; v < VoiceEngine::kVoiceCount; ++v) {
        Voice& voice = engine.voices[static_cast<size_t>(v)];
        if (voice.envelope.isIdle() || !voice.hasTape()) continue;
        const float r = chunkRandom.draw();
        voice.wowPhase = fractionalPart(voice.wowPhase + wowAdvance);
        voice.flutterPhase = fractionalPart(voice.flutterPhase + flutterAdvance);
        voice.noise += (r - voice.noise) * kNoiseSmoothing;
        voice.drift += (voice.noise - voice.drift) * kDriftSmoothing;
        inputs.wowAt[activeCount] = voice.wowPhase;
        inputs.flutterAt[activeCount] = voice.flutterPhase;
        inputs.driftAt[activeCount] = voice.drift;
        active[activeCount].voice = &voice;
        active[activeCount++].index = v;
    }
    random = chunkRandom;
    return activeCount;
}

// The clicks in player order, after the voices.
void addClicks(std::array<ClickPlayer, VoiceEngine::kClickPlayerCount>& players, int frameCount, float* mixLeft,
               float* mixRight) {
    for (ClickPlayer& player : players) {
        if (player.tape == nullptr) continue;
        const int16_t* samples = player.tape->samples.data();
        const int32_t count = static_cast<int32_t>(player.tape->samples.size());
        // The frames before the tape's end in one loop without the end test, which the
        // compiler can vectorise; the same values as frame by frame.
        const int32_t index = player.index;
        const int frames = static_cast<int>(std::min<int64_t>(frameCount, int64_t{count} - index));
        const float gain = player.gain;
        for (int frame = 0; frame < frames; ++frame) {
            const float v = gain * static_cast<float>(samples[index + frame]) * voicechunk::kSampleScale;
            mixLeft[frame] += v;
            mixRight[frame] += v;
        }
        player.index = index + std::max(frames, 1);
        if (player.index >= count) player.tape = nullptr;
    }
}

}  // namespace

bool VoiceEngine::nothingSounds() const {
    for (const Voice& voice : voices)
        if (!voice.envelope.isIdle()) return false;
    for (const ClickPlayer& player : clickPlayers)
        if (player.tape != nullptr) return false;
    return true;
}

void VoiceEngine::render(float* left, float* right, int firstFrame, int endFrame, const VoiceRenderSettings& settings,
                         dsp::RandomGenerator& random) {
    if (firstFrame >= endFrame) return;
    dropKeptChoice();  // the levels move
    if (nothingSounds()) {
        keepTimeWhileSilent(*this, settings.vibratoSpeedHz, firstFrame, endFrame);
        return;
    }
    const CallValues values = callValues(settings, sampleRate);
    const VoicesRenderer renderVoices = voicesRendererFor(values.readA, values.readB);
    const fastreads::ReadKernel kernel = fastreads::readKernelFor(simdPath, widerReads);
    const pitch::PitchRatios pitchRatios = pitch::pitchRatiosFor(simdPath);
    voicechunk::CallVoice callVoices[kVoiceCount];
    fixVoicesForCall(*this, values, kernel != nullptr && values.readA && values.readB, callVoices);

    PitchInputs pitchInputs;
    voicechunk::clearFrames<kVoiceCount>(pitchInputs.wowAt);
    voicechunk::clearFrames<kVoiceCount>(pitchInputs.flutterAt);
    voicechunk::clearFrames<kVoiceCount>(pitchInputs.driftAt);
    for (int chunkStart = firstFrame; chunkStart < endFrame; chunkStart += kChunkFrames) {
        const int frameCount = std::min(kChunkFrames, endFrame - chunkStart);
        const float frames = static_cast<float>(frameCount);
        const float baseCents = chunkBaseCents(*this, values, frames);
        ActiveVoice active[kVoiceCount];
        const int activeCount = gatherActiveVoices(*this, frames, random, pitchInputs, active);
        // The pitch of every active voice at once.
        float ratioAt[kVoiceCount];
        pitchRatios(pitchInputs.wowAt, pitchInputs.flutterAt, pitchInputs.driftAt, activeCount,
                    {baseCents, values.flutterDepthCents, values.age}, ratioAt);

        // Voices add into a zeroed chunk mix in list order, then the clicks in player
        // order, so every frame sums exactly as a frame-by-frame pass would.
        float mixLeft[kChunkFrames];
        float mixRight[kChunkFrames];
        voicechunk::clearFrames<kChunkFrames>(mixLeft);
        voicechunk::clearFrames<kChunkFrames>(mixRight);
        const voicechunk::ChunkCall call{frameCount,
                                         voicechunk::kernelReadFrames(frameCount),
                                         voicechunk::paddedToGroups(frameCount) / 4,
                                         kernel,
                                         values.gains,
                                         values.loopMode};
        renderVoices(active, activeCount, ratioAt, call, callVoices, mixLeft, mixRight);
        addClicks(clickPlayers, frameCount, mixLeft, mixRight);
        controllers.modWheel.advance(frameCount);
        controllers.pressure.advance(frameCount);

        float* chunkLeft = left + chunkStart;
        float* chunkRight = right + chunkStart;
        for (int frame = 0; frame < frameCount; ++frame) {
            chunkLeft[frame] += 0.5f * mixLeft[frame];
            chunkRight[frame] += 0.5f * mixRight[frame];
        }
    }
}

}  // namespace spoolcraft
