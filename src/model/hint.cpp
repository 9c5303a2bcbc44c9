/*
 * Works out a stem hint's span from its signed width and carries hints through matrices and edge
 * reversal. Horizontal widths of -20 and -21 can be markers instead of distances, so edge lookup,
 * scaling and reversal branch on them before doing arithmetic.
 */
#include "model/hint.h"

#include "model/transfer.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace ku {

bool Hint::isGhost() const {
  if (isLinked()) return secondNode.empty();
  return horizontal && (width == kGhostTop || width == kGhostBottom);
}

bool Hint::edges(double& low, double& high) const {
  if (horizontal && width == kGhostTop) {
    low = position;
    return true;
  }
  if (horizontal && width == kGhostBottom) {
    low = position + kGhostBottom;
    return true;
  }
  if (width < 0) {
    low = position + width;
    high = position;
  } else {
    // `high` is written only for two-edged stems, so callers must test the result before reading
    // it.
    low = position;
    high = position + width;
  }
  return false;
}

bool Hint::overlaps(const Hint& o) const {
  const double lo1 = std::min(position, position + width), hi1 = std::max(position, position + width);
  const double lo2 = std::min(o.position, o.position + o.width), hi2 = std::max(o.position, o.position + o.width);
  return lo1 <= hi2 && lo2 <= hi1;
}

bool rangesOverlap(double a, double b, double c, double d) {
  // Truncation lets near misses meet: ranges ending at 10.2 and starting at 10.8 both give 10.
  const long long ia = static_cast<long long>(std::trunc(a)), ib = static_cast<long long>(std::trunc(b));
  const long long ic = static_cast<long long>(std::trunc(c)), id = static_cast<long long>(std::trunc(d));
  return std::min(ia, ib) <= std::max(ic, id) && std::min(ic, id) <= std::max(ia, ib);
}

void Hint::transform(const Matrix& m) {
  if (m.isIdentity()) return;
  if (horizontal) {
    const bool ghost = isGhost();
    position = position * m.d + m.f;
    // Scaling a ghost's -20 by 0.5 would leave -10, an ordinary stem.
    if (!ghost) width *= m.d;
  } else {
    position = position * m.a + m.e;
    width *= m.a;
  }
}

Hint Hint::transformed(const Matrix& m) const {
  Hint h(*this);
  h.transform(m);
  return h;
}

void Hint::reverse() {
  if (isLinked()) {
    // Swapping in an empty second name would unlink the hint.
    if (!secondNode.empty()) std::swap(firstNode, secondNode);
    return;
  }
  if (isGhost()) return;
  // Position 100, width 50 becomes 150, -50.
  position += width;
  width = -width;
}

void Hint::transfer(Transfer* t) const {
  if (t) t->hint(position, width, horizontal);
}

}  // namespace ku
