/*
 * Builds an SVG picture as text. The constructor writes the opening tag and the background
 * rectangle into one string, the drawing calls append elements to a second, and finish joins the
 * two and closes the tag. Data positions become pixels at the moment of each drawing call, so
 * setRanges has to come first; changing the ranges later does not move what is already written.
 * Elements keep the order of the calls, so later ones paint over earlier ones.
 */
#include "tools/tapes/SvgPlot.h"

#include <algorithm>
#include <cmath>

#include "tools/common/DecimalText.h"
#include "tools/common/HtmlText.h"

namespace spoolcraft::tools {

namespace {

constexpr double kLeftMargin = 44.0;
constexpr double kRightMargin = 8.0;
constexpr double kTopMargin = 6.0;
constexpr double kBottomMargin = 18.0;

std::string classAttribute(std::string_view cssClass) {
    return cssClass.empty() ? std::string() : " class=\"" + htmlEscaped(cssClass) + "\"";
}

}  // namespace

std::string svgNumber(double value) {
    if (!std::isfinite(value)) return "0";
    // Rounding comes before the text is cut: 12.04 becomes 12.0 and is written as 12, while -0.04
    // rounds to negative zero, which the last line turns into a plain 0.
    std::string text = formatFixed(std::round(value * 10.0) / 10.0, 1);
    if (text.ends_with(".0")) text.resize(text.size() - 2);
    return text == "-0" ? "0" : text;
}

SvgPlot::SvgPlot(double width, double height, std::string_view cssClass, std::string_view label)
    : width_(width), height_(height) {
    head_ = "<svg xmlns=\"http://www.w3.org/2000/svg\"" + classAttribute(cssClass) + " viewBox=\"0 0 " +
            svgNumber(width) + " " + svgNumber(height) + "\" width=\"" + svgNumber(width) + "\" height=\"" +
            svgNumber(height) + "\" role=\"img\" aria-label=\"" + htmlEscaped(label) + "\">";
    head_ += "<rect class=\"plot-area\" x=\"" + svgNumber(kLeftMargin) + "\" y=\"" + svgNumber(kTopMargin) +
             "\" width=\"" + svgNumber(width - kLeftMargin - kRightMargin) + "\" height=\"" +
             svgNumber(height - kTopMargin - kBottomMargin) + "\"/>";
}

void SvgPlot::setRanges(double xFirst, double xLast, double yLow, double yHigh) {
    xFirst_ = xFirst;
    // An empty or reversed range is widened to one unit, because px and py divide by its length
    // and the clamps need low not above high.
    xLast_ = xLast > xFirst ? xLast : xFirst + 1.0;
    yLow_ = yLow;
    yHigh_ = yHigh > yLow ? yHigh : yLow + 1.0;
}

double SvgPlot::px(double x) const {
    // x is not clamped here, so callers that must stay inside the plot clip it themselves. With a
    // width of 560 the area is 508 wide, and the middle of the range lands at 44 + 254 = 298.
    return kLeftMargin + (x - xFirst_) / (xLast_ - xFirst_) * (width_ - kLeftMargin - kRightMargin);
}

double SvgPlot::py(double y) const {
    // Values beyond the range are drawn on its edge. SVG's y grows downwards, hence the distance
    // from yHigh_: in a plot 110 high ranging from -72 to 0, -60 lands at 6 + 60/72 * 86, about
    // 77.7.
    const double clamped = std::clamp(y, yLow_, yHigh_);
    return kTopMargin + (yHigh_ - clamped) / (yHigh_ - yLow_) * (height_ - kTopMargin - kBottomMargin);
}

std::string SvgPlot::pointList(std::span<const PlotPoint> points) const {
    std::string list;
    list.reserve(points.size() * 10);
    for (const PlotPoint& p : points) {
        if (!list.empty()) list += ' ';
        list += svgNumber(px(p.x)) + "," + svgNumber(py(p.y));
    }
    return list;
}

void SvgPlot::span(double x0, double x1, std::string_view cssClass) {
    // The ends may come in either order. A span wholly outside the range collapses onto one edge
    // and is dropped by the width test below.
    const double left = px(std::clamp(std::min(x0, x1), xFirst_, xLast_));
    const double right = px(std::clamp(std::max(x0, x1), xFirst_, xLast_));
    if (right <= left) return;
    body_ += "<rect" + classAttribute(cssClass) + " x=\"" + svgNumber(left) + "\" y=\"" + svgNumber(kTopMargin) +
             "\" width=\"" + svgNumber(right - left) + "\" height=\"" +
             svgNumber(height_ - kTopMargin - kBottomMargin) + "\"/>";
}

void SvgPlot::verticalLine(double x, std::string_view cssClass) {
    // A line outside the x range is left out, unlike horizontalLine, whose y is moved to the
    // nearest edge by py.
    if (x < xFirst_ || x > xLast_) return;
    const std::string at = svgNumber(px(x));
    body_ += "<line" + classAttribute(cssClass) + " x1=\"" + at + "\" x2=\"" + at + "\" y1=\"" + svgNumber(kTopMargin) +
             "\" y2=\"" + svgNumber(height_ - kBottomMargin) + "\"/>";
}

void SvgPlot::horizontalLine(double y, std::string_view cssClass) {
    const std::string at = svgNumber(py(y));
    body_ += "<line" + classAttribute(cssClass) + " x1=\"" + svgNumber(kLeftMargin) + "\" x2=\"" +
             svgNumber(width_ - kRightMargin) + "\" y1=\"" + at + "\" y2=\"" + at + "\"/>";
}

void SvgPlot::line(std::span<const PlotPoint> points, std::string_view cssClass) {
    if (points.empty()) return;
    body_ += "<polyline" + classAttribute(cssClass) + " points=\"" + pointList(points) + "\"/>";
}

void SvgPlot::area(std::span<const PlotPoint> points, std::string_view cssClass) {
    if (points.empty()) return;
    // The outline goes from the floor under the first point, along the curve, to the floor under
    // the last; the polygon closes itself along the bottom.
    const std::string floor = svgNumber(py(yLow_));
    body_ += "<polygon" + classAttribute(cssClass) + " points=\"" + svgNumber(px(points.front().x)) + "," + floor +
             " " + pointList(points) + " " + svgNumber(px(points.back().x)) + "," + floor + "\"/>";
}

void SvgPlot::label(double x, double y, std::string_view text, std::string_view anchor, std::string_view cssClass) {
    body_ += "<text" + classAttribute(cssClass) + " x=\"" + svgNumber(px(x)) + "\" y=\"" + svgNumber(py(y)) +
             "\" text-anchor=\"" + htmlEscaped(anchor) + "\">" + htmlEscaped(text) + "</text>";
}

void SvgPlot::xAxisLabel(double x, std::string_view text, std::string_view anchor) {
    body_ += "<text class=\"axis\" x=\"" + svgNumber(px(x)) + "\" y=\"" + svgNumber(height_ - 4.0) +
             "\" text-anchor=\"" + htmlEscaped(anchor) + "\">" + htmlEscaped(text) + "</text>";
}

void SvgPlot::yAxisLabel(double y, std::string_view text) {
    body_ += "<text class=\"axis\" x=\"" + svgNumber(kLeftMargin - 4.0) + "\" y=\"" + svgNumber(py(y) + 3.5) +
             "\" text-anchor=\"end\">" + htmlEscaped(text) + "</text>";
}

std::string SvgPlot::finish() const { return head_ + body_ + "</svg>"; }

}  // namespace spoolcraft::tools
