// A small writer of inline SVG plots: data ranges mapped onto a fixed drawing area, lines,
// shaded spans, markers and labels. Styling is left to the page's CSS classes, so a plot
// carries only its geometry; coordinates are written with at most one decimal to keep pages
// of many plots small.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace spoolcraft::tools {

struct PlotPoint {
    double x = 0.0;
    double y = 0.0;
};

class SvgPlot {
public:
    // width and height in CSS pixels; the plot area leaves margins for labels. label is the
    // figure's accessible name, cssClass the svg element's class (both plain text).
    SvgPlot(double width, double height, std::string_view cssClass, std::string_view label);

    void setRanges(double xFirst, double xLast, double yLow, double yHigh);

    // A vertical span over the plot's height, from x0 to x1 in data units, clipped to the range.
    void span(double x0, double x1, std::string_view cssClass);
    void verticalLine(double x, std::string_view cssClass);
    void horizontalLine(double y, std::string_view cssClass);
    void line(std::span<const PlotPoint> points, std::string_view cssClass);
    // The points closed down to yLow: an area under a curve.
    void area(std::span<const PlotPoint> points, std::string_view cssClass);
    // Text at a data position; anchor "start", "middle" or "end". Text is escaped here.
    void label(double x, double y, std::string_view text, std::string_view anchor, std::string_view cssClass = "");
    // Text in the margin below the plot area, at a data x.
    void xAxisLabel(double x, std::string_view text, std::string_view anchor);
    // Text in the left margin, at a data y.
    void yAxisLabel(double y, std::string_view text);

    std::string finish() const;

private:
    double px(double x) const;
    double py(double y) const;
    std::string pointList(std::span<const PlotPoint> points) const;

    double width_;
    double height_;
    double xFirst_ = 0.0, xLast_ = 1.0, yLow_ = 0.0, yHigh_ = 1.0;
    std::string body_;
    std::string head_;
};

// A coordinate as written: at most one decimal, no trailing ".0", never "-0".
std::string svgNumber(double value);

}  // namespace spoolcraft::tools
