#pragma once

#include <vector>

#include "model/curve.h"
#include "model/point.h"

namespace ku {

// Receiver of a target path made of straight and cubic pieces, to be
// approximated by one curve.
class Approx {
public:
  virtual void start(const Point& p) = 0;
  virtual void addPoint(const Point& q) = 0;
  virtual void addCurve(const Curve& c) = 0;

protected:
  ~Approx() = default;
};

// One piece of the target: its end point, the path parameter at that end,
// and its moments over its own parameter u in [0, 1] (the integrals of u^i
// X(u), i = 0..5). Those stay the same in every round of the fit, where only
// the piece's span of the path parameter moves.
struct AccurateItem {
  Point end;
  double param = 0.0;
  Point uMoments[6];
};

// Fits one cubic to a target path: end points kept, end tangents kept where
// given, inner controls by weighted least squares over the path's moments,
// then improved by projecting the pieces' ends onto the fitted curve and
// solving again.
class ApproxAccurate : public Approx {
public:
  ApproxAccurate();

  void start(const Point& p) override;
  void addPoint(const Point& q) override;
  void addCurve(const Curve& c) override;

  // Writes the fitted cubic to `out`. t0 is the start tangent, t3 the end
  // tangent pointing from the end back into the curve; a zero vector leaves
  // that tangent free. `iterations` bounds the re-parameterisation rounds;
  // a round that moves no inner control coordinate by more than `settle`
  // is the last (0: only a round that moves nothing). Returns the rounds run.
  int fit(Curve& out, const Point& t0, const Point& t3, int iterations, double settle = 0.0);

private:
  // Steps of the flattened fit the pieces' ends are projected onto. The
  // projection only has to find the span an end lies across: the Newton
  // step after it (refine) settles the parameter. With ten steps real
  // fonts' fits come out as they did with forty, for a quarter of the
  // flattening and scanning, which were most of a round's work.
  static constexpr int kFlatSteps = 10;
  static constexpr std::size_t kItemBlock = 32;

  // The moments over u of the piece `c` (see AccurateItem).
  static void pieceMoments(const Curve& c, Point uMoments[6]);
  // Adds the moments of the piece with those moments over u whose path
  // parameter runs from a to b.
  void addMoments(const Point uMoments[6], double a, double b);
  // Adds the piece `c` ending at path parameter `end`.
  void addPiece(const Curve& c, double end);
  // Least-squares offsets for the current moments: offset1 = P1 - P0,
  // offset2 = P2 - P3.
  void solve(const Point& t0, const Point& t3);
  double project(const Point& q, double tOld) const;
  double refine(double t, const Point& q) const;
  Point evaluate(double t) const;

  double total = 0.0;
  Point startPoint;
  Point offset1, offset2;
  Point current;
  // (k+1)(k+2) times the integral of s^k X(s) ds over the path, k = 1..5.
  Point moments[5];
  int flatCount = 0;
  double flatSteps = 0.0;
  // Power form of the current fit: B(t) = P0 + d1 t + d2 t^2 + d3 t^3.
  Point power[3];
  // Entry 0 is (P0, step 0); entries 1..flatCount the flattened fit.
  // Room for as many steps as any flattening gives.
  Curve::Step flatTable[Curve::kMaxSteps + 1];
  // Entry i: the leg from flattened point i - 1 to i and its squared
  // length, the same for every piece end projected in a round.
  Point legs[Curve::kMaxSteps + 1];
  double legLengths[Curve::kMaxSteps + 1] = {};
  std::vector<AccurateItem> items;
};

}  // namespace ku
