// One file for one job: a path given both as an input and as an output (or twice as an
// output) would be overwritten by the run that reads it, so such a command line is refused
// before anything is read or written.
#pragma once

#include <string>
#include <vector>

namespace spoolcraft::tools {

struct PathRole {
    const char* role;  // "the MIDI file (-m)", for the message
    std::string path;  // empty: the role is not used; "-": standard input or output
    bool written = false;
    // For a written role: the index of the read role it may name too. Allowed only where the
    // input is read whole before anything is written and the output is replaced by a rename
    // (a state read at start and saved at the end), and only for a regular file.
    int mayReplace = -1;
};

// Two roles name the same file when both exist and are one file (device and inode: links
// and other spellings included), or when neither exists and the normalised absolute paths
// agree. "-" is standard input for a read role and standard output for a written one.
// Throws UsageError naming both roles and the path, except for a pair allowed by mayReplace.
void refuseSharedPaths(const std::vector<PathRole>& roles);

}  // namespace spoolcraft::tools
