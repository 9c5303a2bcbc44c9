#pragma once

// One side of a closed contour moved out by a fixed distance: the loop that
// grows an outline. Each piece of the contour becomes as few cubics as hold
// the tolerance (a line stays one line), corners on the outer side get a
// mitre and corners on the inner side a line across, so the loop is hardly larger
// than the contour it follows and costs an overlap removal little more than
// the contour itself.

#include "effectcore/smoothsegment.h"

namespace effects {

struct OffsetSettings {
  // Signed: positive to the left of the contour's direction, negative to
  // its right.
  double distance = 0;
  // Largest distance between a written cubic and the true offset, checked
  // at a quarter, half and three quarters of each cubic.
  double tolerance = 0.5;
  // A mitre's sides run on at most this many times twice the distance (a
  // stroke's width) past the pieces they extend; a longer mitre is cut
  // square across there. Where the pieces' ends point away from each
  // other the corner is bevelled.
  double miterLimit = 2.5;
};

// The closed loop at the settings' distance beside the closed contour
// `contour` (at least two pieces, as cleanSegments leaves them), in the
// contour's direction: lines and cubics, each starting where the one before
// ends and the last ending where the first starts. Where the contour turns
// more sharply than the distance allows the loop crosses itself; the
// non-zero rule counts those crossings as fill, as the area within the
// distance is. False, with `out` empty, on a non-finite result.
bool offsetLoop(const SegmentList& contour, const OffsetSettings& settings, SegmentList& out);

// The list run backwards: the pieces in reverse order, each reversed.
void reverseSegments(SegmentList& list);

}  // namespace effects
