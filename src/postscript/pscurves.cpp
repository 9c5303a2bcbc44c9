#include "postscript/psoutline.h"

#include "model/contour.h"

// The curve converter's steps, in a source of their own: in the larger
// unit of the outline they were not inlined into the loops that take every
// node (the unit's inlining budget was spent first), and each node paid
// two calls.

namespace ps {

ku::Point roundPointHalfAwayScalar(const ku::Point& p) {
  return ku::Point(roundHalfAwayFast(p.x), roundHalfAwayFast(p.y));
}

void psCurves::pushOnCurve(const ku::Point& p) { push(p, true); }

void psCurves::drawPlain(const ku::Contour& contour, bool reversed) {
  auto draw = [&](const ku::Point& p, ku::Node::Kind kind, bool first) __attribute__((always_inline)) {
    if (first)
      node(p, kind, true);
    else
      nextNode(p, kind);
  };
  contour.forEachNode(reversed, draw);
  finish();
}

void psCurves::node(const ku::Point& p, ku::Node::Kind kind, bool first) {
  outline_->nodeItems.push_back(static_cast<int32_t>(outline_->items.size()));
  if (first || kind == ku::Node::Move) {
    start(p);
    first_ = p;
    Item item;
    item.isMove = true;
    ku::Point q = rounded(p);
    if (!hasFirstMove_) {
      firstMove_ = q;
      hasFirstMove_ = true;
    }
    item.dx1 = q.x - outline_->current.x;
    item.dy1 = q.y - outline_->current.y;
    outline_->addItem(item);
    pending_ = 0;
  } else if (kind == ku::Node::Line) {
    if (pending_ == 2)
      cubicTo(p);
    else
      onCurve(p);
    pending_ = 0;
  } else if (kind == ku::Node::Off) {
    push(p, false);
    pending_ = 0;
  } else if (kind == ku::Node::Cubic) {
    controls_[pending_ == 0 ? 0 : 1] = p;
    if (pending_ < 2)
      ++pending_;
  }
}

void psCurves::cubicTo(const ku::Point& p) {
  yield(ku::Curve(outline_->current, controls_[0], controls_[1], p));
  // The converter must see the new on-curve point as the start of whatever
  // follows, or a later line or quadratic run would start from the point
  // before this curve. Its output for that step is not wanted.
  ku::Curve unused;
  if (pushPlain(p, unused) != Plain::kOther)
    return;
  muted_ = true;
  push(p, true);
  muted_ = false;
}

void psCurves::finish() {
  // A closed cubic contour may end with the two controls of its closing
  // curve, whose end is the contour's first point.
  if (pending_ == 2)
    cubicTo(first_);
  pending_ = 0;
  // ToCurve::finish, with a single quadratic closing segment taken as
  // onCurve takes it.
  if (runPending())
    onCurve(contourStart());
}

void psCurves::yield(const ku::Curve& c) {
  if (!muted_)
    addCurve(c);
}

void psCurves::yield(const ku::Point& p) {
  if (!muted_)
    addLine(p);
}

}  // namespace ps
