// The fast forms of a sustained voice's chunk: its level stays, so the reads go through the
// vector kernel with blend, sustain level, velocity and pan in their gains, straight into
// the mix, where each sound's run fits (a plain run, or a loop's crossfade for the fade
// form). The same positions and envelope as the reference walk, bit for bit; the values
// within the kernel's tolerance (FastReads.h).
#pragma once

#include "voices/ChunkReads.h"
#include "voices/FadeRun.h"
#include "voices/FastReads.h"
#include "voices/KernelSounds.h"
#include "voices/Voice.h"

namespace spoolcraft::voicechunk {

// The sustained run chunk, tried before any cursor is built: a sustained voice whose read tapes
// all allow the vector kernel and whose other tapes move without looping or ending. The
// kernel adds the reads, panned, straight into the mix, with blend, sustain level and
// velocity in the read gains. False, with nothing done, where the chunk is not of that form.
// limitA/limitB: runLimitOf each present tape in the call's loop mode.
inline bool sustainedRunChunk(Voice& voice, float stepA, float stepB, bool readA, bool readB, double limitA,
                              double limitB, ChunkGains gains, int frameCount, fastreads::ReadKernel kernel,
                              float* mixLeft, float* mixRight) {
    const TapeSlot* const tapeA = voice.tapeA;
    const TapeSlot* const tapeB = voice.tapeB;
    readA = readA && tapeA != nullptr;
    readB = readB && tapeB != nullptr;
    if (!(readA || readB)) return false;
    const double a = static_cast<double>(stepA);
    const double b = static_cast<double>(stepB);
    // The kernel works in groups of four frames and may read further (kernelReadFrames);
    // the padding frames are added past the chunk's end, into mix frames nobody uses.
    const int readFrames = kernelReadFrames(frameCount);
    const auto fits = [&](const TapeSlot* tape, double position, double step, bool read, double limit) {
        if (tape == nullptr) return true;
        return read ? step < fastreads::kMaxStep && runFits(position, step, readFrames, limit)
                    : runFits(position, step, frameCount, limit);
    };
    if (!fits(tapeA, voice.positionA, a, readA, limitA) || !fits(tapeB, voice.positionB, b, readB, limitB))
        return false;

    Envelope& envelope = voice.envelope;
    const float level = envelope.sustainLevel * voice.velocityGain;
    envelope.level = envelope.sustainLevel;
    fastreads::FastRead reads[2];
    int readCount = 0;
    if (readA) reads[readCount++] = fastReadAt(tapeA->samples.data(), voice.positionA, a, gains.gainA * level);
    if (readB) reads[readCount++] = fastReadAt(tapeB->samples.data(), voice.positionB, b, gains.gainB * level);
    // The positions move on before the call, which then has nothing left to keep across it.
    if (tapeA != nullptr) voice.positionA = advancedPosition(voice.positionA, a, frameCount);
    if (tapeB != nullptr) voice.positionB = advancedPosition(voice.positionB, b, frameCount);
    kernel(reads, readCount, paddedToGroups(frameCount) / 4, voice.panLeft, voice.panRight, mixLeft, mixRight);
    return true;
}

// How one sound of a sustained voice takes a chunk on the fast path.
// The run and the end are set by planSound for the forms that have them (left unset
// otherwise: zeroing them costs a call to memset on 32-bit ARM).
struct SoundPlan {
    enum class Form { Absent, Run, Fade } form = Form::Absent;
    bool read = false;  // the kernel reads it (a Run) or its fade run (a Fade)
    LoopRun run;        // a Fade's frames
    double end;         // the position after the chunk, for a Run or a Fade
};

// A sound's plan over the chunk: a plain run (read by the kernel, or only moved), or a
// chunk through its loop crossfade (read as a fade run, or only moved through the loop
// end). False where neither fits or a read would leave the tape.
inline bool planSound(const TapeSlot* tape, const TapeCursor& cursor, bool read, int frameCount, SoundPlan& plan) {
    plan.read = read;
    if (tape == nullptr) {
        plan.form = SoundPlan::Form::Absent;
        return true;
    }
    if (read ? kernelRunFits(cursor, kernelReadFrames(frameCount)) : SoundPass::plainRun(cursor, frameCount)) {
        plan.form = SoundPlan::Form::Run;
        plan.end = advancedPosition(cursor.position, cursor.step, frameCount);
        return true;
    }
    if (!fadeRunFits(cursor, frameCount)) return false;
    plan.form = SoundPlan::Form::Fade;
    plan.run = loopRunOf<false>(cursor, frameCount, nullptr);
    plan.end = plan.run.end;
    return !read || fadeReadsInside(cursor, plan.run, frameCount);
}

// A sustained voice in a chunk where a sound meets its loop crossfade, which
// sustainedRunChunk leaves: the plain runs go through the kernel straight into the mix, a
// fade run's two reads into buffers and from there, faded, into the mix, all with sustain
// level, velocity and pan in the gains. False, with nothing done, where a sound fits
// neither form.
template <bool kReadA, bool kReadB>
bool sustainedFadeChunk(Voice& voice, const TapeCursor& a, const TapeCursor& b, ChunkGains gains, int frameCount,
                        fastreads::ReadKernel kernel, float* mixLeft, float* mixRight) {
    SoundPlan planA;
    SoundPlan planB;
    if (!planSound(voice.tapeA, a, kReadA, frameCount, planA) || !planSound(voice.tapeB, b, kReadB, frameCount, planB))
        return false;
    Envelope& envelope = voice.envelope;
    const float level = envelope.sustainLevel * voice.velocityGain;
    envelope.level = envelope.sustainLevel;
    const float panLeft = voice.panLeft;
    const float panRight = voice.panRight;

    fastreads::FastRead reads[2];
    int readCount = 0;
    const auto runRead = [&](const SoundPlan& plan, const TapeCursor& cursor, float gain) {
        if (plan.read && plan.form == SoundPlan::Form::Run)
            reads[readCount++] = fastReadAt(cursor, cursor.position, gain * level);
    };
    runRead(planA, a, gains.gainA);
    runRead(planB, b, gains.gainB);
    // Padding frames past the chunk's end go into mix frames nobody uses.
    if (readCount > 0) kernel(reads, readCount, paddedToGroups(frameCount) / 4, panLeft, panRight, mixLeft, mixRight);

    const bool fadeA = planA.read && planA.form == SoundPlan::Form::Fade;
    const bool fadeB = planB.read && planB.form == SoundPlan::Form::Fade;
    FadeBuffers first;
    FadeBuffers second;
    const fastreads::FadeKernel fadeKernel = fadeA || fadeB ? fastreads::fadeKernelOf(kernel) : nullptr;
    if (fadeA) first.read(a, planA.run, frameCount, gains.gainA * level, kernel, fadeKernel);
    if (fadeB) (fadeA ? second : first).read(b, planB.run, frameCount, gains.gainB * level, kernel, fadeKernel);
        // Frames past the chunk's end go into mix frames nobody uses. 32-bit ARM's plain build
        // has no vectors for these loops, so the NEON kernel (where the processor has NEON) makes
        // them there; the other builds vectorise them.
#if defined(__arm__) && !defined(__aarch64__)
    if (const fastreads::PanKernel pan = fadeA || fadeB ? fastreads::panKernelOf(kernel) : nullptr; pan != nullptr) {
        pan(first.value, fadeA && fadeB ? second.value : nullptr, kMaxFrames / 4, panLeft, panRight, mixLeft, mixRight);
    } else
#endif
        if (fadeA && fadeB) {
        for (int f = 0; f < kMaxFrames; ++f) {
            const float v = first.value[f] + second.value[f];
            mixLeft[f] += panLeft * v;
            mixRight[f] += panRight * v;
        }
    } else if (fadeA || fadeB) {
        for (int f = 0; f < kMaxFrames; ++f) {
            const float v = first.value[f];
            mixLeft[f] += panLeft * v;
            mixRight[f] += panRight * v;
        }
    }

    if (planA.form != SoundPlan::Form::Absent) voice.positionA = planA.end;
    if (planB.form != SoundPlan::Form::Absent) voice.positionB = planB.end;
    return true;
}

}  // namespace spoolcraft::voicechunk
