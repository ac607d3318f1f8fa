// The four models' tapes as the instrument holds them, with the flags that hand each model
// from the loader thread to the audio thread without a lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "tapes/TapeSet.h"

namespace spoolcraft {

struct TapeLibrary {
    // Written once by the loader before the model's ready flag; read by the audio side
    // only after an acquire load of that flag saw 1.
    std::unique_ptr<TapeSet> sets[kModelCount];
    std::atomic<uint8_t> ready[kModelCount] = {};
    std::atomic<uint8_t> stopRequested{0};

    // Audio thread: the model's tapes when it is playable, else null.
    const TapeSet* readySet(int model) const {
        if (model < 0 || model >= kModelCount) return nullptr;
        if (ready[model].load(std::memory_order_acquire) != 1) return nullptr;
        return sets[model].get();
    }
};

}  // namespace spoolcraft
