/*
 * Computes kerning for glyph pairs from two separate measurements, one on pixel rows and one on
 * zones, and blends them. autoKernFont looks up each distinct glyph once, measures the font's
 * reference spaces, builds a profile per glyph on worker threads, then runs both estimates for
 * each pair against the reference chosen by letter case. Two orders matter: prepareSlots must have
 * made a FreeType library for each worker slot before profiles are built in parallel, and
 * ensureReferences must have run before pairReference is asked. At the end the font's pairs and
 * its kern feature are replaced.
 */
#include "outline/autokerner.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "layout/fontfeatures.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/layer.h"
#include "model/limits.h"
#include "model/nametable.h"
#include "model/numbers.h"
#include "model/package.h"
#include "model/programlog.h"
#include "model/shape.h"
#include "model/style.h"
#include "model/workers.h"
#include "otcore/tag.h"
#include "outline/glyphshapes.h"

namespace outline {

namespace {

// FreeType outlines count their points in 16 bits.
constexpr std::size_t kMaxPointsPerPass = 32000;
// Start value of the minimum search in rasterEstimate; finding it unchanged afterwards means that
// the two glyphs share no pixel row.
constexpr double kNoGap = 65535;

// Parallel arrays, one flag word per point, the points in 1/64 pixel. Flag bit 0x10 marks the
// first point of a contour and bit 0x01 an on-curve point; renderGlyph splits its passes by the
// former.
struct Collected {
  std::vector<ku::Point> points;
  std::vector<std::uint16_t> flags;
};

bool asciiLower(char c) { return c >= 'a' && c <= 'z'; }
bool asciiUpper(char c) { return c >= 'A' && c <= 'Z'; }

// Decides in three steps: any code of the glyph with the wanted case is enough, then the code from
// glyphCode, and only when that is unknown the first letter of the name. A glyph with a valid
// first code therefore never falls through to its name, even if the name starts with a capital.
bool caseTest(const ku::Glyph* glyph, bool upper) {
  if (!glyph) return false;
  auto test = [upper](std::int32_t code) {
    return code >= 0 && (upper ? u_isupper(static_cast<UChar32>(code)) : u_islower(static_cast<UChar32>(code)));
  };
  for (std::uint32_t u : glyph->unicodes)
    if (u != 0xFFFFFFFFu && test(static_cast<std::int32_t>(u))) return true;
  const std::int32_t code = AutoKerner::glyphCode(glyph);
  if (code != -1 && code != 0xFFFF) return test(code);
  const std::string base = glyph->name.substr(0, glyph->name.find_first_of("_."));
  // What follows "afii" in such names is a number, so the leading "a" says nothing about case.
  if (base.size() > 4 && base.compare(0, 4, "afii") == 0) return false;
  // ASCII letters only: names may be UTF-8, which the C library's
  // classification does not take.
  return !base.empty() && (upper ? asciiUpper(base[0]) : asciiLower(base[0]));
}

enum class PairClass { Upper, Lower, None };

// Small caps recognised by name share the lowercase references, but only once the uppercase test
// has failed.
PairClass classOf(const ku::Glyph* glyph) {
  if (AutoKerner::isUppercase(glyph)) return PairClass::Upper;
  if (AutoKerner::isLowercase(glyph) || AutoKerner::isSmallCapName(glyph)) return PairClass::Lower;
  return PairClass::None;
}

// The minimum is a fraction of the em: with 0.01 and 1000 units per em, a kern of 9 becomes 0 and
// one of -12 stays.
double finalValue(double v, double unitsPerEm, const AutoKerner::Options& options) {
  return std::fabs(v) < options.minimum * unitsPerEm ? 0.0 : v;
}

}  // namespace

// Zero means that no kerning can be computed; the callers test for it and stop before they divide
// by the em.
double kerningUnitsPerEm(const ku::Package& package) {
  const double upm = package.style ? package.style->metrics.unitsPerEm : 0;
  if (upm > 0 && std::isfinite(upm)) return upm;
  logLine("Auto kerning: the font's units per em is not a positive number; no kerning is computed");
  return 0;
}

AutoKerner::AutoKerner() { prepareSlots(1); }

AutoKerner::~AutoKerner() {
  for (FT_LibraryRec_* library : libraries_)
    if (library) FT_Done_FreeType(library);
}

// Only grows. A library that fails to start keeps its place as a null entry, so slot numbers still
// match, and renderGlyph then leaves the bitmap empty for that slot. Call it before threads start:
// push_back may move the array they read.
void AutoKerner::prepareSlots(unsigned count) {
  while (libraries_.size() < count) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) library = nullptr;
    libraries_.push_back(library);
  }
}

