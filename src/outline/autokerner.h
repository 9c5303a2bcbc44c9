#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "model/features.h"
#include "outline/orrzones.h"
#include "outline/rasterprofile.h"

namespace ku {
class Font;
class Glyph;
class Style;
struct Package;
}  // namespace ku

struct FT_LibraryRec_;

namespace outline {

// Estimates kerning, in font units, for pairs of glyphs of one font from
// their outlines alone. Two estimators look at the space between the left
// glyph's right side and the right glyph's left side: one on bitmaps
// rendered at 100 pixels per em, one on horizontal bands of the outline.
// Both weigh the gap against reference spaces measured on the font's "u",
// "n" and "H", chosen by the case classes of the two glyphs.
//
// Each object has its own scan converter (nothing is shared between
// objects, so separate objects may work on separate threads) and caches
// its references for the font it measured them on.
class AutoKerner {
public:
  struct Options {
    bool allowPositive = false;
    // Results smaller than this fraction of the units per em become 0.
    double minimum = 0.01;
  };

  // What one glyph looks like to both estimators.
  struct GlyphProfile {
    bool rasterEmpty = true;
    ku::BBox box;
    double advancePixels = 0;
    // Rows from the bottom, the left values capped for use on the right of
    // a pair and the right values for use on the left.
    std::vector<StatBitmapString> rows;
    std::unique_ptr<OrrZonesMaker> zones;
  };

  AutoKerner();
  ~AutoKerner();
  AutoKerner(const AutoKerner&) = delete;
  AutoKerner& operator=(const AutoKerner&) = delete;

  // Reads "KPX left right" entries (other tokens are passed over, so AFM
  // text reads too); returns the number of pairs.
  static unsigned readKernPairList(std::istream& in, std::list<ku::Pair>& pairs);

  // 0 when a glyph or the package is missing.
  double kernByRaster(const ku::Glyph* left, const ku::Glyph* right, const ku::Package& package,
                      const Options& options);
  double kernByZones(const ku::Glyph* left, const ku::Glyph* right, const ku::Package& package,
                     const Options& options);

  // Measures the references of the package's font; returns the combined one.
  double referenceSpaces(const ku::Package& package, double& upperUpper, double& lowerLower, double& upperLower,
                         double& lowerUpper);
  double pairReference(const ku::Glyph* left, const ku::Glyph* right) const;

  // A code point, or -1.
  static std::int32_t glyphCode(const ku::Glyph* glyph);
  static bool isUppercase(const ku::Glyph* glyph);
  static bool isLowercase(const ku::Glyph* glyph);
  static bool isSmallCapName(const ku::Glyph* glyph);

  // Renders the glyph at `ppem` pixels per em into `bitmap` (row 0 lowest)
  // and gives its pixel box. `slot` picks one of the object's scan
  // converters (see prepareSlots).
  void renderGlyph(const ku::Glyph* glyph, const ku::Package& package, double ppem, RasterBitmap& bitmap,
                   ku::BBox& box, unsigned slot = 0);
  // Both profiles of a glyph (null or empty: empty profiles).
  GlyphProfile profile(const ku::Glyph* glyph, const ku::Package& package, unsigned slot = 0);
  // The estimates from profiles made by `profile`, for the package whose
  // references are measured (ensureReferences).
  double rasterEstimate(const GlyphProfile& left, const GlyphProfile& right, double reference, double unitsPerEm,
                        const Options& options) const;
  double zoneEstimate(const GlyphProfile& left, const GlyphProfile& right, double reference, double unitsPerEm,
                      const Options& options) const;
  // Measures the references unless they are those of this package's font.
  void ensureReferences(const ku::Package& package);
  // Scan converters for `count` threads.
  void prepareSlots(unsigned count);

  static constexpr double kPixelsPerEm = 100;

  // Measured values, font units (0 until measured).
  double averageWidth = 0;
  double reference = 0;
  double referenceUU = 0;
  double referenceLL = 0;
  double referenceUL = 0;
  double referenceLU = 0;

private:
  // The font, style and package the references belong to.
  const ku::Font* measuredFont_ = nullptr;
  const ku::Style* measuredStyle_ = nullptr;
  std::uint32_t measuredId_ = 0;
  double measuredUnitsPerEm_ = 0;
  std::vector<FT_LibraryRec_*> libraries_;
};

// The units per em of the package's style; 0 (with a log line) when it is
// not a positive finite number.
double kerningUnitsPerEm(const ku::Package& package);

// One listed pair as autoKernFont computed it.
struct AutoKernPair {
  std::string left;
  std::string right;
  double value = 0;  // stored (0: dropped)
  double raster = 0;
  double zones = 0;
  double reference = 0;
};

// Kerns the listed pairs of the package's font: 0.4 x raster + 0.6 x zones,
// rounded half away from zero, zeros dropped; the results become the
// font's kerning pairs and its kern feature is rebuilt from them (the old
// one and a raw GPOS copy are dropped). Profiles are made once per glyph,
// on the worker pool. Returns every listed pair with its parts.
//
// `progress` (stage 0, percent of the work; true stops) is called between
// chunks of profiles and of pairs, on the calling thread. A stop leaves the
// font as it was and returns nothing.
using AutoKernProgress = std::function<bool(int stage, int percent)>;
std::vector<AutoKernPair> autoKernFont(ku::Package& package, const std::list<ku::Pair>& pairs,
                                       const AutoKerner::Options& options = {},
                                       const AutoKernProgress& progress = {});

}  // namespace outline
