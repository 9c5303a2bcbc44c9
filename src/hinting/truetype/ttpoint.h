#pragma once

#include <cstdint>

#include "model/numbers.h"
#include "model/point.h"

namespace ku {

// The rounding kind carried by the align parameter of hint commands. A
// negative kind means no rounding; any kind above kDouble rounds like kRound.
enum AlignKind : int {
  kAlignNone = -1,
  kAlignRound = 0,   // nearest pixel
  kAlignLeft = 1,    // pixel boundary toward zero
  kAlignRight = 2,   // pixel boundary away from zero
  kAlignCenter = 3,  // middle of the pixel
  kAlignDouble = 4,  // nearest half pixel
};


// Rounds a 26.6 value to the nearest whole pixel, half away from zero.
void roundToPixel(int& v);

// Rounds a 26.6 value by a rounding kind.
int roundByKind(int v, int kind);

// A point of the TrueType hinting generator in 26.6 fixed point: font units
// times 64 before scaling, 1/64 pixel after.
struct ttPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool onCurve = false;
  bool contourStart = false;
  bool touchedX = false;
  bool touchedY = false;

  ttPoint() = default;
  // Coordinates truncated toward zero to whole font units, then times 64.
  ttPoint(const Point& p, bool onCurve);
  ttPoint(const Point& p, bool onCurve, bool contourStart);

  Point toPoint() const { return Point(x / 64.0, y / 64.0); }
  // Each coordinate v becomes roundHalfAway(v * ppm / upm).
  void scale(double upm, double ppm);

  void roundX(int kind) { x = roundByKind(x, kind); }
  void roundY(int kind) { y = roundByKind(y, kind); }
  // Places one coordinate at an offset from another point; the touched flags
  // are left to the caller.
  void placeX(const ttPoint& from, int offset);
  void placeY(const ttPoint& from, int offset);

  // The interpolate commands' rule: refA/refB are the references as they are
  // now, unhintedA/unhintedB the same references before any command ran.
  void interpolateX(const ttPoint& refA, const ttPoint& refB, const Point& unhintedA, const Point& unhintedB);
  void interpolateY(const ttPoint& refA, const ttPoint& refB, const Point& unhintedA, const Point& unhintedB);
  // The untouched-point pass' rule; `unhinted` is this point before any
  // command ran.
  void interpolateUntouchedX(const ttPoint& unhinted, const ttPoint& refA, const ttPoint& refB, const Point& unhintedA,
                             const Point& unhintedB);
  void interpolateUntouchedY(const ttPoint& unhinted, const ttPoint& refA, const ttPoint& refB, const Point& unhintedA,
                             const Point& unhintedB);
};

}  // namespace ku
