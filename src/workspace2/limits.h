#pragma once

#include "model/componentwalk.h"

// Bounds of the glyph drawing code.
namespace ku {

// KuServer::getPaths: the component tree of one drawn glyph. A glyph reached
// again on its own path (a cycle) is not entered, and a damaged font whose
// components fan out cannot make one glyph cost more than these visits.
inline constexpr ComponentWalkLimits kPathWalk{.visits = 64, .depth = 16};

// Images made from a glyph (cached images, rendered pictures) have at most
// this many pixels on either side. One damaged point far from the origin
// would otherwise ask for gigabytes; such a glyph gets no image and is
// drawn as vectors.
inline constexpr int kMaxGlyphImageSide = 4096;

}  // namespace ku
