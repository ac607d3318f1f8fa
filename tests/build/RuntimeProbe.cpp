// A module linked exactly like spoolcraft.so that uses the parts of the C++ runtime a
// plug-in leans on: threads, strings and containers, exceptions thrown and caught inside,
// thread-local objects, iostreams, float formatting, the filesystem library, dladdr and the
// maths library. It proves that the link recipe carries a working runtime on every target
// and glibc, whatever the plug-in code happens to use today.
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace spoolcraft::test {
namespace {

thread_local std::string threadName = "unnamed";

bool threadsShareWork() {
    std::vector<std::string> words;
    std::mutex mutex;
    std::condition_variable ready;
    bool done = false;
    std::thread worker([&] {
        threadName = "worker";
        std::lock_guard lock(mutex);
        for (int i = 0; i < 100; ++i) {
            words.push_back(threadName + std::to_string(i));
        }
        done = true;
        ready.notify_one();
    });
    {
        std::unique_lock lock(mutex);
        ready.wait_for(lock, std::chrono::seconds(30), [&] { return done; });
    }
    worker.join();
    return done && words.size() == 100 && words[99] == "worker99" && threadName == "unnamed";
}

bool exceptionsAreCaught() {
    try {
        std::vector<int> values(3);
        (void)values.at(7);
    } catch (const std::out_of_range&) {
        try {
            throw std::runtime_error("inner");
        } catch (const std::exception& error) {
            return std::strcmp(error.what(), "inner") == 0;
        }
    }
    return false;
}

bool sharedOwnershipCounts() {
    auto shared = std::make_shared<std::string>("tape");
    std::atomic<int> copies{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([shared, &copies] {
            auto local = shared;
            copies.fetch_add(local->size() == 4 ? 1 : 0, std::memory_order_relaxed);
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    return copies.load(std::memory_order_relaxed) == 4 && shared.use_count() == 1;
}

bool formattingWorks() {
    char text[32] = {};
    auto [end, error] = std::to_chars(text, text + sizeof text - 1, 12.5f, std::chars_format::fixed, 1);
    std::ostringstream stream;
    stream << 42 << ' ' << std::string(text, end);
    float parsed = 0.0f;
    std::from_chars(text, end, parsed);
    return error == std::errc() && stream.str() == "42 12.5" && parsed == 12.5f;
}

bool findsOwnFile() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&findsOwnFile), &info) == 0 || info.dli_fname == nullptr) {
        return false;
    }
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::path(info.dli_fname), error);
}

bool mathsWorks() {
    volatile float x = 0.5f;  // kept from being folded at compile time
    const float sum = std::sin(x) + std::cos(x) + std::tan(x) + std::tanh(x) + std::exp(x) + std::exp2(x) +
                      std::pow(x, 1.5f) + std::log(x) + std::log10(x) + std::sqrt(x);
    return std::fabs(sum - 5.49485f) < 1e-3f;
}

}  // namespace
}  // namespace spoolcraft::test

// The entry point stands outside, where the C runtime and the loader look for it.
using namespace spoolcraft::test;

// Writes one word per check ("threads=1 ..." ) and returns the number of checks that passed.
extern "C" __attribute__((visibility("default"))) int spoolcraftRuntimeProbe(char* report, int capacity) noexcept {
    struct Check {
        const char* name;
        bool (*run)();
    };
    static constexpr Check kChecks[] = {
        {"threads", threadsShareWork},     {"exceptions", exceptionsAreCaught},
        {"shared", sharedOwnershipCounts}, {"formatting", formattingWorks},
        {"dladdr", findsOwnFile},          {"maths", mathsWorks},
    };
    std::string text;
    int passed = 0;
    for (const Check& check : kChecks) {
        bool ok = false;
        try {
            ok = check.run();
        } catch (...) {
        }
        passed += ok ? 1 : 0;
        text += std::string(check.name) + (ok ? "=1 " : "=0 ");
    }
    if (report != nullptr && capacity > 0) {
        const auto length = std::min<std::size_t>(text.size(), static_cast<std::size_t>(capacity) - 1);
        std::memcpy(report, text.data(), length);
        report[length] = '\0';
    }
    return passed;
}
