// Writes the seed corpus of every fuzz target, and the state chunk's dictionary, into the
// folder given: <folder>/<target>/<seed> and <folder>/state_chunk.dict. The seeds are the
// plug-in's own states, well-formed tapes of every accepted format and host sessions that
// play, plus the inputs that once found a fault (named after what they caught).
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/Dispatcher.h"
#include "instrument/ParameterIndex.h"
#include "tests/fuzz/FuzzHost.h"

using spoolcraft::test::fuzz::FuzzHost;

namespace spoolcraft::test {
namespace {

std::string root;

void write(const std::string& target, const std::string& name, const std::vector<uint8_t>& bytes) {
    spoolcraft::test::fuzz::writeFileBytes(root + "/" + target + "/" + name, bytes.data(), bytes.size());
}

struct Writer {
    std::vector<uint8_t> out;
    Writer& u8(uint8_t v) {
        out.push_back(v);
        return *this;
    }
    Writer& u16(uint16_t v) { return u8(static_cast<uint8_t>(v)).u8(static_cast<uint8_t>(v >> 8)); }
    Writer& u32(uint32_t v) { return u16(static_cast<uint16_t>(v)).u16(static_cast<uint16_t>(v >> 16)); }
    Writer& f32(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        return u32(bits);
    }
    Writer& text(const std::string& s) {
        out.insert(out.end(), s.begin(), s.end());
        return *this;
    }
    Writer& bytes(const std::vector<uint8_t>& b) {
        out.insert(out.end(), b.begin(), b.end());
        return *this;
    }
};

// --- State chunks: the mode byte, then the chunk. ---
void stateChunkSeeds() {
    FuzzHost host;
    for (int program = 0; program < host.effect()->numPrograms; ++program) {
        host.dispatch(vst::effSetProgram, 0, program);
        Writer seed;
        seed.u8(static_cast<uint8_t>(program % 2)).bytes(host.chunk());
        write("state_chunk", "program-" + std::to_string(program), seed.out);
    }
    const std::vector<uint8_t> chunk = host.chunk();
    write("state_chunk", "truncated", Writer().u8(0).bytes({chunk.begin(), chunk.begin() + chunk.size() / 2}).out);
    write("state_chunk", "header-only", Writer().u8(0).bytes({chunk.begin(), chunk.begin() + 12}).out);
    // Version 1: plain values only. Then one record holding NaN, one naming no parameter.
    write("state_chunk", "version-1",
          Writer()
              .u8(0)
              .text("MPCP")
              .u32(1)
              .u32(2)
              .u8(5)
              .text("level")
              .f32(-6.0f)
              .u8(4)
              .text("rvon")
              .f32(1.0f)
              .u32(0)
              .out);
    write("state_chunk", "odd-records",
          Writer()
              .u8(0)
              .text("MPCP")
              .u32(2)
              .u32(2)
              .u8(5)
              .text("level")
              .f32(__builtin_nanf(""))
              .f32(0.5f)
              .u8(7)
              .text("unknown")
              .f32(1.0f)
              .f32(1.0f)
              .u32(3)
              .text("xyz")
              .out);

    // The dictionary: the magic and every parameter id, as they appear in a chunk.
    std::string dictionary = "magic=\"MPCP\"\n";
    size_t p = 12;
    for (int i = 0; i < host.effect()->numParams && p < chunk.size(); ++i) {
        const size_t length = chunk[p];
        dictionary +=
            "id" + std::to_string(i) + "=\"" +
            std::string(chunk.begin() + static_cast<long>(p) + 1, chunk.begin() + static_cast<long>(p + 1 + length)) +
            "\"\n";
        p += 1 + length + 8;
    }
    std::FILE* file = std::fopen((root + "/state_chunk.dict").c_str(), "wb");
    if (file) {
        std::fputs(dictionary.c_str(), file);
        std::fclose(file);
    }
}

// --- Vendor requests (read through FuzzedDataProvider, which takes integers from the end). ---
void vendorSeeds() {
    write("vendor_requests", "ones", std::vector<uint8_t>(400, 1));
    write("vendor_requests", "mixed", Writer().text(std::string(300, '\x40')).u32(0x02010300).u32(0x00010203).out);
}

// --- Tapes: a WAV image of any accepted layout. ---
std::vector<uint8_t> wav(uint16_t tag, uint16_t channels, uint16_t bits, const std::vector<uint8_t>& samples,
                         bool extensible, bool listChunk) {
    Writer fmt;
    fmt.u16(extensible ? 0xFFFE : tag)
        .u16(channels)
        .u32(44100)
        .u32(44100u * channels * bits / 8)
        .u16(static_cast<uint16_t>(channels * bits / 8))
        .u16(bits);
    if (extensible) {
        fmt.u16(22)
            .u16(bits)
            .u32(channels == 1 ? 4 : 3)
            .u16(tag)
            .u16(0)
            .bytes({0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71});
    }
    Writer body;
    body.text("WAVE").text("fmt ").u32(static_cast<uint32_t>(fmt.out.size())).bytes(fmt.out);
    if (listChunk) body.text("LIST").u32(5).text("INFOx").u8(0);  // odd size, padded
    body.text("data").u32(static_cast<uint32_t>(samples.size())).bytes(samples);
    return Writer().text("RIFF").u32(static_cast<uint32_t>(body.out.size())).bytes(body.out).out;
}

std::vector<uint8_t> rampBytes(int frames, int bytesPerSample, int channels) {
    std::vector<uint8_t> out;
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            for (int b = 0; b < bytesPerSample; ++b) out.push_back(static_cast<uint8_t>((f * 37 + b * 11 + c) & 0xFF));
    return out;
}

std::vector<uint8_t> floatBytes(int frames) {
    Writer w;
    for (int f = 0; f < frames; ++f) w.f32(static_cast<float>(f % 100) / 50.0f - 1.0f);
    return w.out;
}

// selector = model + 4 * slot (slot 0..34: key 43 + slot; 35..42: clicks 1..8).
uint8_t noteFile(int model, int key) { return static_cast<uint8_t>(model + 4 * (key - 43)); }
uint8_t clickFile(int model, int click) { return static_cast<uint8_t>(model + 4 * (34 + click)); }

void contentSeed(const std::string& name, const std::string& manifest,
                 const std::vector<std::pair<uint8_t, std::vector<uint8_t>>>& files) {
    Writer seed;
    seed.u16(static_cast<uint16_t>(manifest.size())).text(manifest);
    for (const auto& [selector, bytes] : files) seed.u8(selector).u16(static_cast<uint16_t>(bytes.size())).bytes(bytes);
    // The manifest target reads the same layout.
    write("content", name, seed.out);
    write("manifest", name, seed.out);
}

void contentSeeds() {
    const std::string manifest =
        "tape choir\nnote 60 1800 1000 200 1.0\nnote 43 900 500 100 1.0\n"
        "tape cello\nnote 43 1500 1200 300 1.0\n"
        "tape flute\nnote 55 2000 1100 500 1.0\n"
        "tape violins\nnote 77 30 20 100 1.0\nnote 70\n 1500\n 1000 10 2.5\n";
    const int frames = 2000;
    contentSeed("pcm16", manifest,
                {{noteFile(0, 60), wav(1, 1, 16, rampBytes(frames, 2, 1), false, false)},
                 {clickFile(0, 1), wav(1, 1, 16, rampBytes(100, 2, 1), false, false)}});
    contentSeed("pcm24-stereo", manifest, {{noteFile(1, 43), wav(1, 2, 24, rampBytes(frames, 3, 2), false, true)}});
    contentSeed("float-extensible", manifest, {{noteFile(2, 55), wav(3, 1, 32, floatBytes(frames), true, false)}});
    contentSeed("pcm32-extensible", manifest,
                {{noteFile(3, 77), wav(1, 1, 32, rampBytes(frames, 4, 1), true, false)},
                 {noteFile(3, 70), wav(1, 3, 8, rampBytes(frames, 1, 3), false, false)}});
    std::vector<uint8_t> truncated = wav(1, 1, 16, rampBytes(frames, 2, 1), false, true);
    truncated.resize(truncated.size() / 3);
    contentSeed("truncated", manifest, {{noteFile(0, 43), truncated}});
    contentSeed("no-manifest", "", {{noteFile(0, 60), wav(1, 1, 16, rampBytes(frames, 2, 1), false, false)}});
    // An accepted loop whose crossfade is the 32-bit minimum: the voices' run limit took the
    // loop end less the crossfade in 32 bits.
    contentSeed("finding-loop-end-less-crossfade-overflow", "tape choir\nnote 60 2900 1500 -2147483648 1\n",
                {{noteFile(0, 60), wav(1, 1, 16, rampBytes(4000, 2, 1), false, false)}});
    // One key named by many lines, the last of them deciding.
    std::string repeated = "tape choir\n";
    for (int i = 0; i < 200; ++i) repeated += "note 60 " + std::to_string(1500 + i) + " 1200 100 1.0\n";
    contentSeed("many-lines-one-key", repeated,
                {{noteFile(0, 60), wav(1, 1, 16, rampBytes(frames, 2, 1), false, false)}});
}

// --- Host sessions (HostCallsFuzz.cpp's operations). ---
struct Session {
    Writer w;
    // Table picks: the index in the target's tables, or raw values after a byte of 255.
    Session& dispatch(uint8_t opcode, uint8_t indexPick, uint8_t valuePick, uint8_t optPick) {
        w.u8(0).u8(opcode).u8(indexPick).u8(valuePick).u8(0).u8(optPick);
        return *this;
    }
    Session& dispatchRawOpt(uint8_t opcode, float opt) {
        w.u8(0).u8(opcode).u8(0).u8(0).u8(0).u8(255).f32(opt);
        return *this;
    }
    Session& setParameter(uint32_t index, float normalized) {
        w.u8(2).u8(255).u32(index).u8(255).f32(normalized);
        return *this;
    }
    Session& notes(const std::vector<std::array<uint8_t, 4>>& events) {  // shape byte, frame, status, data1
        w.u8(4).u8(static_cast<uint8_t>(events.size()));
        for (const auto& e : events) {
            w.u8(e[0]);
            if (e[0] % 8 == 1) w.u32(99);
            if (e[0] % 16 == 2) w.u32(7);
            if (e[0] % 4 == 3)
                w.u8(255).u32(e[1]);
            else
                w.u8(e[1]);
            w.u8(e[2]).u8(e[3]).u8(100).u8(0);
        }
        return *this;
    }
    Session& block(uint8_t framesPick, uint8_t outputs) {
        w.u8(5).u8(framesPick).u8(outputs);
        return *this;
    }
};

constexpr uint8_t kResumeOn = 1;  // the integer table's entry 1 is the value 1
constexpr uint8_t kBlock128 = 8;  // the frame table's entry 8 is 128

// Resumes and plays a chord: five events in one list, or two (within what the list declares).
Session playing(bool fiveEvents) {
    Session s;
    s.dispatch(vst::effMainsChanged, 0, kResumeOn, 0);
    if (fiveEvents)
        s.notes({{{4, 0, 0x90, 60}}, {{4, 3, 0x90, 64}}, {{4, 9, 0x90, 67}}, {{4, 30, 0x90, 43}}, {{4, 31, 0xB0, 64}}});
    else
        s.notes({{{4, 0, 0x90, 60}}, {{4, 3, 0x90, 67}}});
    s.block(kBlock128, 0).block(kBlock128, 0).block(kBlock128, 1).block(kBlock128, 2);
    return s;
}

void hostCallSeeds() {
    // A chord of five events: the list was once read past the two entries its record declares.
    write("host_calls", "finding-event-list-past-two-entries", playing(true).w.out);
    // Rates no device runs at, with delay and reverb switched on: the filters' limits
    // crossed, the modulation step and the delay's line length overflowed their casts.
    for (const float rate : {1e-30f, 0.5f, 1.05e9f, 3e9f}) {
        Session s;
        s.setParameter(spoolcraft::kDelayOn, 1.0f)
            .setParameter(spoolcraft::kReverbOn, 1.0f)
            .dispatchRawOpt(vst::effSetSampleRate, rate);
        Session p = playing(false);
        s.w.bytes(p.w.out);
        char name[64];
        std::snprintf(name, sizeof name, "finding-sample-rate-%g", static_cast<double>(rate));
        write("host_calls", name, s.w.out);
    }
    // Key and velocity bytes past 127 and the pedal down: a voice stepping thousands of
    // samples a frame read its loop crossfade far beyond the fade, where the fade gains
    // overflowed and the tone filters turned them into NaN.
    write("host_calls", "finding-crossfade-read-beyond-the-fade",
          {0x00, 0x0c, 0x00, 0x01, 0x00, 0x00, 0x04, 0x05, 0x04, 0x00, 0x90, 0x60, 0x64, 0x03, 0x04, 0x90, 0x00,
           0x40, 0x64, 0x00, 0x04, 0x09, 0x10, 0x43, 0x64, 0x00, 0x04, 0x1e, 0x90, 0xd4, 0x9b, 0xff, 0xfb, 0x1f,
           0xb0, 0x40, 0xd5, 0xd5, 0xd5, 0xd5, 0xd5, 0xd5, 0xd5, 0xd5, 0xd5, 0xd5, 0xd5, 0xd5, 0xd5, 0xd5, 0xd5,
           0xd5, 0xd5, 0xd5, 0x64, 0x00, 0x05, 0x08, 0x00, 0x05, 0x08, 0x00, 0x05, 0x08, 0x01, 0x05, 0x08, 0x02});
    Session odd;
    odd.dispatch(vst::effSetBlockSize, 0, 2, 0)
        .dispatch(vst::effMainsChanged, 0, kResumeOn, 0)
        .notes({{{0, 0, 0xF0, 1}}, {{31, 0, 0x90, 60}}, {{3, 0, 0x90, 61}}, {{2, 5, 0x90, 62}}, {{4, 200, 0xE0, 127}}})
        .block(0, 0)
        .block(1, 0)
        .block(16, 0)
        .block(17, 2);
    write("host_calls", "odd-events-and-blocks", odd.w.out);
}

}  // namespace
}  // namespace spoolcraft::test

// The entry point stands outside, where the C runtime and the loader look for it.
using namespace spoolcraft::test;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    root = argv[1];
    spoolcraft::test::fuzz::writeSmallTapes(spoolcraft::test::fuzz::useTemporaryPluginFolder());
    stateChunkSeeds();
    vendorSeeds();
    contentSeeds();
    hostCallSeeds();
    return 0;
}
