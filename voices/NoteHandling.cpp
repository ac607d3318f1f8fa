// What each MIDI message does to the voices: notes claim, retrigger or steal voices, the
// pedal holds them, controllers move the vibrato depth and the bend. The channel is ignored.
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "dsp/Units.h"
#include "voices/VoiceEngine.h"

namespace spoolcraft {

namespace {

constexpr float kTapeRateHz = 44100.0f;  // every tape plays as a 44.1 kHz recording
constexpr float kStartRangeSeconds = 3.0f;
constexpr int kMinNoteTapeSamples = 64;
constexpr float kPanSqrt2 = 1.4142f;
constexpr float kPanSlopePerKey = 0.012f;
constexpr float kPanLimit = 0.4f;
// A released voice must be far quieter than a held one before the held one is stolen.
constexpr float kHeldStealPenalty = 3.0f;
constexpr float kSerialStealWeight = 0.000001f;
// Starts stay this far before the crossfade, so a voice enters its loop from the front.
constexpr double kStartMarginSamples = 8.0;

// The lowest score is stolen first.
float stealScore(const Voice& v) {
    return v.envelope.level + (v.keyDown ? kHeldStealPenalty : 0.0f) +
           static_cast<float>(v.serial) * kSerialStealWeight;
}

int clampedModel(int model) { return std::clamp(model, 0, kModelCount - 1); }

struct SoundStart {
    const TapeSlot* tape = nullptr;
    double position = 0.0;
    float increment = 1.0f;
};

// Sound of one model for a key: the tape of the key moved by the transposition, clamped
// into the recorded range and pitched back to the key.
SoundStart startSound(const TapeSet& set, int transposeSemitones, int key, double start, float sampleRateHz) {
    const int shifted = key + transposeSemitones;
    const int tapeKey = std::clamp(shifted, kFirstTapeKey, kLastTapeKey);
    const TapeSlot& slot = set.noteSlot(tapeKey);
    SoundStart sound;
    if (slot.samples.size() < static_cast<size_t>(kMinNoteTapeSamples)) return sound;
    sound.tape = &slot;
    sound.increment = dsp::centsToRatio(100.0f * static_cast<float>(shifted - tapeKey)) * kTapeRateHz / sampleRateHz;
    // In doubles, exact for any 32-bit fields, so that odd manifest values cannot overflow
    // (and 32-bit ARM needs no library call to convert a 64-bit integer). Never before the
    // tape's start: a rejected loop keeps its crossfade, which may reach past the start of a
    // short tape.
    const double latest = static_cast<double>(slot.loopEnd) - static_cast<double>(slot.crossfade) - kStartMarginSamples;
    sound.position = std::max(0.0, std::min(latest, start));
    return sound;
}

bool isIndexedKey(int key, int indexedKeys) { return key >= 0 && key < indexedKeys; }

}  // namespace

int VoiceEngine::handleEvent(uint8_t status, uint8_t data1, uint8_t data2, const NoteSettings& settings,
                             const TapeLibrary& library, dsp::RandomGenerator& random) {
    // System messages (0xF0 and up) and stray data bytes reach the controller update,
    // which ignores them.
    switch (status & 0xF0) {
        case 0x90:
            if (data2 > 0) {
                noteOn(data1, data2, settings, library, random);
                return -1;
            }
            [[fallthrough]];
        case 0x80: noteOff(data1, settings, library, random); return -1;
        case 0xB0:
            switch (data1) {
                case 3: return data2;
                case 64:
                    sustain = data2 > 63;
                    if (!sustain) releasePedal();
                    return -1;
                case 120:
                case 123: allNotesOff(); return -1;
                default: updateController(status, data1, data2); return -1;
            }
        case 0xC0: return data1;
        case 0xE0: {
            const int value = data2 * 128 + data1 - 8192;
            pitchBendSemitones = static_cast<float>(value) / 8192.0f * static_cast<float>(settings.bendRangeSemitones);
            return -1;
        }
        default: updateController(status, data1, data2); return -1;
    }
}

bool VoiceEngine::updateController(uint8_t status, uint8_t data1, uint8_t data2) {
    switch (status & 0xF0) {
        case 0xB0:
            if (data1 == 1) {
                controllers.modWheel.target = static_cast<float>(data2) / 127.0f;
            } else if (data1 == 121) {
                controllers.modWheel.current = controllers.modWheel.target = 0.0f;
                controllers.pressure.current = controllers.pressure.target = 0.0f;
            }
            return true;
        case 0xD0: controllers.pressure.target = static_cast<float>(data1) / 127.0f; return true;
        default: return false;
    }
}

void VoiceEngine::setVoiceNote(int index, int key) {
    Voice& voice = voices[static_cast<size_t>(index)];
    const uint64_t bit = uint64_t{1} << index;
    if (isIndexedKey(voice.note, kIndexedKeys)) voicesOfKey_[static_cast<size_t>(voice.note)] &= ~bit;
    voice.note = key;
    if (isIndexedKey(key, kIndexedKeys)) voicesOfKey_[static_cast<size_t>(key)] |= bit;
}

bool VoiceEngine::keyIndexMatchesVoices() const {
    for (int key = 0; key < kIndexedKeys; ++key) {
        uint64_t expected = 0;
        for (int i = 0; i < kVoiceCount; ++i)
            if (voices[static_cast<size_t>(i)].note == key) expected |= uint64_t{1} << i;
        if (voicesOfKey_[static_cast<size_t>(key)] != expected) return false;
    }
    return true;
}

// The first voice, in voice order, that sounds released on the key; -1 for none.
int VoiceEngine::releasedVoiceOf(int key) const {
    for (uint64_t rest = voicesOfKey_[static_cast<size_t>(key)]; rest != 0; rest &= rest - 1) {
        const int i = std::countr_zero(rest);
        const Voice& v = voices[static_cast<size_t>(i)];
        if (!v.envelope.isIdle() && !v.keyDown) return i;
    }
    return -1;
}

int VoiceEngine::chooseVoice(int key, int polyphony) {
    if (keepStealScores_ && voiceCountsValid_ && (keptReleased_ == 0 || isIndexedKey(key, kIndexedKeys))) {
        // A released voice of the key is retriggered, as the pass below finds it; else the
        // kept counts decide, as the pass would.
        if (keptReleased_ > 0) {
            const int released = releasedVoiceOf(key);
            if (released >= 0) return released;
        }
        if (keptActive_ < polyphony) {
            for (int i = keptIdleFrom_; i < kVoiceCount; ++i) {
                if (!voices[static_cast<size_t>(i)].envelope.isIdle()) continue;
                keptIdleFrom_ = i;
                return i;
            }
        }
        return quietestVoice();
    }
    // One pass finds a released voice of the key to retrigger (the first wins outright),
    // counts the active voices and notes the first idle one.
    int active = 0;
    int released = 0;
    int firstIdle = -1;
    for (int i = 0; i < kVoiceCount; ++i) {
        const Voice& v = voices[static_cast<size_t>(i)];
        if (v.envelope.isIdle()) {
            if (firstIdle < 0) firstIdle = i;
            continue;
        }
        if (!v.keyDown) {
            if (v.note == key) return i;
            ++released;
        }
        ++active;
    }
    if (keepStealScores_) {
        voiceCountsValid_ = true;
        keptActive_ = active;
        keptReleased_ = released;
        keptIdleFrom_ = firstIdle < 0 ? kVoiceCount : firstIdle;
    }
    if (active < polyphony && firstIdle >= 0) return firstIdle;
    return quietestVoice();
}

// What a note-on changed in the kept choice: the chosen voice's score and the counts.
void VoiceEngine::keepChoiceAfterNoteOn(int chosen, bool wasIdle, bool wasReleased) {
    const Voice& v = voices[static_cast<size_t>(chosen)];
    const bool idle = v.envelope.isIdle();
    keptActive_ += (idle ? 0 : 1) - (wasIdle ? 0 : 1);
    keptReleased_ += (!idle && !v.keyDown ? 1 : 0) - (wasReleased ? 1 : 0);
    if (idle && chosen < keptIdleFrom_) keptIdleFrom_ = chosen;
    const float score = idle ? std::numeric_limits<float>::infinity() : stealScore(v);
    stealScores_[static_cast<size_t>(chosen)] = score;
    if (!idle && !std::isfinite(score)) stealScoresValid_ = false;
    if (stealScoresValid_) quietest_.update(chosen, score);
}

// The sounding voice of the lowest score, the first of equals; the scores kept from the last
// steal where they still hold (keepStealScores). Kept, an idle voice scores infinity, which
// no sounding voice's finite score fails to beat, so the kept scores alone decide; a
// sounding voice whose score is not finite keeps them from being kept.
int VoiceEngine::quietestVoice() {
    if (keepStealScores_ && stealScoresValid_) {
        // The tournament's winner: the first voice of the lowest score, or voice 0 where
        // every score is infinity, as a scan of the kept scores finds them.
        return quietest_.winner();
    }
    bool finite = true;
    for (int i = 0; i < kVoiceCount; ++i) {
        const Voice& v = voices[static_cast<size_t>(i)];
        const float score = v.envelope.isIdle() ? std::numeric_limits<float>::infinity() : stealScore(v);
        finite = finite && (v.envelope.isIdle() || std::isfinite(score));
        stealScores_[static_cast<size_t>(i)] = score;
    }
    stealScoresValid_ = keepStealScores_ && finite;
    if (stealScoresValid_) quietest_.rebuild(stealScores_.data(), kVoiceCount);
    int quietest = -1;
    float quietestScore = 0.0f;
    for (int i = 0; i < kVoiceCount; ++i) {
        if (voices[static_cast<size_t>(i)].envelope.isIdle()) continue;
        const float score = stealScores_[static_cast<size_t>(i)];
        if (quietest < 0 || score < quietestScore) {
            quietest = i;
            quietestScore = score;
        }
    }
    return quietest < 0 ? 0 : quietest;
}

void VoiceEngine::noteOn(int key, int velocity, const NoteSettings& settings, const TapeLibrary& library,
                         dsp::RandomGenerator& random) {
    const TapeSet* setA = library.readySet(clampedModel(settings.model));
    const TapeSet* setB = library.readySet(clampedModel(settings.modelB));
    if (setA == nullptr && setB == nullptr) return;

    // The click comes from the sound the blend leans to, or from the one that is ready.
    const bool leansToA = settings.blendPercent * 0.01f < 0.5f;
    const int clickModel = leansToA ? (setA != nullptr ? clampedModel(settings.model) : clampedModel(settings.modelB))
                                    : (setB != nullptr ? clampedModel(settings.modelB) : clampedModel(settings.model));
    const int polyphony = std::clamp(settings.polyphony, 1, kVoiceCount);

    if (settings.keyOnClick && settings.keyOnLevelPercent > 0.0f) {
        if (const TapeSet* clickSet = library.readySet(clickModel)) {
            const float level = settings.keyOnLevelPercent * 0.01f;
            const float gain = (static_cast<float>(velocity) * 0.4f / 127.0f + 0.6f) * (level * level) * 0.5f;
            triggerClick(*clickSet, gain, random);
        }
    }

    const int chosen = chooseVoice(key, polyphony);
    Voice& voice = voices[static_cast<size_t>(chosen)];
    const bool wasIdle = voice.envelope.isIdle();
    const bool wasReleased = !wasIdle && !voice.keyDown;
    voice.tapeA = nullptr;
    voice.tapeB = nullptr;
    const double start = static_cast<double>(settings.startPercent * 0.01f * kStartRangeSeconds * kTapeRateHz);
    if (setA != nullptr) {
        const SoundStart a = startSound(*setA, settings.transposeSemitonesA, key, start, sampleRate);
        if (a.tape != nullptr) {
            voice.tapeA = a.tape;
            voice.incrementA = a.increment;
            voice.positionA = a.position;
        }
    }
    if (setB != nullptr) {
        const SoundStart b = startSound(*setB, settings.transposeSemitonesB, key, start, sampleRate);
        if (b.tape != nullptr) {
            voice.tapeB = b.tape;
            voice.incrementB = b.increment;
            voice.positionB = b.position;
        }
    }
    if (!voice.hasTape()) {
        voice.envelope.clear();
        keepChoiceAfterNoteOn(chosen, wasIdle, wasReleased);
        return;
    }

    setVoiceNote(chosen, key);
    voice.velocityGain = 1.0f + (static_cast<float>(velocity) / 127.0f - 1.0f) * settings.velocityAmountPercent * 0.01f;
    voice.keyDown = 1;
    voice.sustained = 0;
    ++noteCounter;
    voice.serial = noteCounter;

    // Equal-power pan that leans with the key, held within +-0.4 of the centre.
    const float x = std::clamp(static_cast<float>(key - 60) * kPanSlopePerKey, -kPanLimit, kPanLimit);
    const float angle = (x + 1.0f) * (dsp::kPi / 4.0f);
    voice.panLeft = std::cos(angle) * kPanSqrt2;
    voice.panRight = std::sin(angle) * kPanSqrt2;

    const uint32_t wowDraw = random.step();
    const uint32_t flutterDraw = random.step();
    voice.wowPhase = static_cast<float>(wowDraw >> 8) * 5.9604644775390625e-8f;  // 2^-24
    voice.flutterPhase = static_cast<float>(flutterDraw >> 8) * 5.9604644775390625e-8f;
    voice.drift = 0.0f;
    voice.noise = 0.0f;

    startEnvelope(voice.envelope, settings.attackMs, settings.releaseMs);
    keepChoiceAfterNoteOn(chosen, wasIdle, wasReleased);
}

void VoiceEngine::startEnvelope(Envelope& envelope, float attackMs, float releaseMs) {
    if (startShape_.sampleRate != envelope.sampleRate || startShape_.attackMs != attackMs ||
        startShape_.releaseMs != releaseMs) {
        startShape_.sampleRate = envelope.sampleRate;
        startShape_.start(attackMs, releaseMs);
    }
    envelope.startLike(startShape_);
}

void VoiceEngine::noteOff(int key, const NoteSettings& settings, const TapeLibrary& library,
                          dsp::RandomGenerator& random) {
    dropKeptChoice();
    // The key's own voices, in voice order, as a pass over every voice would meet them.
    uint64_t ofKey = 0;
    if (isIndexedKey(key, kIndexedKeys)) {
        ofKey = voicesOfKey_[static_cast<size_t>(key)];
    } else {
        for (int i = 0; i < kVoiceCount; ++i)
            if (voices[static_cast<size_t>(i)].note == key) ofKey |= uint64_t{1} << i;
    }
    for (; ofKey != 0; ofKey &= ofKey - 1) {
        Voice& voice = voices[static_cast<size_t>(std::countr_zero(ofKey))];
        if (!voice.keyDown) continue;
        voice.keyDown = 0;
        if (sustain) {
            voice.sustained = 1;
        } else {
            voice.envelope.release();
        }
        // The key-off click follows the blend without falling back: it is the sound of the
        // key going up on that instrument, also while the pedal holds the note.
        if (settings.keyOffClick && settings.keyOffLevelPercent > 0.0f && voice.hasTape()) {
            const int clickModel =
                settings.blendPercent < 50.0f ? clampedModel(settings.model) : clampedModel(settings.modelB);
            if (const TapeSet* clickSet = library.readySet(clickModel)) {
                const float level = settings.keyOffLevelPercent * 0.01f;
                triggerClick(*clickSet, level * level * 0.3f, random);
            }
        }
    }
}

void VoiceEngine::releasePedal() {
    dropKeptChoice();
    for (Voice& voice : voices) {
        if (!voice.sustained) continue;
        voice.sustained = 0;
        voice.envelope.release();
    }
}

void VoiceEngine::allNotesOff() {
    dropKeptChoice();
    for (Voice& voice : voices) {
        voice.envelope.release();
        voice.keyDown = 0;
        voice.sustained = 0;
    }
    sustain = false;
}

}  // namespace spoolcraft
