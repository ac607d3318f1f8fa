/*
 * Puts the outcome of loopForTape into words: acceptance, end and length are copied from it
 * unchanged, and only the reason is composed here, so the rule itself is not repeated.
 */
#include "tools/tapes/LoopVerdict.h"

namespace spoolcraft::tools {

LoopVerdict judgeLoop(int64_t tapeSamples, const LoopPoints& points) {
    const TapeLoop loop = loopForTape(tapeSamples, points);
    LoopVerdict verdict;
    verdict.accepted = loop.accepted();
    verdict.loopEnd = loop.loopEnd;
    verdict.loopLength = loop.loopLength;
    switch (loop.rejection) {
        case LoopRejection::None: break;
        case LoopRejection::ShorterThanCrossfade:
            // Quotes the length from the request, because the verdict's own is 0 once a loop is
            // rejected.
            verdict.reason = "loop length " + std::to_string(points.loopLength) + " is shorter than the crossfade " +
                             std::to_string(points.crossfade) + " plus " + std::to_string(kLoopMarginSamples);
            break;
        case LoopRejection::StartsBeforeTheTape:
            verdict.reason = "the loop of length " + std::to_string(points.loopLength) + " ending at " +
                             std::to_string(points.loopEnd);
            // Said when the end was cut, since the cut is what moved the start before the tape.
            if (points.loopEnd > loop.loopEnd) {
                // A requested end of 50000 cut to 44096 reads "ending at 50000 (cut to 44096, the
                // tape's end)"; an uncut end gets no parenthesis.
                verdict.reason += " (cut to " + std::to_string(loop.loopEnd) + ", the tape's end)";
            }
            verdict.reason += " would start before the tape's first sample";
            break;
    }
    return verdict;
}

}  // namespace spoolcraft::tools
