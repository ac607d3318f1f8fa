// Hostile hosts: any sequence of dispatcher calls (any opcode, index, value, pointer and
// float the published interface allows, with the extremes picked often), setParameter and
// getParameter, transport info of any content, lists of MIDI events of any shape and blocks
// of any length, on an instance that plays a small set of real tapes. Every output sample
// stays finite and, in stereo, within +-1; every parameter stays in 0..1.
//
// Input: a sequence of operations, one byte each naming it, followed by its operands
// (FuzzSeeds.cpp writes the same layout).
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "tests/fuzz/FuzzHost.h"

using spoolcraft::test::fuzz::ByteReader;
using spoolcraft::test::fuzz::fail;
using spoolcraft::test::fuzz::FuzzHost;

namespace spoolcraft::test {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kFloats[] = {
    0.0f,     -0.0f,    1.0f,     -1.0f,   0.5f,     2.0f,      std::numeric_limits<float>::quiet_NaN(),
    kInf,     -kInf,    1e-30f,   -1e-30f, 1e-45f,   0.999f,    1.0001f,
    44100.0f, 48000.0f, 96000.0f, 999.0f,  1000.0f,  768000.0f, 768001.0f,
    1e9f,     3e9f,     3.4e38f,  8000.0f, 22050.0f, 192000.0f, 0.25f};
constexpr int64_t kIntegers[] = {0,
                                 1,
                                 -1,
                                 2,
                                 3,
                                 35,
                                 36,
                                 63,
                                 64,
                                 127,
                                 128,
                                 255,
                                 256,
                                 512,
                                 1024,
                                 4096,
                                 8192,
                                 INT32_MAX,
                                 INT32_MIN,
                                 INT32_MAX + 1LL,
                                 -(1LL << 40),
                                 1LL << 40,
                                 0x4D506373 /* MPcs */,
                                 0x4D504573 /* MPEs */};
constexpr int32_t kFrames[] = {0, 1, 2, 3, 16, 63, 64, 127, 128, 129, 256, 511, 512, 1024, 2048, 4096, 8192, -1};

// Room for every record the interface writes or reads behind a pointer: texts, pin and
// parameter properties, the MPE record and the bulk values of every parameter.
constexpr size_t kPointerBytes = 2048;

float pickFloat(ByteReader& in) {
    const uint8_t choice = in.u8();
    if (choice < 2 * std::size(kFloats)) return kFloats[choice % std::size(kFloats)];
    return in.f32();
}

int64_t pickInteger(ByteReader& in) {
    const uint8_t choice = in.u8();
    if (choice < 2 * std::size(kIntegers)) return kIntegers[choice % std::size(kIntegers)];
    return static_cast<int32_t>(in.u32());
}

// One opcode through the dispatcher. Pointers are null or a buffer of kPointerBytes that
// starts with input bytes and ends in a NUL, so every string read ends inside it.
void dispatchAny(FuzzHost& host, ByteReader& in, std::vector<uint8_t>& buffer) {
    int32_t opcode = in.u8();
    if (opcode >= 128) opcode = static_cast<int32_t>(in.u32());
    // Closing ends the instance (the iteration closes it last); events come as their own
    // operation, with a list built as the interface lays it out.
    if (opcode == vst::effClose || opcode == vst::effProcessEvents) return;
    const auto index = static_cast<int32_t>(pickInteger(in));
    auto value = static_cast<intptr_t>(pickInteger(in));
    const uint8_t pointerKind = in.u8() % 3;
    std::fill(buffer.begin(), buffer.end(), 0);
    void* ptr = nullptr;
    if (pointerKind != 0) {
        const std::vector<uint8_t> bytes = in.bytes(in.u16() % (kPointerBytes - 1));
        if (!bytes.empty()) std::memcpy(buffer.data(), bytes.data(), bytes.size());
        ptr = buffer.data();
        // A chunk of the given size must lie in the buffer: the size may be short, not long.
        if (opcode == vst::effSetChunk && (value < 0 || value > static_cast<intptr_t>(bytes.size())))
            value = static_cast<intptr_t>(bytes.size());
    } else if (opcode == vst::effSetChunk) {
        value = 0;
    }
    if (opcode == vst::effSetSpeakerArrangement) value = reinterpret_cast<intptr_t>(buffer.data());
    const float opt = pickFloat(in);
    host.dispatch(opcode, index, value, ptr, opt);
}

// A list of events of any shape: MIDI with any bytes and offsets, system exclusive, other
// types, null entries and sizes that do not match.
void sendEvents(FuzzHost& host, ByteReader& in) {
    const int count = in.u8() % 64;
    std::vector<uint8_t> list(sizeof(vst::VstEvents) + static_cast<size_t>(count) * sizeof(vst::VstEvent*));
    std::vector<vst::VstMidiEvent> events(static_cast<size_t>(count));
    auto* header = reinterpret_cast<vst::VstEvents*>(list.data());
    header->numEvents = count;
    auto** entries = const_cast<vst::VstEvent**>(vst::eventEntries(header));
    for (int i = 0; i < count; ++i) {
        vst::VstMidiEvent& event = events[static_cast<size_t>(i)];
        const uint8_t shape = in.u8();
        event.type = shape % 8 == 0   ? vst::kVstSysExType
                     : shape % 8 == 1 ? static_cast<int32_t>(in.u32())
                                      : vst::kVstMidiType;
        event.byteSize = shape % 16 == 2 ? static_cast<int32_t>(in.u32()) : static_cast<int32_t>(sizeof event);
        event.deltaFrames = static_cast<int32_t>(shape % 4 == 3 ? pickInteger(in) : in.u8());
        event.flags = 0;
        for (char& byte : event.midiData) byte = static_cast<char>(in.u8());
        entries[i] = shape % 32 == 31 ? nullptr : reinterpret_cast<vst::VstEvent*>(&event);
    }
    host.dispatch(vst::effProcessEvents, 0, 0, header);
}

void setTransport(FuzzHost& host, ByteReader& in, vst::VstTimeInfo& time) {
    if (in.u8() % 4 == 0) {
        host.setTimeInfo(nullptr);
        return;
    }
    time.samplePos = pickFloat(in);
    time.sampleRate = pickFloat(in);
    time.ppqPos = pickFloat(in);
    time.tempo = pickFloat(in);
    time.barStartPos = pickFloat(in);
    time.cycleStartPos = pickFloat(in);
    time.cycleEndPos = pickFloat(in);
    time.timeSigNumerator = static_cast<int32_t>(pickInteger(in));
    time.timeSigDenominator = static_cast<int32_t>(pickInteger(in));
    time.flags = static_cast<int32_t>(in.u32());
    host.setTimeInfo(&time);
}

}  // namespace
}  // namespace spoolcraft::test

