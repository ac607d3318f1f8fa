// The manifest and the WAV reader through a real content folder: each input writes
// Content/tapes.txt and up to eight tape files, a new instance loads them (synchronously,
// inside its first resume) and plays every key a tape was written for, on its model. Each
// note starts as late as its tape allows (the start parameter at its top: just before the
// crossfade), so that a few short blocks at 22.05 kHz (two tape samples a frame) pass the
// crossfade and the loop point of the short tapes: looping, then once through, then
// released. The output stays finite and bounded whatever the files hold.
//
// Input: ContentInput.h's layout. Half the mutations are libFuzzer's on the bytes, half take
// the manifest's note lines apart (ManifestMutator.h).
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "instrument/ParameterIndex.h"
#include "tests/fuzz/ContentInput.h"
#include "tests/fuzz/FuzzHost.h"
#include "tests/fuzz/ManifestMutator.h"

using spoolcraft::test::fuzz::ContentFile;
using spoolcraft::test::fuzz::ContentInput;
using spoolcraft::test::fuzz::FuzzHost;

namespace spoolcraft::test {
namespace {

constexpr const char* kModels[] = {"choir", "cello", "flute", "violins"};
constexpr int kBlockFrames = 256;

std::string contentFolder;
// What the folder holds, as the last input left it.
std::map<std::string, std::vector<uint8_t>> folderFiles;

std::string tapeFile(const ContentFile& file) {
    const std::string name = file.isNote() ? std::to_string(file.key()) : "click" + std::to_string(file.click());
    return contentFolder + "/Tapes/" + kModels[file.model()] + "/" + name + ".wav";
}

// Makes the folder hold exactly the input's files (a later file of a name replaces an
// earlier one), writing only those that differ from what the folder holds: most inputs
// differ from the last one in a file or two.
void writeFolder(const ContentInput& input) {
    std::map<std::string, std::vector<uint8_t>> wanted;
    wanted[contentFolder + "/tapes.txt"] = input.manifest;
    for (const ContentFile& file : input.files) wanted[tapeFile(file)] = file.bytes;
    for (auto it = folderFiles.begin(); it != folderFiles.end();) {
        if (wanted.count(it->first) == 0) {
            std::remove(it->first.c_str());
            it = folderFiles.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& [path, bytes] : wanted) {
        const auto held = folderFiles.find(path);
        if (held != folderFiles.end() && held->second == bytes) continue;
        spoolcraft::test::fuzz::writeFileBytes(path, bytes.data(), bytes.size());
        folderFiles[path] = bytes;
    }
}

void sendNotes(FuzzHost& host, const std::vector<uint8_t>& keys, bool on) {
    std::vector<uint8_t> list(sizeof(vst::VstEvents) + keys.size() * sizeof(vst::VstEvent*));
    std::vector<vst::VstMidiEvent> notes(keys.size());
    auto* events = reinterpret_cast<vst::VstEvents*>(list.data());
    events->numEvents = static_cast<int32_t>(keys.size());
    auto** entries = const_cast<vst::VstEvent**>(vst::eventEntries(events));
    for (size_t i = 0; i < keys.size(); ++i) {
        notes[i].type = vst::kVstMidiType;
        notes[i].byteSize = sizeof(vst::VstMidiEvent);
        notes[i].deltaFrames = static_cast<int32_t>(7 * i);
        notes[i].midiData[0] = static_cast<char>(on ? 0x90 : 0x80);
        notes[i].midiData[1] = static_cast<char>(keys[i]);
        notes[i].midiData[2] = static_cast<char>(on ? 100 : 0);
        entries[i] = reinterpret_cast<vst::VstEvent*>(&notes[i]);
    }
    host.dispatch(vst::effProcessEvents, 0, 0, events);
}

// The keys held over mono blocks (the voices alone) and a stereo one (the whole chain), the
// last of them once through (One Shot), then released.
void playModel(FuzzHost& host, int model, const std::vector<uint8_t>& keys) {
    vst::AEffect* effect = host.effect();
    effect->setParameter(effect, spoolcraft::kModel, static_cast<float>(model) / 3.0f);
    effect->setParameter(effect, spoolcraft::kLoop, 0.0f);
    sendNotes(host, keys, true);
    host.process(kBlockFrames, FuzzHost::Outputs::SameBuffer);
    host.process(kBlockFrames, FuzzHost::Outputs::Stereo);
    effect->setParameter(effect, spoolcraft::kLoop, 1.0f);
    host.process(kBlockFrames, FuzzHost::Outputs::SameBuffer);
    sendNotes(host, keys, false);
    host.process(kBlockFrames, FuzzHost::Outputs::Stereo);
}

}  // namespace
}  // namespace spoolcraft::test

// The entry point stands outside, where the C runtime and the loader look for it.
using namespace spoolcraft::test;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ContentInput input = spoolcraft::test::fuzz::readContentInput(data, size);
    writeFolder(input);
    // The keys of each model's note tapes; a model given clicks alone plays key 60, which
    // sounds its click without a tape.
    std::vector<uint8_t> keys[4];
    for (const ContentFile& file : input.files)
        if (file.isNote()) keys[file.model()].push_back(static_cast<uint8_t>(file.key()));
    for (const ContentFile& file : input.files)
        if (keys[file.model()].empty()) keys[file.model()].push_back(60);

    FuzzHost host;
    host.dispatch(vst::effSetSampleRate, 0, 0, nullptr, 22050.0f);
    host.dispatch(vst::effSetBlockSize, 0, kBlockFrames);
    host.effect()->setParameter(host.effect(), spoolcraft::kStart, 1.0f);
    host.dispatch(vst::effMainsChanged, 0, 1);
    for (int model = 0; model < 4; ++model)
        if (!keys[model].empty()) playModel(host, model, keys[model]);
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
    return spoolcraft::test::fuzz::mutateContentInput(data, size, maxSize, seed);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    contentFolder = spoolcraft::test::fuzz::useTemporaryPluginFolder();
    return 0;
}
