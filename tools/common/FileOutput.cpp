/*
 * Writes a tool's output so that a regular file appears under its final path in one step, and
 * reads input up to a size bound. A PendingFile is constructed, fed through writeAll() and
 * finished with commit(). For a regular file the bytes go to a hidden temporary file that commit()
 * renames; for standard output, a device or a FIFO they go straight to the stream or through a
 * scratch file that commit() copies. Without a commit the destructor removes the temporary file.
 * The slots in gPendingPaths let the stop signal handler do the same. Failures are thrown as
 * ToolError.
 */
#include "tools/common/FileOutput.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tapes/BoundedFile.h"
#include "tools/common/ToolError.h"

namespace spoolcraft::tools {

namespace {

// A path ending in a slash gives an empty name, which the PendingFile constructor refuses.
std::string nameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Reads errno, so call it before another system call can overwrite the cause.
std::string reason() { return std::strerror(errno); }

// mkstemp makes the file private; the finished file gets the usual permissions.
void applyUsualPermissions(int descriptor) {
    // umask can be read only by setting it, hence the set and restore. With a mask of 022 the file
    // ends up as 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    (void)::fchmod(descriptor, 0666 & ~mask);
}

void writeEverything(int descriptor, std::span<const uint8_t> bytes, const std::string& path) {
    size_t done = 0;
    while (done < bytes.size()) {
        // write may take fewer bytes than offered, so the loop goes on from what was taken; an
        // interrupted call is repeated. A result of zero counts as failure, or the loop could spin
        // forever.
        const ssize_t written = ::write(descriptor, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) throw ToolError("cannot write " + inQuotes(path) + ": " + reason());
        done += static_cast<size_t>(written);
    }
}

// The temporary files of the PendingFiles alive now, for the signal handler: lock-free
// slots it can read, holding the paths' own characters (stable while the file is pending).
constexpr int kWatchedFiles = 8;
// A null slot is free.
std::atomic<const char*> gPendingPaths[kWatchedFiles];
// A lock taken inside a signal handler could already be held by the interrupted code and never be
// released.
static_assert(std::atomic<const char*>::is_always_lock_free);

// Claims the first free slot. With all eight taken the path goes unwatched: the destructor still
// removes that file, but the signal handler does not know of it.
void watchPending(const char* path) {
    for (auto& slot : gPendingPaths) {
        const char* empty = nullptr;
        if (slot.compare_exchange_strong(empty, path)) return;
    }
}

// Compares addresses, not text, so it needs the very pointer given to watchPending.
void unwatchPending(const char* path) {
    for (auto& slot : gPendingPaths) {
        const char* expected = path;
        if (slot.compare_exchange_strong(expected, nullptr)) return;
    }
}

// Uses only calls allowed in a signal handler. After the clean-up the default action is restored
// and the signal raised again, so the process still ends by that signal and its parent sees the
// true cause.
extern "C" void removePendingAndStop(int signalNumber) {
    for (auto& slot : gPendingPaths) {
        if (const char* path = slot.load()) ::unlink(path);
    }
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

// SIGINT, SIGTERM and SIGHUP held back on this thread for the scope's life, then let through.
class StopSignalsHeld {
public:
    StopSignalsHeld() {
        sigset_t stops;
        sigemptyset(&stops);
        for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, signalNumber);
        ::pthread_sigmask(SIG_BLOCK, &stops, &before_);
    }
    // Restores the saved mask instead of unblocking the three signals, so one the caller had
    // already blocked stays blocked.
    ~StopSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    StopSignalsHeld(const StopSignalsHeld&) = delete;
    StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

private:
    sigset_t before_{};
};

// TMPDIR, else /tmp; a missing or unusable TMPDIR is told as such, not as a failed lookup.
int createScratchFile(const std::string& finalPath) {
    const char* variable = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    const std::string folder = variable != nullptr && variable[0] != '\0' ? variable : "/tmp";
    std::string pattern = folder + "/spoolcraft-output-XXXXXX";
    const int descriptor = ::mkstemp(pattern.data());
    if (descriptor < 0) {
        throw ToolError("cannot write " + inQuotes(finalPath) + ": it is gathered in a scratch file first, and " +
                        (variable != nullptr && variable[0] != '\0' ? "TMPDIR " : "") + inQuotes(folder) +
                        " takes none: " + reason() + "; set TMPDIR to a folder you can write to");
    }
    ::unlink(pattern.c_str());
    // The descriptor keeps working without a name; the system frees the space once the last
    // duplicate is closed.
    return descriptor;
}

}  // namespace

// PendingFile does not install the handler itself, so a tool has to call this before it creates
// output files.
void removePendingFilesOnStopSignals() {
    struct sigaction action {};
    action.sa_handler = removePendingAndStop;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signalNumber, &action, nullptr);
}

