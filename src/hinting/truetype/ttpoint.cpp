/*
 * Does the arithmetic on single hinted points: conversion from font units to 1/64 steps, scaling
 * to a size, rounding, placing and interpolation. A point is built in font units times 64, then
 * scaled in place, so a second call to scale would scale it again. The two interpolation rules
 * differ in what they move: one the current coordinate, the other the unhinted one.
 */
#include "hinting/truetype/ttpoint.h"

#include <climits>
#include <cmath>
#include <cstdlib>

namespace ku {

namespace {

// Coordinates come from font data; keep the arithmetic in 64 bits and
// saturate so a hostile value cannot overflow.
int saturate(long long v) {
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// NaN gives 0, and the clamp comes before the cast so that the product still fits an int. For
// example, -2.7 becomes -128.
int truncTimes64(double v) {
  if (!(v == v)) return 0;
  double t = std::trunc(v);
  if (t > INT_MAX / 64) return INT_MAX / 64 * 64;
  if (t < INT_MIN / 64) return INT_MIN / 64 * 64;
  return static_cast<int>(t) * 64;
}

}  // namespace

void roundToPixel(int& v) { v = roundByKind(v, kAlignRound); }

int roundByKind(int v, int kind) {
  if (kind < 0) return v;
  if (kind > kAlignDouble) kind = kAlignRound;
  // Rounding the magnitude and restoring the sign keeps results symmetric about zero: -100 gives
  // -128 for kAlignRound and -64 for kAlignLeft.
  long long m = std::llabs(static_cast<long long>(v));
  long long s = v >= 0 ? 1 : -1;
  long long r = 0;
  switch (kind) {
    case kAlignRound: r = 64 * ((m + 32) / 64); break;
    case kAlignLeft: r = 64 * (m / 64); break;
    case kAlignRight: r = 64 * ((m + 63) / 64); break;
    case kAlignCenter: r = 64 * (m / 64) + 32; break;
    case kAlignDouble: r = 32 * ((m + 16) / 32); break;
    default: break;
  }
  return saturate(s * r);
}

ttPoint::ttPoint(const Point& p, bool on) : x(truncTimes64(p.x)), y(truncTimes64(p.y)), onCurve(on) {}

ttPoint::ttPoint(const Point& p, bool on, bool start)
    : x(truncTimes64(p.x)), y(truncTimes64(p.y)), onCurve(on), contourStart(start) {}

void ttPoint::scale(double upm, double ppm) {
  if (upm == 0) return;
  // 500 font units are stored as 32000; at 12 ppm and 1000 upm they become 384, six pixels.
  x = roundToInt32(x * ppm / upm);
  y = roundToInt32(y * ppm / upm);
}

void ttPoint::placeX(const ttPoint& from, int offset) { x = saturate(static_cast<long long>(from.x) + offset); }
void ttPoint::placeY(const ttPoint& from, int offset) { y = saturate(static_cast<long long>(from.y) + offset); }

namespace {

// ua and ub must be in the same 1/64 units as p.
int commandInterpolate(int p, int a1, int b1, double ua, double ub) {
  int a = static_cast<int>(std::trunc(ua));
  int b = static_cast<int>(std::trunc(ub));
  if (a1 == a && b1 == b) return p;
  if (a == b) return saturate(static_cast<long long>(p) + (p < a ? a1 - static_cast<long long>(a) : b1 - static_cast<long long>(b)));
  // No range check, so points outside the references are extrapolated: with 0..640 moved to
  // 0..704, 320 gives 352 and 960 gives 1056.
  return roundToInt32(a1 + (static_cast<double>(b1) - a1) * (static_cast<double>(p) - a) / (static_cast<double>(b) - a));
}

// The current coordinate c selects the case; the result is computed from the unhinted u.
int untouchedInterpolate(int u, int c, int a1, int b1, double ua, double ub) {
  long long a = static_cast<long long>(std::trunc(ua));
  long long b = static_cast<long long>(std::trunc(ub));
  if (a == b) return saturate(u + (c < a ? a1 - a : b1 - b));
  if ((c >= a && c <= b) || (c >= b && c <= a))
    return roundToInt32(a1 + (static_cast<double>(b1) - a1) * (static_cast<double>(u) - a) / static_cast<double>(b - a));
  // Outside the references the point shifts whole with one of them. Since c was tested, u may
  // still lie between them and then follows the upper one.
  if (a < b) return saturate(u <= a ? u + (a1 - a) : u + (b1 - b));
  return saturate(u < b ? u + (b1 - b) : u + (a1 - a));
}

}  // namespace

void ttPoint::interpolateX(const ttPoint& refA, const ttPoint& refB, const Point& ua, const Point& ub) {
  x = commandInterpolate(x, refA.x, refB.x, ua.x, ub.x);
}

void ttPoint::interpolateY(const ttPoint& refA, const ttPoint& refB, const Point& ua, const Point& ub) {
  y = commandInterpolate(y, refA.y, refB.y, ua.y, ub.y);
}

void ttPoint::interpolateUntouchedX(const ttPoint& unhinted, const ttPoint& refA, const ttPoint& refB, const Point& ua,
                                   const Point& ub) {
  x = untouchedInterpolate(unhinted.x, x, refA.x, refB.x, ua.x, ub.x);
}

void ttPoint::interpolateUntouchedY(const ttPoint& unhinted, const ttPoint& refA, const ttPoint& refB, const Point& ua,
                                   const Point& ub) {
  y = untouchedInterpolate(unhinted.y, y, refA.y, refB.y, ua.y, ub.y);
}

}  // namespace ku
