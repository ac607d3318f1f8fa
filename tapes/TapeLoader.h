// Starts the tape load once per instrument, on a thread of its own unless
// SPOOLCRAFT_SYNC_LOAD asks for it to run inside the caller, and stops and joins it.
#pragma once

#include <pthread.h>

#include <cstdint>

#include "tapes/TapeLibrary.h"
#include "tapes/TapeLoading.h"

namespace spoolcraft {

class TapeLoader {
public:
    enum class StartResult : uint8_t {
        AlreadyStarted,       // a later call: nothing happens
        LoadedSynchronously,  // SPOOLCRAFT_SYNC_LOAD exists: every ready flag is final
        ThreadStarted,        // loading goes on in the background
        ThreadRefused,        // the system would not start a thread: no model will become ready
    };

    // The library must outlive the loader (declare it before the loader in the owner).
    explicit TapeLoader(TapeLibrary& library, TapeLogFunction log = writeTapeLog) noexcept;
    ~TapeLoader();
    TapeLoader(const TapeLoader&) = delete;
    TapeLoader& operator=(const TapeLoader&) = delete;

    // Control or audio thread, from the first prepare. currentModel is the rounded, clamped
    // `model` value at this moment. Only the first call does anything.
    StartResult start(int currentModel) noexcept;

    // Control thread, from the destructor: asks the loader to stop after the model in
    // progress and waits for it. Safe to call before start and more than once.
    void stop() noexcept;

    bool hasStarted() const noexcept { return started; }

private:
    static void* threadMain(void* loader) noexcept;

    TapeLibrary& library;
    TapeLogFunction log;
    int currentModel = 0;
    bool started = false;
    bool threadJoinable = false;
    pthread_t thread{};
};

}  // namespace spoolcraft