// Works by tokens, not lines. From "KPX A V -70" it takes the pair A, V with value 0, and the old
// number is passed over as a token that is not KPX. A pair cut off by the end of the input is
// dropped.
unsigned AutoKerner::readKernPairList(std::istream& in, std::list<ku::Pair>& pairs) {
  pairs.clear();
  std::string token;
  while (in >> token) {
    if (token != "KPX") continue;
    std::string left, right;
    if (!(in >> left) || !(in >> right)) break;
    pairs.push_back(ku::Pair{left, right, 0});
  }
  return static_cast<unsigned>(pairs.size());
}

std::int32_t AutoKerner::glyphCode(const ku::Glyph* glyph) {
  if (!glyph) return -1;
  if (!glyph->unicodes.empty()) return static_cast<std::int32_t>(glyph->unicodes.front());
  const std::string& name = glyph->name;
  if (name.empty()) return -1;
  const ku::Nametable& table = ku::Nametable::global();
  std::int32_t code = table.getUnicode(name);
  auto unknown = [&] { return code == -1 || code == 0xFFFF; };
  // The cuts are tried in this order, each on the full name, until a code is found: "a_b.alt" is
  // looked up whole, then as "a_b", then as "a". A cut at position 0 is skipped, so ".notdef" is
  // never looked up as an empty name.
  for (const std::string& cut : {std::string("."), std::string("_"), std::string("small")}) {
    if (!unknown()) break;
    const std::size_t at = name.find(cut);
    if (at != std::string::npos && at > 0) code = table.getUnicode(name.substr(0, at));
  }
  return code;
}

bool AutoKerner::isUppercase(const ku::Glyph* glyph) { return caseTest(glyph, true); }

bool AutoKerner::isLowercase(const ku::Glyph* glyph) { return caseTest(glyph, false); }

// With a dot in the name only the part after the first dot counts, so "a.c2sc" matches while
// "scaron", which has no dot, does not match through its "sc".
bool AutoKerner::isSmallCapName(const ku::Glyph* glyph) {
  if (!glyph || glyph->name.empty()) return false;
  const std::string& name = glyph->name;
  const std::size_t dot = name.find('.');
  if (dot == std::string::npos) return name.find("small") != std::string::npos;
  const std::string suffix = name.substr(dot + 1);
  return suffix.find("small") != std::string::npos || suffix.find("smcp") != std::string::npos ||
         suffix.find("sc") != std::string::npos;
}

