/*
 * Builds a temporary plug-in folder and fills it with a manifest and WAV tapes. Each sample passes
 * through fileValueFor before it is written, which undoes the loader's scaling in advance. The
 * environment variables must be set before the plug-in first looks for its content.
 */
#include "tests/support/ContentFolder.h"

#include <cstdlib>
#include <vector>

#include "tests/tapes/TestFiles.h"

namespace spoolcraft::test {

namespace {

// The smallest file value (in magnitude) whose truncated v * 32767 / 32768 is `sample`.
int16_t fileValueFor(int16_t sample) {
    const int32_t magnitude = sample < 0 ? -sample : sample;
    // Adding 32766 before dividing by 32767 rounds up. For -32767 the magnitude becomes 32768, and
    // -32768 still fits in 16 bits; a positive 32767 would need 32768, which does not.
    const int32_t file = (magnitude * 32768 + 32766) / 32767;
    return static_cast<int16_t>(sample < 0 ? -file : file);
}

}  // namespace

ContentFolder::ContentFolder() : folder_(std::make_unique<TempFolder>()) { makeFolders(*folder_ / "Content"); }

// Defined here because the header only declares TempFolder, and unique_ptr needs the complete type
// to delete it.
ContentFolder::~ContentFolder() = default;

const std::string& ContentFolder::pluginFolder() const { return folder_->path(); }

void ContentFolder::writeManifest(std::string_view text) const { writeFile(*folder_ / "Content/tapes.txt", text); }

void ContentFolder::writeNoteTape(std::string_view modelKey, int key, std::span<const int16_t> samples) const {
    writeWav("Tapes/" + std::string(modelKey) + "/" + std::to_string(key) + ".wav", samples);
}

void ContentFolder::writeClick(std::string_view modelKey, int number, std::span<const int16_t> samples) const {
    writeWav("Tapes/" + std::string(modelKey) + "/click" + std::to_string(number) + ".wav", samples);
}

void ContentFolder::writeWav(const std::string& relative, std::span<const int16_t> samples) const {
    std::vector<int16_t> file(samples.size());
    for (size_t i = 0; i < samples.size(); ++i) file[i] = fileValueFor(samples[i]);
    writeFile(*folder_ / ("Content/" + relative), pcm16MonoWav(file));
}

void ContentFolder::useForThisProcess() const {
    setenv("MPC_PLUGIN_FOLDER", pluginFolder().c_str(), 1);
    setenv("SPOOLCRAFT_SYNC_LOAD", "1", 0);
}

}  // namespace spoolcraft::test
