// The fast forms of one read sound inside the reference walk (for a voice that is not
// sustained, or a sustained one the sustained forms refuse): its reads through the vector
// kernel where the chunk is a plain run, or a run through its loop crossfade, into the
// walk's sum y and its pass. The same positions as the walk, bit for bit; the values within
// the kernel's tolerance (FastReads.h).
#pragma once

#include "voices/ChunkReads.h"
#include "voices/FadeRun.h"
#include "voices/FastReads.h"
#include "voices/ReferenceWalk.h"

namespace spoolcraft::voicechunk {

// Whether the vector kernel may read this sound over `readFrames` frames: a plain run
// (which keeps every read's taps inside the tape, with a margin above the kernel's
// fixed-point rounding of at most 33 * 2^-25 of a sample) with a step the 8.24 positions hold.
inline bool kernelRunFits(const TapeCursor& cursor, int readFrames) {
    return cursor.step < fastreads::kMaxStep && SoundPass::plainRun(cursor, readFrames);
}

// A chunk of a looping sound that meets its crossfade, through the kernel, added into y:
// "here" until the crossfade, the equal-power mix of both through it, "earlier" after the
// loop end. False, with nothing done to y, where a read would leave the tape or the chunk
// does not fit that form.
inline bool kernelFadeSound(const TapeCursor& cursor, int frameCount, float gain, fastreads::ReadKernel kernel,
                            SoundPass& pass, float* y) {
    if (!fadeRunFits(cursor, frameCount)) return false;
    const LoopRun run = loopRunOf<true>(cursor, frameCount, pass.readAt);
    pass.frames = frameCount;
    pass.ended = false;
    pass.fadeCount = 0;
    if (!fadeReadsInside(cursor, run, frameCount)) return false;
    FadeBuffers fade;
    fade.read(cursor, run, frameCount, gain, kernel, fastreads::fadeKernelOf(kernel));
    // Frames past the chunk's end are cleared by the caller.
    for (int f = 0; f < kMaxFrames; ++f) y[f] += fade.value[f];
    return true;
}

// One read sound of a chunk through the kernel into y: a plain run, or one through its
// loop crossfade. False, with nothing done, where neither form fits.
inline bool kernelSound(const TapeCursor& cursor, int frameCount, float gain, fastreads::ReadKernel kernel,
                        SoundPass& pass, float* y) {
    const int padded = paddedToGroups(frameCount);
    if (kernelRunFits(cursor, kernelReadFrames(frameCount))) {
        const fastreads::FastRead read = fastReadAt(cursor, cursor.position, gain);
        kernel(&read, 1, padded / 4, 1.0f, 1.0f, y, nullptr);
        pass.advance(cursor, frameCount);
        return true;
    }
    return kernelFadeSound(cursor, frameCount, gain, kernel, pass, y);
}

}  // namespace spoolcraft::voicechunk
