#include "model/curves/approxaccurate.h"

#include <cmath>

namespace ku {

namespace {

// Binomial coefficients up to 5 and factorials up to 9.
constexpr double kBinomial[6][6] = {
    {1, 0, 0, 0, 0, 0},  {1, 1, 0, 0, 0, 0},   {1, 2, 1, 0, 0, 0},
    {1, 3, 3, 1, 0, 0},  {1, 4, 6, 4, 1, 0},   {1, 5, 10, 10, 5, 1},
};
constexpr double kFactorial[10] = {1, 1, 2, 6, 24, 120, 720, 5040, 40320, 362880};

// The weight of control point j in the integral of u^i B_j(u) over [0, 1]:
// C(3,j) (i+j)! (3-j)! / (i+4)!, worked out once.
struct MomentWeights {
  double w[6][4];
  constexpr MomentWeights() : w{} {
    for (int i = 0; i <= 5; ++i)
      for (int j = 0; j <= 3; ++j) w[i][j] = kBinomial[3][j] * kFactorial[i + j] * kFactorial[3 - j] / kFactorial[i + 4];
  }
};
constexpr MomentWeights kMomentWeights;

}  // namespace

ApproxAccurate::ApproxAccurate() { items.reserve(kItemBlock); }

void ApproxAccurate::start(const Point& p) {
  startPoint = p;
  current = p;
  total = 0.0;
  for (Point& m : moments) m = Point();
  items.clear();
}

void ApproxAccurate::addPiece(const Curve& c, double end) {
  AccurateItem& item = items.emplace_back();
  pieceMoments(c, item.uMoments);
  addMoments(item.uMoments, total, end);
  total = end;
  current = c.p3;
  item.end = c.p3;
  item.param = end;
}

void ApproxAccurate::addPoint(const Point& q) {
  const double length = (q - current).length();
  // A straight piece is its own cubic with controls at the thirds: the same
  // linear parameterisation, so one moment formula serves both kinds.
  const Point step = (q - current) / 3.0;
  addPiece(Curve(current, current + step, q - step, q), total + length);
}

void ApproxAccurate::addCurve(const Curve& c) { addPiece(c, total + c.length(20)); }

void ApproxAccurate::pieceMoments(const Curve& c, Point uMoments[6]) {
  const Point p[4] = {c.p0, c.p1, c.p2, c.p3};
  for (int i = 0; i <= 5; ++i) {
    Point sum;
    for (int j = 0; j <= 3; ++j) sum += p[j] * kMomentWeights.w[i][j];
    uMoments[i] = sum;
  }
}

// With s = a + h u (h = b - a, u in [0, 1]) and X(s) = sum_j B_j(u) P_j:
//   integral of s^k X(s) ds = h sum_i C(k,i) a^(k-i) h^i sum_j P_j C(3,j) (i+j)! (3-j)! / (i+4)!
// since the integral of u^i B_j(u) over [0, 1] is C(3,j) Beta(i+j+1, 4-j).
void ApproxAccurate::addMoments(const Point uMoment[6], double a, double b) {
  const double h = b - a;
  if (h == 0.0) return;
  // Powers by running products: this runs for every piece of every contour.
  double aPower[6] = {1.0}, hPower[6] = {1.0};
#pragma GCC unroll 5
  for (int i = 1; i <= 5; ++i) {
    aPower[i] = aPower[i - 1] * a;
    hPower[i] = hPower[i - 1] * h;
  }
  // Unrolled, so that the binomials and the powers are known where they
  // are used: the products by the ones among them drop out, exactly.
#pragma GCC unroll 5
  for (int k = 1; k <= 5; ++k) {
    Point sum;
#pragma GCC unroll 6
    for (int i = 0; i <= k; ++i)
      sum += uMoment[i] * (kBinomial[k][i] * aPower[k - i] * hPower[i]);
    moments[k - 1] += sum * (h * (k + 1) * (k + 2));
  }
}

void ApproxAccurate::solve(const Point& t0, const Point& t3) {
  const double l = total;
  // The path's length to the powers 3..6 by products: this runs in every
  // round of every fit.
  const double l3 = l * l * l;
  const double lPower[6] = {0.0, 0.0, l3, l3 * l, l3 * l * l, l3 * l3};
  Point n[6];
  for (int k = 2; k <= 5; ++k) n[k] = moments[k - 1] / lPower[k];
  const Point& p0 = startPoint;
  const Point& p3 = current;
  const Point e = 252.0 * n[4] + 210.0 * n[2] - 378.0 * n[3] - 60.0 * n[5] - 17.0 * p3 - 25.0 * p0;
  const Point d = 60.0 * n[5] + 126.0 * n[3] - 168.0 * n[4] - 25.0 * p3 - 17.0 * p0;

  const double t0sq = dot(t0, t0);
  const double t3sq = dot(t3, t3);
  if (t0sq != 0.0 && t3sq != 0.0) {
    const double t03 = dot(t0, t3);
    const double k = 225.0 * t0sq * t3sq - 144.0 * t03 * t03;
    const double alpha = (15.0 * t3sq * dot(e, t0) - 12.0 * t03 * dot(d, t3)) / k;
    const double beta = (15.0 * t0sq * dot(d, t3) - 12.0 * t03 * dot(e, t0)) / k;
    offset1 = alpha * t0;
    offset2 = beta * t3;
  } else if (t0sq != 0.0) {
    const double alpha = (15.0 * dot(e, t0) - 12.0 * dot(d, t0)) / (81.0 * t0sq);
    offset1 = alpha * t0;
    offset2 = (d - 12.0 * alpha * t0) / 15.0;
  } else if (t3sq != 0.0) {
    const double beta = (15.0 * dot(d, t3) - 12.0 * dot(e, t3)) / (81.0 * t3sq);
    offset2 = beta * t3;
    offset1 = (e - 12.0 * beta * t3) / 15.0;
  } else {
    offset1 = (5.0 * e - 4.0 * d) / 27.0;
    offset2 = (5.0 * d - 4.0 * e) / 27.0;
  }
}

int ApproxAccurate::fit(Curve& out, const Point& t0, const Point& t3, int iterations, double settle) {
  const double length = total;
  if (length != 0.0) {
    solve(t0, t3);
  } else {
    offset1 = Point();
    offset2 = Point();
  }
  const Point p0 = startPoint;
  const Point p3 = current;
  out = Curve(p0, p0 + offset1, p3 + offset2, p3);
  if (!(length > 0.0) || iterations <= 0 || items.empty()) return 0;

  for (AccurateItem& item : items) item.param /= length;
  flatTable[0] = Curve::Step{p0.x, p0.y, 0.0};

  int round = 0;
  while (round < iterations) {
    flatCount = out.flattenWithSteps(&flatTable[1], kFlatSteps);
    if (flatCount < 1) break;
    ++round;
    flatSteps = flatTable[flatCount].step;
    for (int i = 1; i <= flatCount; ++i) {
      legs[i] = Point(flatTable[i].x - flatTable[i - 1].x, flatTable[i].y - flatTable[i - 1].y);
      legLengths[i] = dot(legs[i], legs[i]);
    }

    power[0] = 3.0 * (out.p1 - out.p0);
    power[1] = 3.0 * (out.p2 - 2.0 * out.p1 + out.p0);
    power[2] = out.p3 - 3.0 * out.p2 + 3.0 * out.p1 - out.p0;

    current = p0;
    total = 0.0;
    for (Point& m : moments) m = Point();
    for (AccurateItem& item : items) {
      const Point q = item.end;
      const double param = project(q, item.param);
      item.param = param;
      addMoments(item.uMoments, total, param);
      total = param;
      current = q;
    }

    if (total != 0.0) {
      solve(t0, t3);
    } else {
      offset1 = Point();
      offset2 = Point();
    }
    const Point c1 = p0 + offset1;
    const Point c2 = p3 + offset2;
    // A coordinate that came out not a number never counts as settled.
    auto near = [settle](double a, double b) { return a == b || std::fabs(a - b) <= settle; };
    const bool settled = near(c1.x, out.p1.x) && near(c1.y, out.p1.y) && near(c2.x, out.p2.x) && near(c2.y, out.p2.y);
    out.p1 = c1;
    out.p2 = c2;
    if (settled) break;
  }
  return round;
}

Point ApproxAccurate::evaluate(double t) const {
  return startPoint + t * (power[0] + t * (power[1] + t * power[2]));
}

double ApproxAccurate::project(const Point& q, double tOld) const {
  const Point fromStart = q - startPoint;
  double bestDistance = dot(fromStart, fromStart);
  double bestT = 0.0;
  for (int i = 1; i <= flatCount; ++i) {
    const Curve::Step& prev = flatTable[i - 1];
    const Curve::Step& cur = flatTable[i];
    const Point toQ(q.x - prev.x, q.y - prev.y);
    const Point& leg = legs[i];
    const double v = dot(toQ, leg);
    if (v <= 0.0) continue;
    const double w = legLengths[i];
    double distance;
    double candidate;
    if (v >= w) {
      const Point toCur(q.x - cur.x, q.y - cur.y);
      distance = dot(toCur, toCur);
      candidate = cur.step;
    } else {
      const double c = cross(toQ, leg);
      distance = c * c / w;
      candidate = prev.step + (cur.step - prev.step) * v / w;
    }
    if (distance <= bestDistance) {
      candidate /= flatSteps;
      if (distance < bestDistance || std::fabs(candidate - tOld) < std::fabs(bestT - tOld)) {
        bestDistance = distance;
        bestT = candidate;
      }
    }
  }
  return refine(bestT, q);
}

// One Newton step on |B(t) - q|^2, kept only when it stays on the curve and
// does not move away from q.
double ApproxAccurate::refine(double t, const Point& q) const {
  const Point f = evaluate(t) - q;
  const Point d1 = power[0] + t * (2.0 * power[1] + 3.0 * t * power[2]);
  const Point d2 = 2.0 * power[1] + 6.0 * t * power[2];
  const double den = dot(d1, d1) + dot(f, d2);
  if (den == 0.0) return t;
  const double next = t - dot(f, d1) / den;
  if (!(next >= 0.0 && next <= 1.0)) return t;
  const Point g = evaluate(next) - q;
  return dot(g, g) <= dot(f, f) ? next : t;
}

}  // namespace ku