// Both outputs are reset first, so an early return leaves them empty. The box can be set while the
// bitmap stays empty, so callers have to test the bitmap and not the box. The rows handed back run
// from bottom to top.
void AutoKerner::renderGlyph(const ku::Glyph* glyph, const ku::Package& package, double ppem,
                             RasterBitmap& bitmap, ku::BBox& box, unsigned slot) {
  bitmap = RasterBitmap();
  box = ku::BBox();
  if (!glyph || !package.font || !package.style) return;
  const double upm = package.style->metrics.unitsPerEm;
  if (!(upm > 0) || !std::isfinite(upm)) return;
  const double s = ppem / upm;

  // The outline is collected in 1/64 pixel, the scan converter's unit, so
  // that curves are flattened at that resolution; the box is the outline's
  // own (curves, not their control points), in pixels.
  Collected collected;
  ku::Rect bounds;
  forEachBodyShape(glyph, *package.font, ku::Matrix::scaling(s, s), [&](const ku::Shape& shape, const ku::Matrix& m) {
    RasterRender render(collected.points, collected.flags, m.multiplied(ku::Matrix::scaling(64, 64)));
    for (const ku::Contour& contour : shape.contours) {
      // An open contour encloses no area to fill, so it adds neither ink nor size.
      if (contour.open) continue;
      contour.transfer(&render);
      bounds.unite(contour.boundingBox(true).transformed(m));
    }
  });
  if (collected.points.empty()) return;

  // A window around the glyph: a stray point far away would otherwise ask
  // for a bitmap of millions of pixels.
  const double advance = std::isfinite(glyph->advance.x) ? std::clamp(glyph->advance.x * s, -4 * ppem, 4 * ppem) : 0;
  // With 100 pixels per em and an advance of 60 pixels the window runs from -200 to 260 across and
  // from -200 to 300 upwards.
  const double wx0 = std::min(0.0, advance) - 2 * ppem, wx1 = std::max(0.0, advance) + 2 * ppem;
  const double wy0 = -2 * ppem, wy1 = 3 * ppem;
  bool clipped = !bounds.isValid() || !std::isfinite(bounds.x0) || !std::isfinite(bounds.y0) ||
                 !std::isfinite(bounds.x1) || !std::isfinite(bounds.y1) || bounds.x0 < wx0 || bounds.y0 < wy0 ||
                 bounds.x1 > wx1 || bounds.y1 > wy1;
  if (clipped) {
    // The box of what is rendered: the points as they are clamped below.
    bounds = ku::Rect();
    for (const ku::Point& p : collected.points)
      bounds.add(ku::Point(std::clamp(p.x / 64, wx0, wx1), std::clamp(p.y / 64, wy0, wy1)));
  }
  for (ku::Point& p : collected.points) {
    const ku::Point q(std::clamp(p.x, 64 * wx0, 64 * wx1), std::clamp(p.y, 64 * wy0, 64 * wy1));
    // A control point may lie outside the window although its curve, and so the measured box, lies
    // inside. The box then stays as it is and only the points are clamped.
    if (q != p) clipped = true;
    p = q;
  }
  if (clipped)
    logLine("Auto kerning: glyph " + glyph->name + " reaches far beyond its em; it is clipped for kerning");
  box = ku::BBox(bounds);
  const std::int32_t width = static_cast<std::int32_t>(std::ceil(bounds.x1 - bounds.x0));
  const std::int32_t height = static_cast<std::int32_t>(std::ceil(bounds.y1 - bounds.y0));
  if (width <= 0 || height <= 0) return;
  FT_Library library = slot < libraries_.size() ? libraries_[slot] : nullptr;
  if (!library) return;

  // Rows are padded to whole 16-bit units: a width of 16 takes 2 bytes, a width of 17 takes 4.
  const std::int32_t rowBytes = 2 * ((width + 15) / 16);
  std::vector<std::uint8_t> top(static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(height), 0);
  FT_Bitmap target{};
  target.rows = static_cast<unsigned>(height);
  target.width = static_cast<unsigned>(width);
  target.pitch = rowBytes;
  target.buffer = top.data();
  target.num_grays = 2;
  target.pixel_mode = FT_PIXEL_MODE_MONO;

  // Whole contours per pass, each pass adding its ink to the same bitmap.
  const std::size_t count = collected.points.size();
  std::size_t begin = 0;
  // Each pass takes as many whole contours as fit the point limit. Contours of 20000, 10000 and
  // 5000 points give one pass of 30000 and one of 5000. A contour is never split, since each piece
  // would be closed and filled on its own.
  while (begin < count) {
    std::size_t end = begin + 1;
    std::size_t passEnd = begin;
    while (end <= count) {
      // The test against count comes first because flags has no element at that index.
      if (end == count || (collected.flags[end] & 0x10)) {
        if (end - begin > kMaxPointsPerPass) break;
        passEnd = end;
        if (end == count) break;
      }
      ++end;
    }
    if (passEnd == begin) {
      // One contour alone is too long: it is left out.
      std::size_t skip = begin + 1;
      while (skip < count && !(collected.flags[skip] & 0x10)) ++skip;
      logLine("Auto kerning: glyph " + glyph->name + " has a contour too long to render; it is left out");
      begin = skip;
      continue;
    }
    std::vector<FT_Vector> points;
    std::vector<char> tags;
    std::vector<short> ends;
    points.reserve(passEnd - begin);
    for (std::size_t k = begin; k < passEnd; ++k) {
      // FreeType wants the index of each contour's last point, counted within this pass: contours
      // of 4 and 3 points give 3 and 6. The last contour has no successor to trigger this, so its
      // end is added after the loop.
      if (k > begin && (collected.flags[k] & 0x10)) ends.push_back(static_cast<short>(k - begin - 1));
      // Moves the lower left corner of the box to the origin, where the bitmap begins; without the
      // shift, ink left of or below the origin would be cut off.
      const ku::Point local(collected.points[k].x - 64 * bounds.x0, collected.points[k].y - 64 * bounds.y0);
      points.push_back({static_cast<FT_Pos>(local.roundX()), static_cast<FT_Pos>(local.roundY())});
      tags.push_back((collected.flags[k] & 0x01) ? FT_CURVE_TAG_ON : FT_CURVE_TAG_CONIC);
    }
    ends.push_back(static_cast<short>(passEnd - begin - 1));
    // The outline only borrows the three vectors' memory, so they must outlive the rendering call
    // and the outline must not be released through FreeType.
    FT_Outline outline{};
    outline.n_points = static_cast<short>(points.size());
    outline.n_contours = static_cast<short>(ends.size());
    outline.points = points.data();
    outline.tags = tags.data();
    outline.contours = ends.data();
    // Low precision, drop-out control mode 5 (smart drop-outs, no stubs).
    outline.flags = FT_OUTLINE_SMART_DROPOUTS;
    FT_Outline_Get_Bitmap(library, &outline, &target);
    begin = passEnd;
  }

  // FreeType writes the top row first; the profiles count rows from the bottom.
  bitmap.width = width;
  bitmap.height = height;
  bitmap.rowBytes = rowBytes;
  bitmap.bits.resize(top.size());
  for (std::int32_t r = 0; r < height; ++r)
    std::copy_n(top.begin() + static_cast<std::ptrdiff_t>(r) * rowBytes, rowBytes,
                bitmap.bits.begin() + static_cast<std::ptrdiff_t>(height - 1 - r) * rowBytes);
}

