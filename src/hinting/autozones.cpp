/*
 * Derives a font's alignment zones from the outlines of a few named glyphs. Flat letters set the
 * reference height of a zone and round ones its overshoot, both read from bounding boxes. The
 * candidates are gathered in the order baseline, x height, cap height, descender, and then
 * filtered into zones, so an earlier candidate wins over a later one lying too close.
 */
#include "hinting/autozones.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "model/font.h"
#include "model/glyph.h"
#include "model/programlog.h"

namespace {

struct Extent {
  bool found = false;
  double top = 0;
  double bottom = 0;
};

Extent measure(const ku::GlyphSet& set, const char* name) {
  Extent e;
  const ku::Glyph* glyph = set.findByName(name);
  if (!glyph || !glyph->hasBody(false))
    return e;
  // Set before the box is checked: a glyph whose box is invalid or not finite still counts as
  // found, with both edges 0.
  e.found = true;
  const ku::Rect box = glyph->boundingBox(set, ku::Matrix(), true);
  if (box.isValid() && std::isfinite(box.y0) && std::isfinite(box.y1)) {
    e.top = box.y1;
    e.bottom = box.y0;
  }
  return e;
}

// The overshoot of a list of glyphs beyond the reference r: the most extreme
// edge within 30 % of r, restarting from r at any glyph beyond that.
// Returns false when none of the glyphs exists.
bool overshoot(const ku::GlyphSet& set, std::initializer_list<const char*> names, double r, bool top, double& o) {
  bool any = false;
  o = r;
  for (const char* name : names) {
    const Extent e = measure(set, name);
    if (!e.found)
      continue;
    any = true;
    const double edge = top ? e.top : e.bottom;
    const bool beyond = top ? r <= edge : edge <= r;
    // For a descender both the difference and r are negative, so the ratio stays positive: r =
    // -200 and edge = -210 give 0.05. The order of names matters, since a reset drops what earlier
    // glyphs gave: with r = 500, tops of 510, 700 and 508 end at 508.
    if (beyond && (edge - r) / r <= 0.3)
      o = top ? std::max(o, edge) : std::min(o, edge);
    else
      o = r;
  }
  return any;
}

ku::Zone makeZone(double position, double width, bool top) {
  ku::Zone z;
  z.position = position;
  z.width = width;
  z.top = top;
  return z;
}

}  // namespace

void Autozones::findZones() {
  zones.clear();
  zones.reserve(20);
  if (!font)
    return;
  std::vector<ku::Glyph*> glyphs(font->glyphs.begin(), font->glyphs.end());
  const ku::GlyphSet set(&glyphs);

  std::vector<ku::Zone> found;
  // Baseline.
  double under = 0;
  for (const char* name : {"U", "V", "afii10032", "C", "G", "O", "Theta"}) {
    const Extent e = measure(set, name);
    // Bottoms deeper than 3 % of the em, such as -31 at 1000 units, are ignored rather than
    // clamped.
    if (e.found && e.bottom >= -30 * upm / 1000)
      under = std::min(under, e.bottom);
  }
  // Pushed even when no glyph was found (width 0), which the descender test's use of found.front()
  // relies on.
  found.push_back(makeZone(0, std::fabs(std::trunc(under)), false));
  // x height.
  double xh = 0;
  for (const char* name : {"afii10087", "y", "v", "w", "x"}) {
    const Extent e = measure(set, name);
    if (e.found)
      xh = std::max(xh, e.top);
  }
  double o = 0;
  if (xh > 0 && overshoot(set, {"rho", "afii10065", "afii10080", "a", "c", "e", "o"}, xh, true, o))
    found.push_back(makeZone(xh, o - xh, true));
  // Cap height.
  double ch = 0;
  for (const char* name : {"Epsilon", "E", "afii10031", "K", "L", "H", "I"}) {
    const Extent e = measure(set, name);
    if (e.found)
      ch = std::max(ch, e.top);
  }
  if (ch > 0 && overshoot(set, {"A", "Theta", "afii10032", "C", "G", "O"}, ch, true, o))
    found.push_back(makeZone(ch, o - ch, true));
  // Descender.
  double d = 0;
  for (const char* name : {"afii10082", "rho", "p", "q"}) {
    const Extent e = measure(set, name);
    if (e.found)
      d = std::min(d, e.bottom);
  }
  // The descender must reach below the baseline zone: with a baseline width of 14, a depth of -10
  // gives no zone.
  if (d < 0 && d < -found.front().width && overshoot(set, {"eta", "afii10085", "g"}, d, false, o))
    found.push_back(makeZone(d, d - o, false));

  // Zones must stay apart by more than twice the fuzz (x height reaching
  // into cap height in a small-cap or unicase font).
  const int gap = 2 * std::max(blueFuzz, 0) + 1;
  for (const ku::Zone& z : found) {
    int64_t lo = 0, hi = 0;
    z.roundedRange(lo, hi);
    bool clash = false;
    for (const ku::Zone& kept : zones) {
      int64_t klo = 0, khi = 0;
      kept.roundedRange(klo, khi);
      // With a fuzz of 1 the gap is 3, so ranges 2 units apart clash and ranges 3 apart are both
      // kept.
      if (lo < khi + gap && klo < hi + gap)
        clash = true;
    }
    if (clash) {
      logLine("PostScript hinting: the alignment zone " + std::to_string(lo) + " to " + std::to_string(hi) +
              " lies too close to another and is left out");
      continue;
    }
    zones.push_back(z);
  }
}
