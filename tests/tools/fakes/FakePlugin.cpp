// Stand-in plug-ins for the render host's tests, one build per FAKE_KIND:
//   no_entry     a shared library without the VST entry point
//   null_effect  asks the host's version, then returns no effect record
//   bad_magic    returns a record without the VST magic
//   instrument   a small synth with a descriptor, text entry, programs and a state chunk;
//                with FAKE_LOG set it appends what it is told (blocks, time, events) to
//                that file, with FAKE_NAN set it renders NaN, with FAKE_RELEASE_SECONDS set
//                a released note dies away exponentially with that time constant, with
//                FAKE_SLOW set each block takes a millisecond (a render to interrupt), with
//                FAKE_FIXED_KEY set every note sounds at that key, with FAKE_NOISE set it
//                plays noise instead of a tone.
//   effect       the same code flagged as an effect with two inputs: it passes them through
//                with a residue far below hearing, as a filter's denormal tail leaves.
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "framework/VstAbi.h"

// C linkage keeps the name unmangled, so a host can look the entry point up by its plain name, and
// default visibility keeps it exported even in a build that hides symbols.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

#if FAKE_KIND_NO_ENTRY

// Gives the library an exported symbol that is not the entry point, so loading succeeds and only
// the lookup of VSTPluginMain can fail.
FAKE_EXPORT int fakeNotAPlugin() { return 1; }

#elif FAKE_KIND_NULL_EFFECT

// The answer to the version question is ignored: the host sees a plug-in that makes the usual
// first call and still returns nothing.
FAKE_EXPORT vst::AEffect* VSTPluginMain(vst::HostCallback host) {
    if (host != nullptr) host(nullptr, vst::audioMasterVersion, 0, 0, nullptr, 0.0f);
    return nullptr;
}

#elif FAKE_KIND_BAD_MAGIC

FAKE_EXPORT vst::AEffect* VSTPluginMain(vst::HostCallback) {
    // The record is static because the host reads it after this function has returned. All its
    // other fields are zero, callbacks included, so a host must look at the magic before it calls
    // through the record.
    static vst::AEffect record{};
    record.magic = vst::fourCharCode('N', 'o', 'p', 'e');
    return &record;
}

#else

namespace {

constexpr int kParamCount = 2;
constexpr int kProgramCount = 2;
constexpr const char* kWaveNames[2] = {"Sine", "Square"};

// Holds a program in plain units, decibels and an index into kWaveNames. effSetProgram turns them
// into the 0 to 1 values that the parameters use.
struct ProgramValues {
    const char* name;
    float gainDb;
    int wave;
};
constexpr ProgramValues kPrograms[kProgramCount] = {{"Soft", -20.0f, 0}, {"Loud", -3.0f, 1}};

// Written by hand, so it must change together with kPrograms, kWaveNames, the parameter names and
// the -60 to 0 dB range used in gainDb and parseGain. Nothing in this code compares them.
constexpr const char* kDescriptor =
    "{\"sdkTools\":1,\"name\":\"Fake\",\"vendor\":\"Tests\",\"params\":["
    "{\"index\":0,\"id\":\"gain\",\"name\":\"Gain\",\"unit\":\"dB\",\"kind\":\"float\",\"min\":-60,\"max\":0},"
    "{\"index\":1,\"id\":\"wave\",\"name\":\"Wave Shape\",\"unit\":\"\",\"kind\":\"choice\",\"choices\":[\"Sine\","
    "\"Square\"]}],\"programs\":[{\"name\":\"Soft\",\"values\":[-20,0]},{\"name\":\"Loud\",\"values\":[-3,1]}]}";

// One instance of the plug-in. The record handed to the host is a member, and its object field
// points back to the whole, so both have the same lifetime and are freed together by effClose. It
// plays one note at a time: a new note replaces the one before.
struct Fake {
    vst::AEffect effect{};
    vst::HostCallback host = nullptr;
    // (-12 + 60) / 60 = 0.8.
    float gainNormalised = 48.0f / 60.0f;  // -12 dB
    float waveNormalised = 0.0f;
    int program = 0;
    double sampleRate = 44100.0;
    // Frames rendered since the last effMainsChanged. The log uses it to turn an event's offset
    // within a block into a position in the whole run.
    long long framesDone = 0;
    // The sounding key, or -1 for silence.
    int key = -1;
    // Counted in cycles and kept from 0 up to 1, so it carries over from one block to the next
    // without a jump.
    double phase = 0.0;
    // A member and not a local, because effGetChunk hands out a pointer to it that the host reads
    // after the call.
    unsigned char chunk[12] = {};
    std::FILE* log = nullptr;
    bool renderNan = false;
    bool slow = false;
    int fixedKey = -1;  // every note at this key; -1: at its own
    bool noise = false;
    // A fixed start value makes the noise the same in every run.
    unsigned noiseState = 1;
    double releaseSeconds = 0.0;  // 0: a released note stops at once
    bool releasing = false;
    double envelope = 1.0;

