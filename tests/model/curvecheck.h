#pragma once

// Measuring helpers of the curve-conversion tests: distances between a cubic
// and the curves that replace it, and the curve fixtures.

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "model/curves/curveparts.h"
#include "model/curve.h"
#include "model/point.h"

namespace curvecheck {

using ku::Curve;
using ku::Point;

// A quadratic piece raised to the cubic with the same parameterisation.
inline Curve raise(const Point& q0, const Point& q1, const Point& q2) {
  return Curve(q0, (q0 + 2.0 * q1) / 3.0, (q2 + 2.0 * q1) / 3.0, q2);
}

// Distance from q to the curve: a coarse sampling, each of its local minima
// refined by golden-section search (a loop brings two branches near q).
// Missing the true nearest point can only overstate the distance, which
// keeps the bounds checked with it honest.
inline double distanceTo(const Point& q, const Curve& c) {
  constexpr int kSamples = 64;
  auto at = [&](double t) { return (ku::curvePoint(c, t) - q).length(); };
  double sampled[kSamples + 1];
  for (int i = 0; i <= kSamples; ++i) sampled[i] = at(double(i) / kSamples);
  double best = HUGE_VAL;
  for (int i = 0; i <= kSamples; ++i) {
    best = std::min(best, sampled[i]);
    if ((i > 0 && sampled[i - 1] < sampled[i]) || (i < kSamples && sampled[i + 1] < sampled[i]))
      continue;
    double lo = std::max(0.0, double(i - 1) / kSamples);
    double hi = std::min(1.0, double(i + 1) / kSamples);
    const double g = (std::sqrt(5.0) - 1.0) / 2.0;
    for (int k = 0; k < 30; ++k) {
      const double a = hi - g * (hi - lo);
      const double b = lo + g * (hi - lo);
      if (at(a) < at(b))
        hi = b;
      else
        lo = a;
    }
    best = std::min(best, at((lo + hi) / 2.0));
  }
  return best;
}

inline double distanceTo(const Point& q, const std::vector<Curve>& path) {
  double best = HUGE_VAL;
  for (const Curve& c : path) best = std::min(best, distanceTo(q, c));
  return best;
}

// Largest distance from a point of `from` to the path `to`, both sampled
// along their parameters.
inline double oneSided(const std::vector<Curve>& from, const std::vector<Curve>& to) {
  double worst = 0.0;
  for (const Curve& c : from)
    for (int i = 0; i <= 32; ++i) worst = std::max(worst, distanceTo(ku::curvePoint(c, i / 32.0), to));
  return worst;
}

// Two-sided largest distance between two paths.
inline double deviation(const std::vector<Curve>& a, const std::vector<Curve>& b) {
  return std::max(oneSided(a, b), oneSided(b, a));
}

// The pieces of a TrueType point sequence that starts on-curve: every
// off-curve point is one quadratic piece, consecutive off-curve points
// implying the on-curve point between them, a lone on-curve point after an
// on-curve point a straight piece.
inline std::vector<Curve> quadraticPieces(const std::vector<std::pair<Point, bool>>& points) {
  std::vector<Curve> pieces;
  if (points.empty()) return pieces;
  Point current = points[0].first;
  std::vector<Point> offs;
  for (std::size_t i = 1; i < points.size(); ++i) {
    if (!points[i].second) {
      offs.push_back(points[i].first);
      continue;
    }
    const Point end = points[i].first;
    if (offs.empty()) pieces.push_back(Curve(current, current, end, end));
    for (std::size_t k = 0; k < offs.size(); ++k) {
      const Point a = k == 0 ? current : (offs[k - 1] + offs[k]) / 2.0;
      const Point b = k + 1 == offs.size() ? end : (offs[k] + offs[k + 1]) / 2.0;
      pieces.push_back(raise(a, offs[k], b));
    }
    offs.clear();
    current = end;
  }
  return pieces;
}

// Every line of a fixture file, split into its glyph name and numbers.
struct FixtureLine {
  std::string glyph;
  std::vector<double> numbers;
};

inline std::vector<FixtureLine> readFixture(const std::string& name) {
  std::vector<FixtureLine> lines;
  std::ifstream in(std::string(KESTREL_FIXTURES_DIR) + "/curves/" + name);
  std::string text;
  while (std::getline(in, text)) {
    std::istringstream words(text);
    FixtureLine line;
    if (!(words >> line.glyph)) continue;
    double v;
    while (words >> v) line.numbers.push_back(v);
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace curvecheck
