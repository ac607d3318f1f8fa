#include "tapes/TapeLoader.h"

#include <algorithm>
#include <cstdlib>

namespace spoolcraft {

TapeLoader::TapeLoader(TapeLibrary& library, TapeLogFunction log) noexcept : library(library), log(log) {}

TapeLoader::~TapeLoader() { stop(); }

TapeLoader::StartResult TapeLoader::start(int model) noexcept {
    if (started) return StartResult::AlreadyStarted;
    started = true;
    currentModel = std::clamp(model, 0, kModelCount - 1);
    // The variable counts when it exists at all, even with an empty value.
    if (std::getenv("SPOOLCRAFT_SYNC_LOAD") != nullptr) {
        loadAllTapes(library, currentModel, log);
        return StartResult::LoadedSynchronously;
    }
    // pthread_create reports a refusal as a value, where a thread object would throw; the
    // instrument then simply stays silent.
    if (pthread_create(&thread, nullptr, &TapeLoader::threadMain, this) != 0) return StartResult::ThreadRefused;
    threadJoinable = true;
    return StartResult::ThreadStarted;
}

void TapeLoader::stop() noexcept {
    library.stopRequested.store(1, std::memory_order_seq_cst);
    if (threadJoinable) {
        pthread_join(thread, nullptr);
        threadJoinable = false;
    }
}

void* TapeLoader::threadMain(void* loader) noexcept {
    auto* self = static_cast<TapeLoader*>(loader);
    loadAllTapes(self->library, self->currentModel, self->log);
    return nullptr;
}

}  // namespace spoolcraft