// The entry point stands outside, where the C runtime and the loader look for it.
using namespace spoolcraft::test;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ByteReader in(data, size);
    FuzzHost host;
    if (host.effect()->numParams * sizeof(float) + 4 > kPointerBytes) fail("the pointer buffer is too small");
    std::vector<uint8_t> buffer(kPointerBytes);
    vst::VstTimeInfo time{};
    int operations = 0;
    while (!in.empty() && ++operations < 512) {
        switch (in.u8() % 8) {
            case 0:
            case 1: dispatchAny(host, in, buffer); break;
            case 2: {
                const auto index = static_cast<int32_t>(pickInteger(in));
                host.effect()->setParameter(host.effect(), index, pickFloat(in));
                break;
            }
            case 3: host.effect()->getParameter(host.effect(), static_cast<int32_t>(pickInteger(in))); break;
            case 4: sendEvents(host, in); break;
            case 5:
            case 6: {
                const int32_t frames = kFrames[in.u8() % std::size(kFrames)];
                const auto outputs = static_cast<FuzzHost::Outputs>(in.u8() % 3);
                host.process(frames, outputs);
                break;
            }
            default: setTransport(host, in, time); break;
        }
    }
    host.checkParameters();
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    spoolcraft::test::fuzz::writeSmallTapes(spoolcraft::test::fuzz::useTemporaryPluginFolder());
    return 0;
}
