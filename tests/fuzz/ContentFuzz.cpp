// The manifest and the WAV reader through a real content folder: each input writes
// Content/tapes.txt and up to eight tape files, a new instance loads them (synchronously,
// inside its first resume) and plays notes across the keys on every model a file was
// written for. The output stays finite and bounded whatever the files hold.
//
// Input: the manifest's length (16 bits) and text, then per file one byte naming it
// (model = b % 4; b / 4 % 43 is key 43 + n below 35, else click n - 34), its length (16
// bits) and its bytes, until the input ends. Half the mutations are libFuzzer's on the
// bytes, half take the manifest's note lines apart (ManifestMutator.h).
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "instrument/ParameterIndex.h"
#include "tests/fuzz/FuzzHost.h"
#include "tests/fuzz/ManifestMutator.h"

using spoolcraft::test::fuzz::ByteReader;
using spoolcraft::test::fuzz::FuzzHost;

namespace spoolcraft::test {
namespace {

constexpr const char* kModels[] = {"choir", "cello", "flute", "violins"};
constexpr int kMaxFiles = 8;

std::string contentFolder;
std::vector<std::string> lastFiles;

std::string tapeFile(uint8_t selector) {
    const int model = selector % 4;
    const int slot = selector / 4 % 43;
    const std::string name = slot < 35 ? std::to_string(43 + slot) : "click" + std::to_string(slot - 34);
    return contentFolder + "/Tapes/" + kModels[model] + "/" + name + ".wav";
}

// A chord over the whole key range, held past every loop point of the short tapes, then
// released; mono blocks (the voices alone) alternate with stereo ones (the whole chain).
void playModel(FuzzHost& host, int model) {
    host.effect()->setParameter(host.effect(), spoolcraft::kModel, static_cast<float>(model) / 3.0f);
    std::vector<uint8_t> list(sizeof(vst::VstEvents) + 8 * sizeof(vst::VstEvent*));
    vst::VstMidiEvent notes[8] = {};
    const uint8_t keys[8] = {43, 48, 55, 60, 64, 69, 72, 77};
    for (const bool on : {true, false}) {
        auto* events = reinterpret_cast<vst::VstEvents*>(list.data());
        events->numEvents = 8;
        auto** entries = const_cast<vst::VstEvent**>(vst::eventEntries(events));
        for (int i = 0; i < 8; ++i) {
            notes[i] = vst::VstMidiEvent{};
            notes[i].type = vst::kVstMidiType;
            notes[i].byteSize = sizeof(vst::VstMidiEvent);
            notes[i].deltaFrames = 7 * i;
            notes[i].midiData[0] = static_cast<char>(on ? 0x90 : 0x80);
            notes[i].midiData[1] = static_cast<char>(keys[i]);
            notes[i].midiData[2] = static_cast<char>(on ? 100 : 0);
            entries[i] = reinterpret_cast<vst::VstEvent*>(&notes[i]);
        }
        host.dispatch(vst::effProcessEvents, 0, 0, events);
        for (int block = 0; block < (on ? 6 : 2); ++block)
            host.process(1024, block % 3 == 2 ? FuzzHost::Outputs::Stereo : FuzzHost::Outputs::SameBuffer);
    }
}

}  // namespace
}  // namespace spoolcraft::test

// The entry point stands outside, where the C runtime and the loader look for it.
using namespace spoolcraft::test;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (const std::string& file : lastFiles) std::remove(file.c_str());
    lastFiles.clear();

    ByteReader input(data, size);
    const std::vector<uint8_t> manifest = input.bytes(input.u16());
    spoolcraft::test::fuzz::writeFileBytes(contentFolder + "/tapes.txt", manifest.data(), manifest.size());
    bool modelWritten[4] = {};
    while (!input.empty() && lastFiles.size() < kMaxFiles) {
        const uint8_t selector = input.u8();
        const std::vector<uint8_t> bytes = input.bytes(input.u16());
        lastFiles.push_back(tapeFile(selector));
        spoolcraft::test::fuzz::writeFileBytes(lastFiles.back(), bytes.data(), bytes.size());
        modelWritten[selector % 4] = true;
    }

    FuzzHost host;
    host.dispatch(vst::effSetSampleRate, 0, 0, nullptr, 48000.0f);
    host.dispatch(vst::effSetBlockSize, 0, 1024);
    host.dispatch(vst::effMainsChanged, 0, 1);
    for (int model = 0; model < 4; ++model)
        if (modelWritten[model]) playModel(host, model);
    return 0;
}

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
    if (seed % 2 == 0) return LLVMFuzzerMutate(data, size, maxSize);
    return spoolcraft::test::fuzz::mutateManifestNumbers(data, size, maxSize, seed / 2);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    contentFolder = spoolcraft::test::fuzz::useTemporaryPluginFolder();
    return 0;
}