// Safe to build in parallel only with a different slot per thread, because a FreeType library must
// not be used by two threads at once. The row data is filled only when there is ink, while the
// zones are made even for a glyph that rendered nothing.
AutoKerner::GlyphProfile AutoKerner::profile(const ku::Glyph* glyph, const ku::Package& package, unsigned slot) {
  GlyphProfile result;
  if (!glyph || !package.style) return result;
  const double upm = package.style->metrics.unitsPerEm;
  if (!(upm > 0) || !std::isfinite(upm)) return result;
  RasterBitmap bitmap;
  renderGlyph(glyph, package, kPixelsPerEm, bitmap, result.box, slot);
  result.advancePixels = glyph->advance.x * kPixelsPerEm / upm;
  if (!bitmap.empty()) {
    RasterProfile raster(result.box, &bitmap);
    raster.build();
    raster.capLeft(0);
    raster.capRight(0);
    result.rows = std::move(raster.rows);
    result.rasterEmpty = false;
  }
  // The last argument grows with the em: 1000 units per em give 15.625.
  result.zones = std::make_unique<OrrZonesMaker>(glyph, package, glyph->advance.x, upm * 0.015625);
  result.zones->bridgeConcavities();
  return result;
}

void AutoKerner::ensureReferences(const ku::Package& package) {
  const double upm = package.style ? package.style->metrics.unitsPerEm : 0;
  // A reference of 0 counts as not measured, so a font that gave none is tried again at each call.
  if (reference != 0 && measuredFont_ == package.font.get() && measuredStyle_ == package.style.get() &&
      measuredId_ == package.id && measuredUnitsPerEm_ == upm)
    return;
  // referenceSpaces computes the average width only while it is 0, so the value of the previous
  // font has to be cleared here.
  averageWidth = 0;
  referenceSpaces(package, referenceUU, referenceLL, referenceUL, referenceLU);
}