// "a/b.wav" gives "a", "b.wav" gives "." and "/b.wav" gives "/", so the result can always be put
// before a slash and a name.
std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

PendingFile::PendingFile(std::string finalPath, StreamWriting streamWriting)
    : finalPath_(std::move(finalPath)), renamePath_(finalPath_) {
    if (finalPath_ == kStandardOutputName) {
        streamTarget_ = STDOUT_FILENO;
    } else {
        struct stat link {};
        // lstat looks at the link itself and stat at what it leads to; both are needed to tell a
        // link to a file from a dangling one. If nothing exists at the path, the checks are
        // skipped and a new file is made below.
        if (::lstat(finalPath_.c_str(), &link) == 0) {
            struct stat info {};
            const bool targetExists = ::stat(finalPath_.c_str(), &info) == 0;
            if (targetExists && S_ISDIR(info.st_mode)) {
                throw ToolError("cannot write " + inQuotes(finalPath_) + ": it is a folder");
            }
            if (targetExists && S_ISSOCK(info.st_mode)) {
                throw ToolError("cannot write " + inQuotes(finalPath_) + ": it is a socket");
            }
            if (S_ISLNK(link.st_mode) && targetExists && S_ISREG(info.st_mode)) {
                // Renamed over the file the link points to; the link itself stays.
                char* resolved = ::realpath(finalPath_.c_str(), nullptr);
                if (resolved == nullptr) throw ToolError("cannot write " + inQuotes(finalPath_) + ": " + reason());
                renamePath_ = resolved;
                std::free(resolved);
            } else if (!S_ISREG(link.st_mode)) {
                // A device, a FIFO, or a link to one of them or to nothing yet.
                openStreamTarget(finalPath_);
            }
        }
    }

    if (streams() && streamWriting == StreamWriting::Direct) {
        direct_ = true;
        // A duplicate, because commit() closes descriptor_ and must leave the stream target,
        // perhaps standard output, open.
        descriptor_ = ::dup(streamTarget_);
        if (descriptor_ < 0) throw ToolError("cannot write " + inQuotes(finalPath_) + ": " + reason());
        return;
    }
    if (streams()) {
        // Unnamed at once: nothing is left behind whatever happens.
        descriptor_ = createScratchFile(finalPath_);
        // commit() closes descriptor_ before it copies, and the nameless scratch file can then be
        // reached only through this second descriptor.
        scratchCopy_ = ::dup(descriptor_);
        if (scratchCopy_ < 0) throw ToolError("cannot write " + inQuotes(finalPath_) + ": " + reason());
        return;
    }

    const std::string folder = folderOf(renamePath_);
    const std::string name = nameOf(renamePath_);
    if (name.empty()) throw ToolError("cannot write " + inQuotes(finalPath_) + ": the path names no file");
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        throw ToolError("cannot write " + inQuotes(finalPath_) + ": folder " + inQuotes(folder) + ": " + reason());
    }
    if (!S_ISDIR(info.st_mode)) {
        throw ToolError("cannot write " + inQuotes(finalPath_) + ": " + inQuotes(folder) + " is not a folder");
    }
    // The temporary file sits beside its target because rename cannot cross file systems:
    // "out/a.wav" is gathered in "out/.a.wav.XXXXXX".
    std::string pattern = folder + "/." + name + ".XXXXXX";
    {
        // A stop signal between creating the file and watching it would leave the file: it
        // waits until the file is watched.
        const StopSignalsHeld held;
        descriptor_ = ::mkstemp(pattern.data());
        if (descriptor_ >= 0) {
            // The string is stored first since the watch slot keeps a pointer to its characters;
            // it must not change while the file is watched.
            temporaryPath_ = pattern;
            watchPending(temporaryPath_.c_str());
        }
    }
    if (descriptor_ < 0) {
        throw ToolError("cannot write " + inQuotes(finalPath_) + ": cannot create a file in " + inQuotes(folder) +
                        ": " + reason());
    }
    applyUsualPermissions(descriptor_);
}

void PendingFile::openStreamTarget(const std::string& path) {
    // Opened now, so a refusal shows before any work; a link to nothing creates its file.
    streamTarget_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (streamTarget_ < 0) throw ToolError("cannot write " + inQuotes(path) + ": " + reason());
    ownsStreamTarget_ = true;
    struct stat info {};
    // A link that pointed to nothing leads to a regular file here, which is emptied so that no
    // older tail can follow the new bytes.
    if (::fstat(streamTarget_, &info) == 0 && S_ISREG(info.st_mode)) (void)::ftruncate(streamTarget_, 0);
}

