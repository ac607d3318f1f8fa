// A number of the perf programs' command lines: the whole text, in the C locale's form.
#pragma once

#include <charconv>
#include <string_view>
#include <system_error>

namespace spoolcraft::test::perf {

template <typename T>
bool parseNumber(std::string_view text, T& value) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

}  // namespace spoolcraft::test::perf
