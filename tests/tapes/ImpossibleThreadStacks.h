// Makes the system refuse new threads for a while: every thread created with default
// attributes asks for a stack larger than the address space. Restored when it goes.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <limits>

namespace spoolcraft::test {

class ImpossibleThreadStacks {
public:
    ImpossibleThreadStacks() {
        pthread_getattr_default_np(&saved);
        pthread_attr_t huge;
        pthread_getattr_default_np(&huge);
        const size_t size = (std::numeric_limits<size_t>::max() / 4 * 3) & ~static_cast<size_t>(0xFFFF);
        applied = pthread_attr_setstacksize(&huge, size) == 0 && pthread_setattr_default_np(&huge) == 0;
        pthread_attr_destroy(&huge);
    }
    ~ImpossibleThreadStacks() {
        pthread_setattr_default_np(&saved);
        pthread_attr_destroy(&saved);
    }
    ImpossibleThreadStacks(const ImpossibleThreadStacks&) = delete;
    ImpossibleThreadStacks& operator=(const ImpossibleThreadStacks&) = delete;

    // Whether a plain pthread_create is really refused now.
    bool refused() const {
        if (!applied) return false;
        pthread_t probe;
        if (pthread_create(
                &probe, nullptr, [](void*) -> void* { return nullptr; }, nullptr) != 0)
            return true;
        pthread_join(probe, nullptr);
        return false;
    }

private:
    pthread_attr_t saved;
    bool applied = false;
};

}  // namespace spoolcraft::test
