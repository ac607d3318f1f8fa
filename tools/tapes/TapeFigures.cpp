/*
 * Draws two pictures of a tape with SvgPlot: the waveform around the loop end, and the level over
 * the whole length. Each function first turns samples into points in its own units, milliseconds
 * around the jump or seconds from the start, then sets the plot's ranges, draws shading and
 * curves, and adds the labels. Curves pass through thinned, which limits them to what the figure's
 * width can show. The played line comes from loopReadAt, so the picture follows the same loop
 * arithmetic as the seam measurement.
 */
#include "tools/tapes/TapeFigures.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "tools/common/DecimalText.h"
#include "tools/tapes/SvgPlot.h"
#include "tools/tapes/TapeMaking.h"

namespace spoolcraft::tools {

namespace {

constexpr double kRateHz = 44100.0;
constexpr int64_t kSeamSideSamples = 882;  // 20 ms
constexpr double kFigureWidth = 560.0;
constexpr double kSeamHeight = 170.0;
constexpr double kLevelHeight = 110.0;
constexpr int kColumns = 256;         // drawing columns: two pixels each, small pages, clicks kept
constexpr int32_t kLevelBlock = 441;  // 10 ms
constexpr double kLevelFloorDb = -72.0;

double msOf(int64_t samples) { return static_cast<double>(samples) * 1000.0 / kRateHz; }

// A curve of many samples as at most two points per drawing column, its lowest and highest in
// the order they occur, so a one-sample click survives the thinning.
std::vector<PlotPoint> thinned(const std::vector<PlotPoint>& points, double xFirst, double xLast) {
    // Up to 512 points pass unchanged. The 1764 points of a played line fall about seven to a
    // column and are reduced. Points must be in ascending x, since one index walks through them
    // and the columns together.
    if (points.size() <= 2 * static_cast<size_t>(kColumns)) return points;
    std::vector<PlotPoint> out;
    out.reserve(2 * static_cast<size_t>(kColumns));
    size_t i = 0;
    for (int column = 0; column < kColumns && i < points.size(); ++column) {
        const double columnEnd = xFirst + (xLast - xFirst) * (column + 1) / kColumns;
        PlotPoint low = points[i], high = points[i];
        // The last column takes everything left, so a point lying exactly on xLast is not lost to
        // the strict comparison.
        for (; i < points.size() && (points[i].x < columnEnd || column == kColumns - 1); ++i) {
            if (points[i].y < low.y) low = points[i];
            if (points[i].y > high.y) high = points[i];
        }
        if (low.x <= high.x) {
            out.push_back(low);
            // Equal x means that lowest and highest are the same point, as in a flat column, and
            // one copy is enough.
            if (high.x != low.x) out.push_back(high);
        } else {
            out.push_back(high);
            out.push_back(low);
        }
    }
    return out;
}

}  // namespace

std::string seamFigure(std::span<const int16_t> tape, const LoopPoints& loop, std::string_view label) {
    const int64_t target = loop.loopEnd - loop.loopLength;
    std::vector<PlotPoint> before, fromTarget, played;
    double peak = 0.0;
    // Outside the tape this reads as silence, whereas loopReadAt repeats the nearest end sample.
    const auto sample = [&](int64_t i) {
        return i >= 0 && i < static_cast<int64_t>(tape.size()) ? tape[static_cast<size_t>(i)] / 32768.0 : 0.0;
    };
    for (int64_t t = -kSeamSideSamples; t < kSeamSideSamples; ++t) {
        const double ms = msOf(t);
        if (t < 0) {  // from 0 on, the tape after the jump target is the played line
            before.push_back({ms, sample(loop.loopEnd + t)});
            fromTarget.push_back({ms, sample(target + t)});
        }
        played.push_back({ms, loopReadAt(tape, loop, loop.loopEnd + t) / 32768.0});
    }
    for (const auto* curve : {&before, &fromTarget, &played}) {
        for (const PlotPoint& p : *curve) peak = std::max(peak, std::fabs(p.y));
    }
    const double side = msOf(kSeamSideSamples);
    // Ten percent of headroom is left above the peak. The minimum of one 16-bit step keeps the
    // range from being empty when all curves are silent.
    const double yRange = std::max(peak * 1.1, 1.0 / 32768.0);
    SvgPlot plot(kFigureWidth, kSeamHeight, "seam", label);
    plot.setRanges(-side, side, -yRange, yRange);
    plot.span(-msOf(loop.crossfade), 0.0, "crossfade");
    plot.horizontalLine(0.0, "zero");
    // The played line is drawn last so that it stays visible where it coincides with the other
    // two.
    plot.line(thinned(fromTarget, -side, side), "target");
    plot.line(thinned(before, -side, side), "before");
    plot.line(thinned(played, -side, side), "played");
    plot.verticalLine(0.0, "jump");
    const std::string fade = "crossfade " + formatFixed(msOf(loop.crossfade), 0) + " ms";
    // A crossfade longer than the 20 ms shown starts left of the figure. Its label is then pinned
    // to the left edge and names the true start: 4410 samples give "crossfade 100 ms (from -100
    // ms)".
    plot.label(
        loop.crossfade > kSeamSideSamples ? -side + 0.4 : -msOf(loop.crossfade) + 0.4, yRange * 0.86,
        loop.crossfade > kSeamSideSamples ? fade + " (from " + formatFixed(-msOf(loop.crossfade), 0) + " ms)" : fade,
        "start", "note");
    plot.label(0.4, yRange * 0.86, "jump back " + formatFixed(msOf(loop.loopLength) / 1000.0, 2) + " s", "start",
               "note");
    plot.xAxisLabel(-side, "-20 ms", "start");
    plot.xAxisLabel(0.0, "loop end", "middle");
    plot.xAxisLabel(side, "+20 ms", "end");
    // Dividing by 1.1 undoes the headroom, so the tick marks the peak itself. Peaks under 0.01 get
    // a third decimal, as 0.004 would otherwise read 0.00.
    plot.yAxisLabel(yRange / 1.1, formatFixed(yRange / 1.1, yRange < 0.011 ? 3 : 2));
    plot.yAxisLabel(0.0, "0");
    plot.yAxisLabel(-yRange / 1.1, formatFixed(-yRange / 1.1, yRange < 0.011 ? 3 : 2));
    return plot.finish();
}

std::string levelFigure(std::span<const int16_t> tape, const LoopPoints& loop, std::string_view label) {
    std::vector<PlotPoint> level;
    for (size_t start = 0; start < tape.size(); start += kLevelBlock) {
        const size_t end = std::min(tape.size(), start + kLevelBlock);
        double sum = 0.0;
        for (size_t i = start; i < end; ++i) sum += static_cast<double>(tape[i]) * tape[i];
        // The last block may be shorter, so the mean uses its real length. An rms of 0.1 gives -20
        // dB; digital silence has no logarithm and is put on the floor.
        const double rms = std::sqrt(sum / static_cast<double>(end - start)) / 32768.0;
        const double db = rms > 0.0 ? std::max(kLevelFloorDb, 20.0 * std::log10(rms)) : kLevelFloorDb;
        level.push_back({static_cast<double>(start + (end - start) / 2) / kRateHz, db});
    }
    const double seconds = static_cast<double>(tape.size()) / kRateHz;
    SvgPlot plot(kFigureWidth, kLevelHeight, "level", label);
    // An empty tape has zero seconds; setRanges widens that to one unit, and the area draws
    // nothing.
    plot.setRanges(0.0, seconds, kLevelFloorDb, 0.0);
    if (loop.loopLength > 0) {
        const double loopStart = static_cast<double>(loop.loopEnd - loop.loopLength) / kRateHz;
        const double loopEnd = static_cast<double>(loop.loopEnd) / kRateHz;
        plot.span(loopStart, loopEnd, "loop");
        plot.span(loopEnd - static_cast<double>(loop.crossfade) / kRateHz, loopEnd, "crossfade");
        plot.verticalLine(loopStart, "marker");
        plot.verticalLine(loopEnd, "marker");
        // Close to either side the text is anchored by its outer end so that it runs inwards
        // instead of off the figure.
        plot.label(loopStart, -8.0, "jump target", loopStart < seconds * 0.12 ? "start" : "middle", "note");
        plot.label(loopEnd, -8.0, "loop end", loopEnd > seconds * 0.88 ? "end" : "middle", "note");
    }
    plot.horizontalLine(-60.0, "grid");
    plot.area(thinned(level, 0.0, seconds), "level");
    plot.xAxisLabel(0.0, "0 s", "start");
    plot.xAxisLabel(seconds, formatFixed(seconds, 2) + " s", "end");
    plot.yAxisLabel(0.0, "0 dB");
    plot.yAxisLabel(-60.0, "-60");
    return plot.finish();
}

}  // namespace spoolcraft::tools