// Measures "n" for lowercase and "H" for capitals at the middle row of their bitmaps. The mixed
// references add the right side of one to the left side of the other. When a glyph is missing,
// fractions of a typical width w stand in. The results are in font units.
double AutoKerner::referenceSpaces(const ku::Package& package, double& upperUpper, double& lowerLower,
                                   double& upperLower, double& lowerUpper) {
  measuredFont_ = package.font.get();
  measuredStyle_ = package.style.get();
  measuredId_ = package.id;
  measuredUnitsPerEm_ = package.style ? package.style->metrics.unitsPerEm : 0;
  upperUpper = lowerLower = upperLower = lowerUpper = reference = 0;
  if (!package.font || !package.style) return 0;
  const double upm = measuredUnitsPerEm_;
  if (!(upm > 0) || !std::isfinite(upm)) return 0;
  ku::Font& font = *package.font;
  const double s = kPixelsPerEm / upm;
  if (averageWidth == 0) averageWidth = font.averageWidth();

  const ku::Glyph* u = font.findGlyph("u");
  const ku::Glyph* n = font.findGlyph("n");
  const ku::Glyph* h = font.findGlyph("H");
  double w = averageWidth;
  // Averages whichever of the two exist: advances of 500 and 560 give 530, and "n" alone gives
  // 560. With neither, the font's average width stays.
  if (u || n) w = ((u ? u->advance.x : 0) + (n ? n->advance.x : 0)) / ((u ? 1 : 0) + (n ? 1 : 0));

  // The space left and right of the middle row, in pixels.
  struct Sides {
    bool rendered = false;
    double left = 0, right = 0;
    int midLeft = 0;
    std::vector<StatBitmapString> rows;
  };
  auto measure = [&](const ku::Glyph* g) {
    Sides sides;
    RasterBitmap bitmap;
    ku::BBox box;
    renderGlyph(g, package, kPixelsPerEm, bitmap, box, 0);
    if (bitmap.empty()) return sides;
    RasterProfile profile(box, &bitmap);
    profile.build();
    const StatBitmapString& mid = profile.rows[profile.rows.size() / 2];
    sides.rendered = true;
    // The box offset is the side bearing and mid.left the distance from the box to the ink in that
    // row; their sum is the white space from the glyph's origin.
    sides.left = box.x + mid.left;
    sides.right = mid.right + (g->advance.x * s - (box.x + box.width));
    sides.midLeft = mid.left;
    sides.rows = std::move(profile.rows);
    return sides;
  };

  double uc = 0.22 * w, lc = 0.22 * w;
  bool serif = false;
  double nLeft = 0.11 * w, nRight = 0.11 * w;
  if (n) {
    const Sides sides = measure(n);
    nLeft = nRight = 0;
    if (sides.rendered) {
      lc = (sides.left + sides.right) / s;
      nLeft = sides.left / s;
      nRight = sides.right / s;
      // Looks for feet at the bottom left of "n". With 50 rows g is 5, and the left gaps of rows 1
      // to 4 are summed and divided by 5. If those gaps are 0 and the middle row starts at pixel
      // 6, the difference of 6 reaches the threshold of 4 and the font counts as serif. Below 20
      // rows avg stays 0.
      const int g = static_cast<int>(sides.rows.size()) / 10;
      const int hh = std::max(g, 1);
      int avg = 0;
      if (hh >= 2) {
        int sum = 0;
        for (int i = 1; i <= g - 1; ++i) sum += sides.rows[static_cast<std::size_t>(i)].left;
        avg = sum / hh;
      }
      serif = sides.midLeft > avg && sides.midLeft - avg >= 4;
    }
  }
  double ul = nLeft + 0.11 * w, lu = nRight + 0.11 * w;
  if (h) {
    const Sides sides = measure(h);
    ul = nLeft;
    lu = nRight;
    if (sides.rendered) {
      uc = (sides.left + sides.right) / s;
      ul = nLeft + sides.right / s;
      lu = nRight + sides.left / s;
    }
  }
  const double factor = serif ? 0.5 : 0.9;
  upperUpper = uc * factor;
  lowerLower = lc * factor;
  upperLower = ul * factor;
  lowerUpper = lu * factor;
  // Used for pairs in which a glyph has no case class. With lc 100, uc 140 and factor 0.9 it is
  // (30 + 98) * 0.9 = 115.2.
  reference = (0.3 * lc + 0.7 * uc) * factor;
  return reference;
}

// Changes nothing and measures nothing: the values are those of the last reference measurement, so
// they must belong to the same package as the glyphs.
double AutoKerner::pairReference(const ku::Glyph* left, const ku::Glyph* right) const {
  const PairClass a = classOf(left), b = classOf(right);
  if (a == PairClass::Upper && b == PairClass::Upper) return referenceUU;
  if (a == PairClass::Upper && b == PairClass::Lower) return referenceUL;
  if (a == PairClass::Lower && b == PairClass::Upper) return referenceLU;
  if (a == PairClass::Lower && b == PairClass::Lower) return referenceLL;
  return reference;
}

