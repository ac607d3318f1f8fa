/*
 * The address of a function in this code is looked up in /proc/self/maps, and the path on the line
 * covering it is the answer. When that gives no path, dladdr is asked about the same address and
 * its name is made absolute. The small readers at the top each advance a shared pointer through
 * the line, so they must run in field order.
 */
#include "tapes/LibraryFilePath.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>

namespace spoolcraft {

namespace {

// The same character class as the C locale's isspace, so the result never depends on the
// process locale.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

void skipBlanks(const char*& p) {
    while (isBlank(*p)) ++p;
}

// The terminator gives -1 too, which ends the digit loops at the end of the string.
int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "%llx": blanks, an optional 0x prefix, at least one hex digit. Too many digits saturate, as
// the C library's conversion does.
bool readHex(const char*& p, uint64_t& value) {
    skipBlanks(p);
    const char* q = p;
    // The prefix is skipped only when a digit follows: "0xg" reads as 0 and leaves p at the x.
    if (q[0] == '0' && (q[1] == 'x' || q[1] == 'X') && hexDigitValue(q[2]) >= 0) q += 2;
    if (hexDigitValue(*q) < 0) return false;
    uint64_t v = 0;
    bool saturated = false;
    for (int d; (d = hexDigitValue(*q)) >= 0; ++q) {
        // A value above this limit already uses its top four bits, which the shift would drop.
        // Sixteen digits fit; a seventeenth after a nonzero first one saturates, and the remaining
        // digits are still consumed.
        if (v > (UINT64_MAX >> 4)) saturated = true;
        v = (v << 4) | static_cast<uint64_t>(d);
    }
    value = saturated ? UINT64_MAX : v;
    p = q;
    return true;
}

// "%Ns" / "%*s": blanks, then up to maxLength non-blank characters, at least one.
bool readWord(const char*& p, size_t maxLength) {
    skipBlanks(p);
    size_t n = 0;
    while (p[n] != '\0' && !isBlank(p[n]) && n < maxLength) ++n;
    if (n == 0) return false;
    p += n;
    return true;
}

constexpr size_t kUnlimited = static_cast<size_t>(-1);

// Any function of this file lies in the code of the library being located.
uint64_t ownCodeAddress() { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&ownCodeAddress)); }

}  // namespace

// In "1000-2000 r-xp 00000000 08:01 42   /a/b.so" the range is 0x1000 to 0x2000, conversions ends
// at 3 and pathPosition is 35. An early return keeps the count reached so far.
MapsLine parseMapsLine(const char* line) {
    MapsLine result;
    const char* p = line;
    if (!readHex(p, result.startAddress)) return result;
    result.conversions = 1;
    if (*p != '-') return result;
    ++p;
    if (!readHex(p, result.endAddress)) return result;
    result.conversions = 2;
    if (!readWord(p, 7)) return result;
    result.conversions = 3;
    for (int skipped = 0; skipped < 3; ++skipped) {
        if (!readWord(p, kUnlimited)) return result;
    }
    // Without a path this also passes the line end, so the position is that of the terminator and
    // the path comes out empty.
    skipBlanks(p);
    result.pathPosition = static_cast<int>(p - line);
    return result;
}

MapsLookup findMappedFile(std::FILE* maps, uint64_t address) {
    MapsLookup lookup;
    char line[4608];
    while (std::fgets(line, sizeof line, maps) != nullptr) {
        const MapsLine parsed = parseMapsLine(line);
        if (parsed.conversions < 3 || parsed.pathPosition <= 0) continue;
        // The end address is exclusive, so an address where two ranges meet belongs to the second.
        if (address < parsed.startAddress || address >= parsed.endAddress) continue;
        std::string path(line + parsed.pathPosition);
        while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
        constexpr std::string_view kDeleted = " (deleted)";
        // The kernel adds this suffix once the mapped file has been unlinked or replaced.
        if (path.size() >= kDeleted.size() && path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
        lookup.lineFound = true;
        lookup.path = std::move(path);
        break;
    }
    return lookup;
}

std::string absoluteLoaderPath(const char* fileName, const char* workingDirectory) {
    if (fileName == nullptr) return {};
    std::string path(fileName);
    // Without a working directory a relative name is returned as it is.
    if (!path.empty() && path.front() != '/' && workingDirectory != nullptr) {
        path = std::string(workingDirectory) + "/" + path;
    }
    return path;
}

std::string libraryFilePath() {
    const uint64_t address = ownCodeAddress();
    if (std::FILE* maps = std::fopen("/proc/self/maps", "r")) {
        MapsLookup lookup = findMappedFile(maps, address);
        std::fclose(maps);
        // A covering line with an empty path also falls through to the loader. The move is spelled
        // out because a member is not moved implicitly on return.
        if (!lookup.path.empty()) return std::move(lookup.path);
    }
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(static_cast<uintptr_t>(address)), &info) == 0) return {};
    if (info.dli_fname == nullptr) return {};
    char workingDirectory[4096];
    const bool haveWorkingDirectory = getcwd(workingDirectory, sizeof workingDirectory) != nullptr;
    return absoluteLoaderPath(info.dli_fname, haveWorkingDirectory ? workingDirectory : nullptr);
}

}  // namespace spoolcraft
