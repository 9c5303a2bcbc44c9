#pragma once

#include <QPainterPath>

namespace ku {
class Shape;
}

// Appends the shape's contours to the path: a quadratic off-curve node
// after another gives the implied on-curve point at their midpoint, a lone
// cubic control before an on-curve point p the cubic (c1, p, p), open
// contours stay open and contours of fewer than two nodes are skipped.
void shapeToPath(QPainterPath& path, const ku::Shape& shape);

// Rebuilds (or, with append, adds to) the shape's contours from the path,
// each curve as two cubic controls and its end point. False, with the shape
// unchanged, for a path with no elements or only a move.
bool pathToShape(ku::Shape& shape, const QPainterPath& path, bool append);