    float gainDb() const { return -60.0f + 60.0f * gainNormalised; }
    // Splits the 0 to 1 range in the middle: below 0.5 is Sine, from 0.5 on is Square.
    int wave() const { return waveNormalised >= 0.5f ? 1 : 0; }
};

Fake* fakeOf(vst::AEffect* effect) { return effect != nullptr ? static_cast<Fake*>(effect->object) : nullptr; }

void copyText(void* ptr, const std::string& text) {
    // The 24 includes the terminating zero, so at most 23 characters arrive and longer text is
    // cut. The host's buffer must hold 24 bytes.
    if (ptr != nullptr) std::snprintf(static_cast<char*>(ptr), 24, "%s", text.c_str());
}

std::string decimal(double value, int decimals) {
    char buffer[32];
    // to_chars ignores the locale, so the decimal sign is a point on every machine and logs can be
    // compared as text. It writes no terminating zero, which is why the string is built from
    // result.ptr.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, result.ptr);
}

// Reads a gain in decibels: "-20" gives 40 / 60, about 0.667, and "6" is clamped to 1. Text after
// the number is ignored, so "-20 dB" works too. On failure normalised keeps its old value.
bool parseGain(const char* text, float& normalised) {
    float value = 0.0f;
    const char* end = text + std::strlen(text);
    while (text < end && *text == ' ') ++text;
    const auto result = std::from_chars(text, end, value);
    if (result.ec != std::errc() || result.ptr == text) return false;
    normalised = std::fmin(1.0f, std::fmax(0.0f, (value + 60.0f) / 60.0f));
    return true;
}

// Handles every host call except audio and direct parameter access. Opcodes it does not know
// return 0, which hosts take as not supported.
intptr_t dispatcher(vst::AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    Fake* fake = fakeOf(effect);
    if (fake == nullptr) return 0;
    switch (opcode) {
        case vst::effClose:
            if (fake->log != nullptr) std::fclose(fake->log);
            // This frees the effect record too, as it is part of Fake, so the host's pointer is
            // dead after this call.
            delete fake;
            return 0;
        case vst::effSetProgram:
            // A program number out of range changes nothing. This also keeps fake->program a valid
            // index, which effGetProgramName relies on.
            if (value >= 0 && value < kProgramCount) {
                fake->program = static_cast<int>(value);
                // Soft gives (-20 + 60) / 60, about 0.667, and Loud gives 0.95.
                fake->gainNormalised = (kPrograms[value].gainDb + 60.0f) / 60.0f;
                fake->waveNormalised = static_cast<float>(kPrograms[value].wave);
            }
            return 0;
        case vst::effGetProgram: return fake->program;
        case vst::effGetProgramName: copyText(ptr, kPrograms[fake->program].name); return 0;
        case vst::effGetProgramNameIndexed:
            if (index < 0 || index >= kProgramCount) return 0;
            copyText(ptr, kPrograms[index].name);
            return 1;
        case vst::effGetParamName:
            if (index == 0) copyText(ptr, "Gain");
            if (index == 1) copyText(ptr, "Wave Shape");
            return 0;
        case vst::effGetParamLabel: copyText(ptr, index == 0 ? "dB" : ""); return 0;
        case vst::effGetParamDisplay:
            if (index == 0) copyText(ptr, decimal(fake->gainDb(), 1));
            if (index == 1) copyText(ptr, kWaveNames[fake->wave()]);
            return 0;
        case vst::effString2Parameter:
            if (ptr == nullptr) return 0;
            // The result tells the host whether the text was understood: 1 for taken, 0 for
            // refused with the value left as it was.
            if (index == 0) return parseGain(static_cast<const char*>(ptr), fake->gainNormalised) ? 1 : 0;
            if (index == 1) {
                for (int w = 0; w < 2; ++w) {
                    // The match is exact, case included, so "square" is refused.
                    if (std::strcmp(static_cast<const char*>(ptr), kWaveNames[w]) == 0) {
                        fake->waveNormalised = static_cast<float>(w);
                        return 1;
                    }
                }
            }
            return 0;
        case vst::effSetSampleRate: fake->sampleRate = opt; return 0;
        case vst::effMainsChanged:
            // Logged for switching off as well as on, so the log shows the order of both.
            if (fake->log != nullptr)
                std::fprintf(fake->log, "mains %d rate %d\n", static_cast<int>(value),
                             static_cast<int>(fake->sampleRate));
            if (fake->log != nullptr && value != 0) {
                // What a plug-in that loads content on switch-on would look at.
                const char* syncLoad = std::getenv("SPOOLCRAFT_SYNC_LOAD");
                std::fprintf(
                    fake->log, "host level %d rate %d block %d sync-load %s\n",
                    static_cast<int>(fake->host(effect, vst::audioMasterGetCurrentProcessLevel, 0, 0, nullptr, 0.0f)),
                    static_cast<int>(fake->host(effect, vst::audioMasterGetSampleRate, 0, 0, nullptr, 0.0f)),
                    static_cast<int>(fake->host(effect, vst::audioMasterGetBlockSize, 0, 0, nullptr, 0.0f)),
                    syncLoad != nullptr ? syncLoad : "(unset)");
            }
            // Positions in the log start again from 0 after each switch, whether on or off.
            fake->framesDone = 0;
            return 0;
        // The state is 12 bytes: the tag FAKE, then gain and wave as floats in the machine's own
        // byte order. effSetChunk must be kept in step with this layout.
        case vst::effGetChunk: {
            if (ptr == nullptr) return 0;
            std::memcpy(fake->chunk, "FAKE", 4);
            std::memcpy(fake->chunk + 4, &fake->gainNormalised, 4);
            std::memcpy(fake->chunk + 8, &fake->waveNormalised, 4);
            *static_cast<void**>(ptr) = fake->chunk;
            return sizeof fake->chunk;
        }
        case vst::effSetChunk:
            // Size and tag are both checked before anything is copied, so a refused chunk leaves
            // the parameters as they were.
            if (ptr == nullptr || value != 12 || std::memcmp(ptr, "FAKE", 4) != 0) return 0;
            std::memcpy(&fake->gainNormalised, static_cast<const char*>(ptr) + 4, 4);
            std::memcpy(&fake->waveNormalised, static_cast<const char*>(ptr) + 8, 4);
            return 1;
        case vst::effProcessEvents: {
            const auto* events = static_cast<const vst::VstEvents*>(ptr);
            if (events == nullptr) return 0;
            // The list is reached by its offset within the struct, so the loop can run to
            // numEvents whatever length the array is declared with.
            const auto* const* list = reinterpret_cast<vst::VstEvent* const*>(reinterpret_cast<const char*>(events) +
                                                                              offsetof(vst::VstEvents, events));
            for (int i = 0; i < events->numEvents; ++i) {
                if (list[i]->type != vst::kVstMidiType) continue;
                const auto* midi = reinterpret_cast<const vst::VstMidiEvent*>(list[i]);
                // midiData may be signed chars, in which case a status such as 0x90 would be
                // negative; the cast makes the comparisons and the logged numbers come out as 0 to
                // 255.
                const auto status = static_cast<unsigned char>(midi->midiData[0]);
                const auto data1 = static_cast<unsigned char>(midi->midiData[1]);
                const auto data2 = static_cast<unsigned char>(midi->midiData[2]);
                if (fake->log != nullptr) {
                    // framesDone moves on only at the end of a block, so events sent ahead of a
                    // block are placed from its start: after 512 frames, an offset of 10 is logged
                    // as 522.
                    std::fprintf(fake->log, "event %lld %d %d %d\n", fake->framesDone + midi->deltaFrames, status,
                                 data1, data2);
                }
                // The mask drops the channel, so all 16 channels play the same voice. A note-on
                // also cancels a release in progress and brings the envelope back to full level.
                if ((status & 0xF0) == 0x90 && data2 > 0) {
                    fake->key = fake->fixedKey >= 0 ? fake->fixedKey : data1;
                    fake->releasing = false;
                    fake->envelope = 1.0;
                }
                // A note-on with velocity 0 counts as a note-off, as MIDI lays down. The key must
                // match, so letting go of an earlier key does not cut off the one that replaced
                // it.
                if (((status & 0xF0) == 0x80 || ((status & 0xF0) == 0x90 && data2 == 0)) && data1 == fake->key) {
                    if (fake->releaseSeconds > 0.0) {
                        // The key stays set while the note dies away; processReplacing clears it
                        // at the end of the decay.
                        fake->releasing = true;
                    } else {
                        fake->key = -1;
                    }
                }
            }
            return 1;
        }
        case vst::effVendorSpecific:
            if (index == vst::fourCharCode('M', 'P', 'c', 's') && value == 1 && ptr != nullptr) {
                *static_cast<const char**>(ptr) = kDescriptor;
                // The host gets a pointer to constant text that it must not free, and the length
                // without the terminating zero.
                return static_cast<intptr_t>(std::strlen(kDescriptor));
            }
            return 0;
        case vst::effGetVstVersion: return 2400;
        default: return 0;
    }
}

// Renders one block, overwriting both outputs. Events for the block must have arrived before,
// since they take effect at its first frame whatever their offset.
void processReplacing(vst::AEffect* effect, [[maybe_unused]] float** inputs, float** outputs, int32_t frames) {
    Fake* fake = fakeOf(effect);
    if (fake == nullptr) return;
    if (fake->slow) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The host is asked for the time only when there is a log to write it to.
    if (fake->log != nullptr && fake->host != nullptr) {
        const auto* time = reinterpret_cast<const vst::VstTimeInfo*>(
            fake->host(effect, vst::audioMasterGetTime, 0, vst::kVstPpqPosValid | vst::kVstTempoValid, nullptr, 0.0f));
        if (time != nullptr) {
            const std::string line = "block " + std::to_string(fake->framesDone) + " " + std::to_string(frames) +
                                     " time " + decimal(time->samplePos, 1) + " " + decimal(time->ppqPos, 6) + " " +
                                     decimal(time->tempo, 6) + " " + std::to_string(time->flags) + "\n";
            std::fputs(line.c_str(), fake->log);
        }
    }
    // Worked out once per block, so a parameter change is heard from the next block on. At -20 dB
    // the factor is 0.1.
    const float gain = std::pow(10.0f, fake->gainDb() / 20.0f);
    for (int32_t i = 0; i < frames; ++i) {
        float sample = 0.0f;
        if (fake->key >= 0) {
            // Equal temperament with key 69 at 440 Hz: key 81 gives 880 and key 57 gives 220.
            const double hz = 440.0 * std::exp2((fake->key - 69) / 12.0);
            fake->phase += hz / fake->sampleRate;
            // Taking off the whole cycles keeps the number small, so precision does not fade in a
            // long render.
            fake->phase -= std::floor(fake->phase);
            double sine = std::sin(2.0 * 3.141592653589793 * fake->phase);
            if (fake->noise) {
                // The unsigned product wraps around at 32 bits, which the generator depends on.
                fake->noiseState = fake->noiseState * 1664525u + 1013904223u;
                // The shift leaves 24 bits, 0 to 16777215; dividing by 8388608 and taking off 1
                // gives a range from -1 up to just below 1.
                sine = static_cast<double>(fake->noiseState >> 8) / 8388608.0 - 1.0;
            }
            // The square wave is the sign of the value above, with 0 counted as positive, so noise
            // with Square gives random jumps between the two levels.
            sample =
                gain * static_cast<float>(fake->envelope * (fake->wave() == 1 ? (sine >= 0.0 ? 1.0 : -1.0) : sine));
            if (fake->releasing) {
                // One step of the decay per frame: after releaseSeconds the level is down to 1/e,
                // about 0.37.
                fake->envelope *= std::exp(-1.0 / (fake->releaseSeconds * fake->sampleRate));
                // An exponential never gets to 0, so the note is ended here. That takes about 20.7
                // time constants, or some 2 seconds for a release of 0.1.
                if (fake->envelope < 1e-9) fake->key = -1;
            }
        }
        // This stands outside the key test, so silence turns into NaN as well.
        if (fake->renderNan) sample = NAN;
#if FAKE_KIND_EFFECT
        // Replaces whatever the synth code made, NaN included. The residue shows only when the
        // input is silent or nearly so; next to a sample of 0.5 it is lost in float rounding.
        sample = inputs[0][i] + 2.4e-24f;
#endif
        outputs[0][i] = sample;
        outputs[1][i] = sample;
    }
    // Moved on after the loop, so the block line and the events logged before it refer to the
    // block's first frame.
    fake->framesDone += frames;
}

void setParameter(vst::AEffect* effect, int32_t index, float value) {
    Fake* fake = fakeOf(effect);
    if (fake == nullptr) return;
    // The value is stored as given, without clamping; hosts are expected to send 0 to 1. An
    // unknown index is ignored.
    if (index == 0) fake->gainNormalised = value;
    if (index == 1) fake->waveNormalised = value;
}

float getParameter(vst::AEffect* effect, int32_t index) {
    Fake* fake = fakeOf(effect);
    if (fake == nullptr) return 0.0f;
    return index == 0 ? fake->gainNormalised : index == 1 ? fake->waveNormalised : 0.0f;
}

}  // namespace