double AutoKerner::rasterEstimate(const GlyphProfile& left, const GlyphProfile& right, double ref,
                                  double unitsPerEm, const Options& options) const {
  if (left.rasterEmpty || right.rasterEmpty || unitsPerEm <= 0) return 0;
  const double s = kPixelsPerEm / unitsPerEm;
  // Both glyphs' side bearings count, as they do in the references.
  const double bearings = right.box.x + (left.advancePixels - (left.box.x + left.box.width));
  // Only rows that both boxes cover are compared; the boxes start at different heights, hence the
  // separate row index for each glyph.
  const std::int32_t from = std::max(left.box.y, right.box.y);
  const std::int32_t to = std::min(left.box.y + left.box.height, right.box.y + right.box.height);
  double gap = kNoGap;
  for (std::int32_t y = from; y < to; ++y) {
    const std::size_t li = static_cast<std::size_t>(y - left.box.y), ri = static_cast<std::size_t>(y - right.box.y);
    if (li >= left.rows.size() || ri >= right.rows.size()) continue;
    gap = std::min(gap, right.rows[ri].left + left.rows[li].right + bearings);
  }
  if (gap == kNoGap) return 0;
  // In pixels. With a reference of 100 units, 0.1 pixel per unit and a gap of 20, this is 12 - 19
  // = -7, which becomes -70 units below. The floor of -1.8 times the reference, here -180, keeps a
  // very wide gap from pulling the glyphs too far together.
  double v = 1.2 * ref * s - 0.95 * gap;
  if (v > 0 && !options.allowPositive) v = 0;
  const double kern = std::max(v / s, -1.8 * ref);
  return finalValue(kern, unitsPerEm, options);
}

double AutoKerner::zoneEstimate(const GlyphProfile& left, const GlyphProfile& right, double ref, double unitsPerEm,
                                const Options& options) const {
  if (!left.zones || !right.zones || unitsPerEm <= 0) return 0;
  const OrrZonesMaker::Distance d = OrrZonesMaker::distance(*left.zones, *right.zones);
  // In font units throughout. With a reference of 100 and an inked distance of 200 this gives -160
  // + 90 = -70. Without bothInked the reference is not added back, and -160 is then held at the
  // floor of -135.
  double v = -0.8 * d.value + (d.bothInked ? 0.9 * ref : 0.0);
  v = std::max(v, -1.35 * ref);
  if (v > 0 && !options.allowPositive) v = 0;
  return finalValue(v, unitsPerEm, options);
}

double AutoKerner::kernByRaster(const ku::Glyph* left, const ku::Glyph* right, const ku::Package& package,
                                const Options& options) {
  if (!left || !right || !package.font || !package.style) return 0;
  const double upm = kerningUnitsPerEm(package);
  if (upm == 0) return 0;
  const GlyphProfile l = profile(left, package), r = profile(right, package);
  if (l.rasterEmpty || r.rasterEmpty) return 0;
  // Has to come before pairReference, which is evaluated in the next statement from the members
  // filled here.
  ensureReferences(package);
  return rasterEstimate(l, r, pairReference(left, right), upm, options);
}

double AutoKerner::kernByZones(const ku::Glyph* left, const ku::Glyph* right, const ku::Package& package,
                               const Options& options) {
  if (!left || !right || !package.font || !package.style) return 0;
  const double upm = kerningUnitsPerEm(package);
  if (upm == 0) return 0;
  // Empty bitmaps are no reason to stop here, unlike in kernByRaster: the zones do not depend on
  // the rendering.
  const GlyphProfile l = profile(left, package), r = profile(right, package);
  ensureReferences(package);
  return zoneEstimate(l, r, pairReference(left, right), upm, options);
}

