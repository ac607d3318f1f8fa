// The outermost frame of every tool's main: no exception leaves it. Each failure becomes one
// line on standard error, prefixed with the tool's name, and the exit status of its kind.
#pragma once

#include <exception>
#include <iostream>

#include "tools/common/ExitStatus.h"
#include "tools/common/ToolError.h"

namespace spoolcraft::tools {

// Runs body() and returns its status, or the status of what it threw.
template <typename Body>
int runGuarded(const char* toolName, Body&& body) noexcept {
    try {
        return body();
    } catch (const UsageError& error) {
        std::cerr << toolName << ": " << error.what() << '\n';
        return kExitUsage;
    } catch (const ToolError& error) {
        std::cerr << toolName << ": " << error.what() << '\n';
    } catch (const std::exception& error) {
        std::cerr << toolName << ": unexpected failure: " << error.what() << '\n';
    } catch (...) {
        std::cerr << toolName << ": unexpected failure\n";
    }
    return kExitFailure;
}

}  // namespace spoolcraft::tools
