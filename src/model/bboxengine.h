#pragma once

#include "model/curve.h"
#include "model/rect.h"
#include "model/transfer.h"

// Accumulates the box of the outline events it receives. Curves are
// flattened, so control points outside the curve do not widen the box; an
// off-curve point itself is never added. Only closed contours are accepted.
class BboxEngine : public ku::Transfer {
public:
  ku::Rect box;

  bool contour_begin(bool open, int count) override;
  void move(const ku::Point& p, bool flag) override;
  void line(const ku::Point& p, bool flag) override;
  void off(const ku::Point& p, bool flag) override;
  void curve(const ku::Point& c1, const ku::Point& c2, const ku::Point& p, bool flag) override;
  void contour_end() override;

  // Adds the flattened cubic (step cap 8) to the box.
  void processCurve(const ku::Curve& c);

  // A box the final one is known to hold, shrunk by a margin wider than
  // the flattening's rounding: a curve whose four points lie strictly
  // inside it cannot widen the box and is not flattened. Set only from
  // points the engine adds as they are, all finite (see
  // ku::Contour::boundingBox).
  void setInner(const ku::Rect& inner) { inner_ = inner; }

private:
  bool insideInner(const ku::Curve& c) const;

  void processQuadratic(const ku::Point& start, const ku::Point& control, const ku::Point& end);

  ku::Point quadStart_;
  ku::Point current_;
  bool offPending_ = false;
  ku::Point pathStart_;
  ku::Rect inner_;
};

