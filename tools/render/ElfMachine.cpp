#include "tools/render/ElfMachine.h"

#include <elf.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include "tools/common/ToolError.h"

namespace spoolcraft::tools {

namespace {

std::string machineName(uint16_t machine) {
    switch (machine) {
        case EM_X86_64: return "x86-64";
        case EM_386: return "32-bit x86";
        case EM_AARCH64: return "AArch64";
        case EM_ARM: return "32-bit ARM";
        case EM_RISCV: return "RISC-V";
        case EM_PPC64: return "64-bit PowerPC";
        default: return "machine type " + std::to_string(machine);
    }
}

}  // namespace

std::optional<std::string> elfMachineOf(const std::string& path) {
    // A plain descriptor rather than a file stream: the probe links this for the device,
    // where a stream would bring the C++ locale machinery (and its libpthread) along. Only a
    // regular file is read, so a FIFO named as the module does not hold the tool.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) return std::nullopt;
    struct stat info {};
    unsigned char header[20] = {};
    const ssize_t got =
        ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) ? ::read(descriptor, header, sizeof header) : -1;
    ::close(descriptor);
    if (got != static_cast<ssize_t>(sizeof header)) return std::nullopt;
    if (header[EI_MAG0] != ELFMAG0 || header[EI_MAG1] != ELFMAG1 || header[EI_MAG2] != ELFMAG2 ||
        header[EI_MAG3] != ELFMAG3) {
        return std::nullopt;
    }
    // e_machine follows e_type at byte 18 in both classes, in the file's own byte order.
    const bool bigEndian = header[EI_DATA] == ELFDATA2MSB;
    const auto machine =
        static_cast<uint16_t>(bigEndian ? (header[18] << 8) | header[19] : header[18] | (header[19] << 8));
    return machineName(machine);
}

const char* thisMachine() {
#if defined(__x86_64__)
    return "x86-64";
#elif defined(__aarch64__)
    return "AArch64";
#elif defined(__arm__)
    return "32-bit ARM";
#elif defined(__i386__)
    return "32-bit x86";
#elif defined(__riscv)
    return "RISC-V";
#else
    return "this machine";
#endif
}

void requireThisMachine(const std::string& path, const char* program) {
    const auto machine = elfMachineOf(path);
    if (!machine || *machine == thisMachine()) return;
    throw ToolError(inQuotes(path) + " is built for " + *machine + "; this " + program + " runs on " + thisMachine() +
                    ": load the module built for " + thisMachine() +
                    " here; on a machine of its own kind, "
                    "spoolcraft-probe of the same build opens it");
}

}  // namespace spoolcraft::tools