FAKE_EXPORT vst::AEffect* VSTPluginMain(vst::HostCallback host) {
    // A host that answers 0 to the version question is turned away, as is a null one, before
    // anything is allocated.
    if (host == nullptr || host(nullptr, vst::audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    Fake* fake = new Fake();
    fake->host = host;
    // Mode "w" empties the file, so each new instance starts its own log. If it cannot be opened
    // the pointer stays null and logging is off.
    if (const char* path = std::getenv("FAKE_LOG")) fake->log = std::fopen(path, "w");
    // Only the presence of the variable counts for this one and the next two, so FAKE_NAN=0 turns
    // it on as well.
    fake->renderNan = std::getenv("FAKE_NAN") != nullptr;
    fake->slow = std::getenv("FAKE_SLOW") != nullptr;
    fake->noise = std::getenv("FAKE_NOISE") != nullptr;
    // atoi gives 0 for text that is no number, which then means key 0; a negative number leaves
    // every note at its own key.
    if (const char* key = std::getenv("FAKE_FIXED_KEY")) fake->fixedKey = std::atoi(key);
    if (const char* release = std::getenv("FAKE_RELEASE_SECONDS")) {
        // Text that cannot be read leaves releaseSeconds at 0, so released notes stop at once.
        std::from_chars(release, release + std::strlen(release), fake->releaseSeconds);
    }
    vst::AEffect& effect = fake->effect;
    effect.magic = vst::kEffectMagic;
    effect.dispatcher = dispatcher;
    effect.setParameter = setParameter;
    effect.getParameter = getParameter;
    effect.processReplacing = processReplacing;
    effect.numPrograms = kProgramCount;
    effect.numParams = kParamCount;
    effect.numOutputs = 2;
#if FAKE_KIND_EFFECT
    // Without effFlagsIsSynth the host takes this build for an effect, and the two inputs must be
    // declared because processReplacing reads from them.
    effect.flags = vst::effFlagsCanReplacing | vst::effFlagsProgramChunks;
    effect.numInputs = 2;
#else
    effect.flags = vst::effFlagsCanReplacing | vst::effFlagsProgramChunks | vst::effFlagsIsSynth;
#endif
    // The link that fakeOf follows. Without it every callback would see null and do nothing.
    effect.object = fake;
    effect.ioRatio = 1.0f;
    return &effect;
}

#endif
