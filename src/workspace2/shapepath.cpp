#include "workspace2/shapepath.h"

#include "model/contour.h"
#include "model/node.h"
#include "model/shape.h"

namespace {

QPointF toPointF(const ku::Point& p) { return QPointF(p.x, p.y); }

// Segments waiting for their on-curve end point.
struct PendingControls {
  int count = 0;  // 0, 1 or 2
  bool quadratic = false;
  QPointF c1;
  QPointF c2;

  // Ends the waiting segment at p: a line, a quadratic curve, or a cubic
  // (a lone cubic control makes the cubic (c1, p, p)).
  void finish(QPainterPath& path, const QPointF& p) {
    if (count == 0)
      path.lineTo(p);
    else if (count == 1 && quadratic)
      path.quadTo(c1, p);
    else if (count == 1)
      path.cubicTo(c1, p, p);
    else
      path.cubicTo(c1, c2, p);
    reset();
  }
  // Closing back to the start: like finish, but a contour ending on an
  // on-curve point needs no segment of its own (closeSubpath draws it).
  void flush(QPainterPath& path, const QPointF& start) {
    if (count > 0) finish(path, start);
    reset();
  }
  void reset() {
    count = 0;
    quadratic = false;
  }
};

}  // namespace

void shapeToPath(QPainterPath& path, const ku::Shape& shape) {
  for (const ku::Contour& contour : shape.contours) {
    if (contour.nodes.size() < 2) continue;
    PendingControls pending;
    const QPointF start = toPointF(contour.nodes.front().point);
    path.moveTo(start);
    for (std::size_t i = 1; i < contour.nodes.size(); ++i) {
      const ku::Node& node = contour.nodes[i];
      const QPointF p = toPointF(node.point);
      switch (node.kind) {
        case ku::Node::Move:
          if (!contour.open) pending.flush(path, start);
          path.moveTo(p);
          pending.reset();
          break;
        case ku::Node::Line:
          pending.finish(path, p);
          break;
        case ku::Node::Off:
          // Two quadratic controls in a row meet at their midpoint.
          if (pending.quadratic) path.quadTo(pending.c1, (pending.c1 + p) / 2.0);
          pending.c1 = p;
          pending.count = 1;
          pending.quadratic = true;
          break;
        case ku::Node::Cubic:
          if (pending.count > 0) {
            pending.c2 = p;
            pending.count = 2;
          } else {
            pending.c1 = p;
            pending.count = 1;
          }
          break;
        default:
          break;
      }
    }
    if (!contour.open) {
      pending.flush(path, start);
      path.closeSubpath();
    }
  }
}

bool pathToShape(ku::Shape& shape, const QPainterPath& path, bool append) {
  const int n = path.elementCount();
  if (n == 0 || (n == 1 && path.elementAt(0).isMoveTo())) return false;
  if (!append) shape.contours.clear();
  ku::Contour working;
  auto node = [](ku::Node::Kind kind, const QPainterPath::Element& e) { return ku::Node(kind, e.x, e.y); };
  for (int i = 0; i < n; ++i) {
    const QPainterPath::Element& e = path.elementAt(i);
    switch (e.type) {
      case QPainterPath::MoveToElement:
        if (!working.nodes.empty()) shape.contours.push_back(std::move(working));
        working = ku::Contour();
        working.nodes.push_back(node(ku::Node::Move, e));
        break;
      case QPainterPath::LineToElement:
        working.nodes.push_back(node(ku::Node::Line, e));
        break;
      case QPainterPath::CurveToElement:
        // A curve element carries its first control; the second control
        // and the end point follow as two data elements.
        if (i + 2 < n && path.elementAt(i + 1).type == QPainterPath::CurveToDataElement &&
            path.elementAt(i + 2).type == QPainterPath::CurveToDataElement) {
          working.nodes.push_back(node(ku::Node::Cubic, e));
          working.nodes.push_back(node(ku::Node::Cubic, path.elementAt(i + 1)));
          working.nodes.push_back(node(ku::Node::Line, path.elementAt(i + 2)));
          i += 2;
        }
        break;
      case QPainterPath::CurveToDataElement:
        break;
    }
  }
  if (!working.nodes.empty()) shape.contours.push_back(std::move(working));
  return true;
}
