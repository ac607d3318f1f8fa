// What an interrupted import or sample can leave in a content folder, and the lock that
// tells a leftover from the files of a run at work: a writer holds the content folder's
// lock from its first temporary file to its last rename.
#pragma once

#include <string>
#include <vector>

namespace spoolcraft::tools {

struct Leftover {
    std::string name;       // relative to the content folder: "Tapes/cello.new", ".tapes.txt.a1B2c3"
    bool restores = false;  // Tapes/<model>.old while Tapes/<model> is missing: it goes back
};

// Tapes/<model>.new and Tapes/<model>.old of the four models, and .tapes.txt.* temporary
// manifests.
std::vector<Leftover> findLeftovers(const std::string& contentFolder);

// Removes the leftovers, first putting back a model folder that a crash left only as .old
// (it still belongs with the manifest, which changes last). Answers what was done, one line
// each. Throws ToolError when one cannot be removed.
std::vector<std::string> clearLeftovers(const std::string& contentFolder);

// An exclusive, advisory lock on the content folder, held while it lives.
class ContentLock {
public:
    // Throws ToolError naming the folder when another run holds it or it cannot be opened.
    explicit ContentLock(const std::string& contentFolder);
    ~ContentLock();
    ContentLock(const ContentLock&) = delete;
    ContentLock& operator=(const ContentLock&) = delete;

    // Whether a writer holds the folder's lock now (for check, which only looks).
    static bool heldByAnother(const std::string& contentFolder);

private:
    int descriptor_ = -1;
};

}  // namespace spoolcraft::tools
