// What the auto-sampler plays: one note at a time, rendered at 44.1 kHz, mixed to mono.
#pragma once

#include <string>
#include <vector>

namespace spoolcraft::tools {

struct NoteRequest {
    int key = 60;
    int velocity = 100;
    double holdSeconds = 4.0;  // from note-on to note-off
    double tailSeconds = 0.5;  // rendered after the note-off
};

class SoundSource {
public:
    virtual ~SoundSource() = default;
    // Each note starts from silence. Throws ToolError.
    virtual std::vector<float> renderNote(const NoteRequest& note) = 0;
    // What was chosen, for the manifest comment: "FluidR3_GM.sf2 0:42 Cello".
    virtual std::string description() const = 0;
};

}  // namespace spoolcraft::tools