PendingFile::~PendingFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
    if (scratchCopy_ >= 0) ::close(scratchCopy_);
    // Standard output is not owned and stays open for the rest of the process.
    if (ownsStreamTarget_) ::close(streamTarget_);
    if (!committed_ && !temporaryPath_.empty()) {
        ::unlink(temporaryPath_.c_str());
        // Unwatched after the unlink, as a signal between the two in the other order would leave
        // the file behind. It must also happen before the string dies, or the slot would dangle.
        unwatchPending(temporaryPath_.c_str());
    }
}

// Has to come before commit(), which closes the descriptor.
void PendingFile::writeAll(std::span<const uint8_t> bytes) { writeEverything(descriptor_, bytes, finalPath_); }

void PendingFile::copyScratchToStreamTarget() {
    // Duplicated descriptors share one file offset, which stands at the end after writing; without
    // the rewind the first read would find nothing.
    if (::lseek(scratchCopy_, 0, SEEK_SET) != 0)
        throw ToolError("cannot write " + inQuotes(finalPath_) + ": " + reason());
    uint8_t buffer[65536];
    for (;;) {
        const ssize_t count = ::read(scratchCopy_, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) throw ToolError("cannot write " + inQuotes(finalPath_) + ": " + reason());
        if (count == 0) break;
        writeEverything(streamTarget_, std::span(buffer, static_cast<size_t>(count)), finalPath_);
    }
}

// Closes before publishing, because some file systems report a failed write only at close. A throw
// there leaves the target untouched, and the destructor removes the temporary file.
void PendingFile::commit() {
    if (descriptor_ >= 0) {
        const int result = ::close(descriptor_);
        // Cleared before the throw so that the destructor does not close the same number twice.
        descriptor_ = -1;
        if (result != 0) throw ToolError("cannot write " + inQuotes(finalPath_) + ": " + reason());
    }
    if (streams()) {
        if (!direct_) copyScratchToStreamTarget();
        if (ownsStreamTarget_) {
            ownsStreamTarget_ = false;
            if (::close(streamTarget_) != 0 && errno != EINTR) {
                throw ToolError("cannot write " + inQuotes(finalPath_) + ": " + reason());
            }
        }
        committed_ = true;
        return;
    }
    // rename replaces an existing file in one step: a reader opens either the old content or the
    // complete new one.
    if (::rename(temporaryPath_.c_str(), renamePath_.c_str()) != 0) {
        throw ToolError("cannot write " + inQuotes(finalPath_) + ": " + reason());
    }
    committed_ = true;
    // After the rename: a signal in between finds no file left to remove, never a lost one.
    unwatchPending(temporaryPath_.c_str());
}

// If writing or committing throws, the destructor of the local PendingFile clears up the temporary
// file.
void writeFileAtomically(const std::string& path, std::span<const uint8_t> bytes) {
    PendingFile file(path);
    file.writeAll(bytes);
    file.commit();
}

void writeFileAtomically(const std::string& path, std::string_view text) {
    writeFileAtomically(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::vector<uint8_t> readWholeFile(const std::string& path, const char* whatItIs, size_t maxBytes) {
    std::vector<uint8_t> bytes;
    const FileRead read = readBoundedFile(path, maxBytes, bytes);
    if (!read.ok())
        throw ToolError(std::string("cannot read ") + whatItIs + " " + inQuotes(path) + ": " +
                        describeFileRead(read, maxBytes));
    return bytes;
}

std::vector<uint8_t> readStandardInput(const char* whatItIs, size_t maxBytes) {
    // A pipe is what the user gave here, so it is read as a stream, blocking, up to the bound.
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw ToolError(std::string("cannot read ") + whatItIs + ": " + std::strerror(errno));
        if (got == 0) return bytes;
        // Checked before appending, so the result never outgrows the bound; exactly maxBytes is
        // accepted. With a bound of 100000, a first chunk of 65536 fits and a second full one,
        // making 131072, is refused.
        if (bytes.size() + static_cast<size_t>(got) > maxBytes) {
            // Filled in by hand so that the message has the same wording as for a file that is too
            // large.
            FileRead tooLarge;
            tooLarge.status = FileReadStatus::TooLarge;
            throw ToolError(std::string("cannot read ") + whatItIs + ": " + describeFileRead(tooLarge, maxBytes));
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
}

}  // namespace spoolcraft::tools
