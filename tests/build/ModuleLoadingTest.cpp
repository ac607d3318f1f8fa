// The modules built here load on the runtime the test runs on (under qemu on ARM: Debian
// bullseye's glibc 2.31, then the build machine's) with every symbol bound at once, as a
// host's dlopen does; an unmet symbol version shows up here as a dlerror text.
#include <dlfcn.h>
#include <gnu/libc-version.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace spoolcraft::test {
namespace {

struct LoadedModule {
    explicit LoadedModule(const char* path) : handle(path ? dlopen(path, RTLD_NOW | RTLD_LOCAL) : nullptr) {}
    ~LoadedModule() {
        if (handle != nullptr) {
            dlclose(handle);
        }
    }
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    void* handle;
};

std::string loadError() {
    const char* text = dlerror();
    return text ? text : "no dlerror text";
}

// qemu quietly falls back to the build machine's files when a runtime is incomplete, so the
// ARM runs confirm which C library they really got.
TEST(ModuleLoading, RunsOnTheIntendedCLibrary) {
    const char* intended = std::getenv("SPOOLCRAFT_GLIBC_RUNTIME");
    if (intended == nullptr) {
        GTEST_SKIP() << "native run on glibc " << gnu_get_libc_version();
    }
    const std::string running = gnu_get_libc_version();
    if (std::string(intended) == "host") {
        EXPECT_NE(running, "2.31");
    } else {
        EXPECT_EQ(running, intended);
    }
}

TEST(ModuleLoading, PluginLoadsWithAllSymbolsBoundAndHasItsEntryPoint) {
    const char* path = std::getenv("SPOOLCRAFT_PLUGIN");
    ASSERT_NE(path, nullptr) << "SPOOLCRAFT_PLUGIN is not set";
    LoadedModule plugin(path);
    ASSERT_NE(plugin.handle, nullptr) << loadError();
    EXPECT_NE(dlsym(plugin.handle, "VSTPluginMain"), nullptr) << loadError();
}

TEST(ModuleLoading, RuntimeProbeRunsThreadsExceptionsAndLibraries) {
    const char* path = std::getenv("SPOOLCRAFT_RUNTIME_PROBE");
    ASSERT_NE(path, nullptr) << "SPOOLCRAFT_RUNTIME_PROBE is not set";
    LoadedModule probe(path);
    ASSERT_NE(probe.handle, nullptr) << loadError();
    using Probe = int (*)(char*, int);
    auto run = reinterpret_cast<Probe>(dlsym(probe.handle, "spoolcraftRuntimeProbe"));
    ASSERT_NE(run, nullptr) << loadError();

    char report[256] = {};
    const int passed = run(report, sizeof report);
    EXPECT_EQ(passed, 6) << report;
    EXPECT_STREQ(report, "threads=1 exceptions=1 shared=1 formatting=1 dladdr=1 maths=1 ");
}

}  // namespace
}  // namespace spoolcraft::test
