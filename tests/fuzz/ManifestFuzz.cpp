// The manifest, the WAV decoder, the loop rule and the voices, in memory: each input
// (ContentInput.h's layout, the content target's) is read as the loader reads a content
// folder, with the input's files in place of the folder's (each model's section, each key's
// last note line, its tape decoded and given its loop by the loop rule, the eight clicks),
// and a voice engine plays every key a tape was given for. Half the notes start as late as
// their tape allows (the start parameter at its top: just before the crossfade, where the
// loop's arithmetic is), so a few short blocks pass the crossfade and the loop point; the
// others start at the tape's start, where the reads run unchecked. Looping, then once
// through ("One Shot"), then released. Every sample stays finite and within the
// bound of the voices' sum. The content target does the same through real files and an
// instance, a few hundred inputs a second; this one runs thousands.
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "dsp/RandomGenerator.h"
#include "dsp/SimdPath.h"
#include "tapes/TapeLibrary.h"
#include "tapes/TapeManifest.h"
#include "tapes/WavReader.h"
#include "tests/fuzz/ContentInput.h"
#include "tests/fuzz/FuzzHost.h"
#include "tests/fuzz/ManifestMutator.h"
#include "voices/VoiceEngine.h"

using spoolcraft::test::fuzz::ContentFile;
using spoolcraft::test::fuzz::ContentInput;
using spoolcraft::test::fuzz::fail;

namespace spoolcraft::test {
namespace {

// 22.05 kHz: a tape plays two samples a frame, so short blocks reach far into it.
constexpr float kRateHz = 22050.0f;

// The input's last file of that name, as the folder would hold it; null when there is none.
const ContentFile* fileFor(const ContentInput& input, int model, int slot) {
    const ContentFile* found = nullptr;
    for (const ContentFile& file : input.files)
        if (file.model() == model && file.slot() == slot) found = &file;
    return found;
}

// loadTape on the file's bytes: decoded, first channel to tape samples.
bool decodeTape(const ContentFile* file, std::vector<int16_t>& samples) {
    if (file == nullptr) return false;
    WavAudio audio;
    return parseWav(std::span<const uint8_t>(file->bytes), audio) && toTapeSamples(audio, samples);
}

// What loadModelTapes makes of the model's section, the files read from the input.
void loadModel(TapeLibrary& library, const ContentInput& input, int model, std::string_view manifest) {
    auto set = std::make_unique<TapeSet>();
    const ManifestSection section = findSection(manifest, kModelKeys[model]);
    for (const NoteLine& line : lastNoteLinePerKey(sectionNoteLines(manifest, section))) {
        TapeSlot& slot = set->noteSlot(line.key);
        if (decodeTape(fileFor(input, model, line.key - kFirstTapeKey), slot.samples)) applyLoopRule(slot, line);
    }
    for (int click = 1; click <= kClickCount; ++click)
        decodeTape(fileFor(input, model, kFirstClickSlot + click - 1), set->clickSlot(click).samples);
    library.sets[model] = std::move(set);
    library.ready[model].store(section.found ? 1 : 0, std::memory_order_release);
}

void renderChecked(VoiceEngine& engine, int frames, const VoiceRenderSettings& settings, dsp::RandomGenerator& random) {
    static std::vector<float> left, right;
    left.assign(static_cast<size_t>(frames), 0.0f);
    right.assign(static_cast<size_t>(frames), 0.0f);
    engine.render(left.data(), right.data(), 0, frames, settings, random);
    for (const std::vector<float>* side : {&left, &right})
        for (size_t f = 0; f < side->size(); ++f)
            if (!std::isfinite((*side)[f]) || std::fabs((*side)[f]) > spoolcraft::test::fuzz::kVoiceSumBound)
                fail("voices gave %g at frame %zu", static_cast<double>((*side)[f]), f);
}

}  // namespace
}  // namespace spoolcraft::test

// The entry point stands outside, where the C runtime and the loader look for it.
using namespace spoolcraft;
using namespace spoolcraft::test;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ContentInput input = spoolcraft::test::fuzz::readContentInput(data, size);
    const std::string_view manifest(reinterpret_cast<const char*>(input.manifest.data()), input.manifest.size());
    TapeLibrary library;
    for (int model = 0; model < kModelCount; ++model) loadModel(library, input, model, manifest);

    auto engine = std::make_unique<VoiceEngine>();
    engine->prepare(kRateHz, dsp::chooseSimdPath());
    engine->reset();
    dsp::RandomGenerator random;
    NoteSettings notes;
    notes.polyphony = VoiceEngine::kVoiceCount;
    notes.blendPercent = 50.0f;
    // Every key a file was written for, on its model; every other one with the same model as
    // sound B too (two reads of one tape), the rest with a model that may have no tape there.
    // The first two notes start late, the next two at the start, and so on.
    int played = 0;
    for (const ContentFile& file : input.files) {
        if (!file.isNote()) continue;
        notes.model = file.model();
        notes.modelB = played % 2 == 0 ? file.model() : (file.model() + 2) % kModelCount;
        notes.startPercent = played / 2 % 2 == 0 ? 100.0f : 0.0f;
        engine->handleEvent(0x90, static_cast<uint8_t>(file.key()), 100, notes, library, random);
        ++played;
    }
    if (played == 0) return 0;

    // Sound A alone, both, then B alone; the last block plays every tape once through.
    VoiceRenderSettings render;
    render.blendPercent = 0.0f;
    renderChecked(*engine, 96, render, random);
    render.blendPercent = 50.0f;
    renderChecked(*engine, 160, render, random);
    render.blendPercent = 100.0f;
    render.looping = false;
    renderChecked(*engine, 64, render, random);
    for (const ContentFile& file : input.files)
        if (file.isNote()) engine->handleEvent(0x80, static_cast<uint8_t>(file.key()), 0, notes, library, random);
    render.looping = true;
    render.blendPercent = 50.0f;
    renderChecked(*engine, 96, render, random);
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
    return spoolcraft::test::fuzz::mutateContentInput(data, size, maxSize, seed);
}
