#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "model/contour.h"
#include "model/matrix.h"

// The two SVG micro-syntaxes that carry geometry: path data ("d", and the
// "points" of polylines and polygons) and transform lists. Numbers follow
// the SVG grammar ("1.5.5" is 1.5 then .5, "-1-2" two numbers, arc flags
// need no separator) and are read with std::from_chars, whatever the
// process locale.
namespace svg {

enum class PathStatus {
  Ok,
  // A coordinate is NaN, infinite or beyond kMaxCoordinate: the element
  // is unusable.
  OutOfRange,
  // The document's number budget is spent.
  TooManyNumbers,
};

// Numbers still allowed for one document; every path, points list and
// transform list read for it draws on the same budget.
struct NumberBudget {
  std::size_t left;
  explicit NumberBudget(std::size_t n);
  NumberBudget();
};

// Reads path data into contours appended to `out`. Subpaths ended by "Z"
// are closed; the others stay open unless `closeAll` is set (filled shapes
// and glyph outlines are drawn closed). Elliptical arcs become cubics. A
// syntax error ends the data there; what came before it stays (the SVG
// rule for path data in error). On OutOfRange or TooManyNumbers nothing is
// appended. A lone move draws nothing and is dropped; with `keepPoints` a
// closed one ("M x y z") stays as a one-point contour (glyph outlines).
PathStatus parsePathData(std::string_view text, bool closeAll, NumberBudget& budget,
                         std::vector<ku::Contour>& out, bool keepPoints = false);

// The coordinate pairs of a "points" attribute as one contour: closed for
// a polygon, open for a polyline. An odd last number is ignored.
PathStatus parsePoints(std::string_view text, bool closed, NumberBudget& budget, ku::Contour& out);

// Combines a transform list into `current` so that the list applies to
// points first, right to left, and `current` after it. False (current
// unchanged) for a malformed list or a matrix with a value out of range.
bool applyTransformList(std::string_view text, NumberBudget& budget, ku::Matrix& current);

// Reads the numbers inside the first pair of parentheses of `text`
// ("rgb(50%, 0, 0)"): at most `maxCount`; a number followed by "%" is
// scaled by percentScale / 100. Returns the characters consumed, up to and
// including ")", or 0 when a parenthesis is missing or there are more
// numbers than maxCount. `count` receives the numbers read.
std::size_t parseNumberList(std::string_view text, int maxCount, double* values, int& count,
                            double percentScale);

// One SVG number at the start of `text` (optional sign, digits with an
// optional fraction, optional exponent). Returns the characters used, 0
// when there is no number.
std::size_t readNumber(std::string_view text, double& value);

// True when every coordinate of the contours is finite and within
// kMaxCoordinate.
bool contoursInRange(const std::vector<ku::Contour>& contours);

}  // namespace svg
