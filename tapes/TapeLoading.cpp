#include "tapes/TapeLoading.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <memory>
#include <string>

#include "tapes/PluginFolder.h"
#include "tapes/TapeManifest.h"
#include "tapes/WavReader.h"

namespace spoolcraft {

namespace {

std::string decimal(int value) {
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    return std::string(digits, result.ptr);
}

std::string tapePath(std::string_view modelKey, std::string_view fileStem) {
    return resolveContentPath(tapeRelativePath(modelKey, fileStem));
}

}  // namespace

std::string tapeRelativePath(std::string_view modelKey, std::string_view fileStem) {
    std::string relative = "Tapes/";
    relative.append(modelKey);
    relative.push_back('/');
    relative.append(fileStem);
    relative.append(".wav");
    return relative;
}

std::string noteTapeStem(int key) { return decimal(key); }

std::string clickTapeStem(int clickNumber) { return "click" + decimal(clickNumber); }

void writeTapeLog(const char* text) noexcept { std::fprintf(stderr, "[plugin] %s\n", text); }

std::array<int, kModelCount> modelLoadOrder(int currentModel) {
    const int first = std::clamp(currentModel, 0, kModelCount - 1);
    std::array<int, kModelCount> order{};
    order[0] = first;
    int next = 1;
    for (int model = 0; model < kModelCount; ++model) {
        if (model != first) order[static_cast<size_t>(next++)] = model;
    }
    return order;
}

void loadModelTapes(TapeLibrary& library, int model, std::string_view manifest) noexcept {
    if (model < 0 || model >= kModelCount) return;
    // Running out of memory leaves the model unpublished, silent like a missing one; nothing
    // may escape the loader thread.
    try {
        const std::string_view key = kModelKeys[model];
        auto set = std::make_unique<TapeSet>();

        // A stop request is honoured before every tape, so closing waits for one tape's
        // read at most; what was read by then is still published, as a finished model is.
        const auto stopping = [&library] { return library.stopRequested.load(std::memory_order_acquire) != 0; };
        const ManifestSection section = findSection(manifest, key);
        for (const NoteLine& line : lastNoteLinePerKey(sectionNoteLines(manifest, section))) {
            if (stopping()) break;
            TapeSlot& slot = set->noteSlot(line.key);
            if (loadTape(tapePath(key, noteTapeStem(line.key)), slot.samples)) applyLoopRule(slot, line);
        }
        for (int click = 1; click <= kClickCount && !stopping(); ++click) {
            loadTape(tapePath(key, clickTapeStem(click)), set->clickSlot(click).samples);
        }

        // The audio side reads the pointer only after its acquire load of the flag saw 1.
        library.sets[model] = std::move(set);
        library.ready[model].store(section.found ? 1 : 0, std::memory_order_release);
    } catch (...) {
    }
}

void loadAllTapes(TapeLibrary& library, int currentModel, TapeLogFunction log) noexcept {
    try {
        std::string manifest;
        if (!readTextFile(resolveContentPath("tapes.txt"), manifest)) {
            if (log != nullptr) log("Spoolcraft: tapes.txt not found");
            return;
        }
        for (const int model : modelLoadOrder(currentModel)) {
            if (library.stopRequested.load(std::memory_order_acquire) != 0) return;
            loadModelTapes(library, model, manifest);
        }
    } catch (...) {
    }
}

}  // namespace spoolcraft
