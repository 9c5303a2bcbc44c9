#pragma once

// Small helpers the panel files share.

#include <QFont>
#include <QRect>

#include <algorithm>

namespace panels {

// A rectangle from its inclusive top, left, bottom and right edges.
inline QRect edges(int t, int l, int b, int r) { return QRect(QPoint(l, t), QPoint(r, b)); }

// The font at a pixel size (at least one pixel).
inline QFont pixelFont(QFont f, int px) {
  f.setPixelSize(std::max(1, px));
  return f;
}

}  // namespace panels
