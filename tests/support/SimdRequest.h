// Sets or clears SPOOLCRAFT_SIMD for the lifetime of the object and restores what was there:
// the instrument and dsp::chooseSimdPath() read it when an instance is constructed.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace spoolcraft::test {

class SimdRequest {
public:
    // value: "plain" forces the scalar reference; null removes the variable.
    explicit SimdRequest(const char* value) {
        if (const char* old = std::getenv(kVariable)) previous_ = old;
        if (value) {
            setenv(kVariable, value, 1);
        } else {
            unsetenv(kVariable);
        }
    }
    ~SimdRequest() {
        if (previous_) {
            setenv(kVariable, previous_->c_str(), 1);
        } else {
            unsetenv(kVariable);
        }
    }
    SimdRequest(const SimdRequest&) = delete;
    SimdRequest& operator=(const SimdRequest&) = delete;

private:
    static constexpr const char* kVariable = "SPOOLCRAFT_SIMD";
    std::optional<std::string> previous_;
};

}  // namespace spoolcraft::test
