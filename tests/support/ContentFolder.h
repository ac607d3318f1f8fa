// A plug-in folder written by a test: Content/tapes.txt and the WAV tapes below it, with
// samples the test chooses. The plug-in fixes its content folder at first use, once per
// process, from MPC_PLUGIN_FOLDER; so a test program writes one folder before its first
// plug-in loads and points the variable at it for the rest of the process.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace spoolcraft::test {

class TempFolder;

class ContentFolder {
public:
    // A fresh temporary plug-in folder; removed with the object.
    ContentFolder();
    ~ContentFolder();
    ContentFolder(const ContentFolder&) = delete;
    ContentFolder& operator=(const ContentFolder&) = delete;

    const std::string& pluginFolder() const;

    void writeManifest(std::string_view text) const;
    // Tapes are given as the instrument holds them once loaded, each sample in -32767..32766.
    // The loader keeps a file's 16-bit value v as v * 32767 / 32768 truncated, so the file
    // gets the value that loads back as the sample given (16385 for 16384).
    // Content/Tapes/<model key>/<key>.wav, 16-bit mono.
    void writeNoteTape(std::string_view modelKey, int key, std::span<const int16_t> samples) const;
    // Content/Tapes/<model key>/click<number>.wav, number 1 to 8.
    void writeClick(std::string_view modelKey, int number, std::span<const int16_t> samples) const;

    // Points MPC_PLUGIN_FOLDER here and, unless the environment has it already (ctest sets
    // it), SPOOLCRAFT_SYNC_LOAD, so the tapes are loaded when the first prepare returns.
    void useForThisProcess() const;

private:
    void writeWav(const std::string& relative, std::span<const int16_t> samples) const;

    std::unique_ptr<TempFolder> folder_;
};

}  // namespace spoolcraft::test
