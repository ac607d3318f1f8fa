// What the audio thread tells the status line. The callback only adds, raises maxima and
// stores; the main thread reads and takes the per-refresh values back to zero. All relaxed:
// each value stands alone and a refresh a period late shows the same picture.
#pragma once

#include <atomic>
#include <cstdint>

namespace spoolcraft::tools {

struct LiveMeters {
    std::atomic<uint64_t> busyNanoseconds{0};    // time spent in the plug-in, summed
    std::atomic<uint64_t> periodNanoseconds{0};  // length of the periods it played, summed
    std::atomic<float> worstShare{0.0f};         // largest busy share of one period since the refresh
    std::atomic<float> peak{0.0f};               // largest output magnitude since the refresh
    std::atomic<uint32_t> xruns{0};
    std::atomic<uint32_t> notesHeld{0};
    std::atomic<uint32_t> droppedEvents{0};     // over the per-period capacity, or not a channel message
    std::atomic<uint64_t> nonFiniteSamples{0};  // NaN or infinity from the plug-in, sent out as 0
};

// The larger of the stored value and `value`, without a lock: a compare-and-swap that only
// the main thread's reset can make retry.
inline void raiseTo(std::atomic<float>& stored, float value) {
    float seen = stored.load(std::memory_order_relaxed);
    while (value > seen && !stored.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
    }
}

}  // namespace spoolcraft::tools
