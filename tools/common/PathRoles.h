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
};

// Two roles name the same file when both exist and are one file (device and inode: links
// and other spellings included), or when neither exists and the normalised absolute paths
// agree. "-" is standard input for a read role and standard output for a written one.
// Throws UsageError naming both roles and the path.
void refuseSharedPaths(const std::vector<PathRole>& roles);

}  // namespace spoolcraft::tools