// The result holds one entry per requested pair, in the order given. A stop by the caller returns
// an empty list before the font's kerning is touched, since pairs and features are written only
// after the last check.
std::vector<AutoKernPair> autoKernFont(ku::Package& package, const std::list<ku::Pair>& pairs,
                                       const AutoKerner::Options& options, const AutoKernProgress& progress) {
  std::vector<AutoKernPair> result;
  if (!package.font || !package.style || pairs.empty()) return result;
  const double upm = kerningUnitsPerEm(package);
  if (upm == 0) return result;
  ku::Font& font = *package.font;

  // Every glyph once, whatever the number of pairs it takes part in.
  std::map<std::string, std::size_t> index;
  // May hold null for a name the font lacks; such a pair later keeps its default value instead of
  // being measured.
  std::vector<const ku::Glyph*> glyphs;
  for (const ku::Pair& pair : pairs)
    for (const std::string* name : {&pair.left, &pair.right})
      if (index.emplace(*name, glyphs.size()).second) glyphs.push_back(font.findGlyph(*name));
  // Every outline the profiles read is made now (native outlines wait to be
  // made from TrueType points, the name index is built by the first
  // lookup), before threads read them.
  for (const ku::Glyph* glyph : glyphs) forEachBodyShape(glyph, font, ku::Matrix(), [](const ku::Shape&, const ku::Matrix&) {});

  AutoKerner kerner;
  kerner.ensureReferences(package);
  constexpr std::size_t kProfileCost = 200;
  // Done on this thread, before the workers start, with the same cost figure that forEachItem gets
  // below.
  kerner.prepareSlots(ku::workersFor(glyphs.size(), kProfileCost));
  std::vector<AutoKerner::GlyphProfile> profiles(glyphs.size());
  // Profiles are most of the work (the first half of the percent), pairs the
  // rest; both in chunks between which the caller may stop the run.
  int shown = -1;
  // Calls back only when the percentage changes, and a true answer stops the run. After 40 of 200
  // glyphs it reports 10; at pair 100 of 400 it reports 50 + 12 = 62, the fraction being cut off.
  const auto stopAt = [&](std::size_t done, std::size_t total, int from, int span) {
    if (!progress) return false;
    const int percent = from + static_cast<int>(total ? done * span / total : span);
    if (percent == shown) return false;
    shown = percent;
    return progress(0, percent);
  };
  // Without a callback everything is one chunk. With one, 400 glyphs go in chunks of 20, and small
  // fonts in chunks of at least 8.
  const std::size_t chunk = progress ? std::max<std::size_t>(8, glyphs.size() / 20) : std::max<std::size_t>(1, glyphs.size());
  for (std::size_t begin = 0; begin < glyphs.size(); begin += chunk) {
    const std::size_t end = std::min(glyphs.size(), begin + chunk);
    ku::forEachItem(
        end - begin,
        [&](std::size_t item, unsigned slot) {
          // No lock is needed: the vector already has its full size and each item writes only its
          // own element.
          profiles[begin + item] = kerner.profile(glyphs[begin + item], package, slot);
        },
        kProfileCost);
    if (stopAt(end, glyphs.size(), 0, 50)) return {};
  }

  std::list<ku::Pair> kept;
  result.reserve(pairs.size());
  std::size_t pairIndex = 0;
  for (const ku::Pair& pair : pairs) {
    if (stopAt(pairIndex++, pairs.size(), 50, 50)) return {};
    const std::size_t l = index[pair.left], r = index[pair.right];
    AutoKernPair out{pair.left, pair.right};
    if (glyphs[l] && glyphs[r]) {
      out.reference = kerner.pairReference(glyphs[l], glyphs[r]);
      out.raster = kerner.rasterEstimate(profiles[l], profiles[r], out.reference, upm, options);
      out.zones = kerner.zoneEstimate(profiles[l], profiles[r], out.reference, upm, options);
      // Raster -70 and zones -60 give -28 - 36 = -64.
      out.value = ku::roundHalfAway(0.4 * out.raster + 0.6 * out.zones) + 0.0;  // never -0
    }
    // Zero pairs are reported in the result but not stored in the font.
    if (out.value != 0) kept.push_back(ku::Pair{pair.left, pair.right, out.value});
    result.push_back(std::move(out));
  }

  ku::setPairs(font.features, kept);
  // An existing kern feature is taken out first, so that the one added next is made anew from the
  // pairs just set.
  if (ku::hasFeature(font.features, ot::Tag("kern"))) ku::removeFeature(font.features, ot::Tag("kern"));
  ku::addKernFeature(font.features);
  // The kern feature lives in the layout now; a raw copy of the source's
  // GPOS would be written in its place, with the old kerning.
  font.rawTables.erase("GPOS");
  return result;
}

}  // namespace outline
