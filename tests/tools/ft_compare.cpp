// kestrel-dev ft-compare: renders the same characters from two fonts with
// FreeType and names the glyphs whose ink differs, so that a conversion is
// checked by what a reader sees and not only by the tables it wrote.
#include "ft_compare.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BBOX_H
#include FT_OUTLINE_H

#include "ftlibrary.h"

namespace {

class Face {
public:
  Face(FT_Library library, const char* path) { error_ = FT_New_Face(library, path, 0, &face_); }
  ~Face() {
    if (!error_) FT_Done_Face(face_);
  }
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;
  FT_Error error() const { return error_; }
  FT_Face get() const { return face_; }

private:
  FT_Face face_ = nullptr;
  FT_Error error_ = 0;
};

// One rendered glyph: coverage bytes placed by FreeType's bitmap origin.
struct Ink {
  int left = 0, top = 0, width = 0, rows = 0;  // row 0 lies at y = -top, y down
  std::vector<uint8_t> pixels;
  bool loaded = false;
  long total() const {
    long sum = 0;
    for (uint8_t v : pixels) sum += v;
    return sum;
  }
  int at(int x, int y) const {  // x right, y down, in the common frame
    const int col = x - left, row = y + top;
    if (col < 0 || row < 0 || col >= width || row >= rows) return 0;
    return pixels[std::size_t(row) * std::size_t(width) + std::size_t(col)];
  }
};

Ink render(FT_Face face, FT_UInt glyph) {
  Ink ink;
  // Unhinted and without stored bitmaps: the outline as designed.
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_RENDER)) return ink;
  const FT_GlyphSlot slot = face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_BITMAP || slot->bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) return ink;
  ink.loaded = true;
  ink.left = slot->bitmap_left;
  ink.top = slot->bitmap_top;
  ink.width = int(slot->bitmap.width);
  ink.rows = int(slot->bitmap.rows);
  ink.pixels.resize(std::size_t(ink.width) * std::size_t(ink.rows));
  for (int row = 0; row < ink.rows; ++row) {
    const unsigned char* line = slot->bitmap.buffer + std::ptrdiff_t(row) * slot->bitmap.pitch;
    std::copy(line, line + ink.width, ink.pixels.begin() + std::ptrdiff_t(row) * ink.width);
  }
  return ink;
}

// The exact box of the outline in units of the size the face is set to
// (see boxSize); false for a glyph without inked contours.
bool unitBox(FT_Face face, FT_UInt glyph, double box[4]) {
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP)) return false;
  if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return false;
  // Contours of one or two points draw nothing (anchors kept in the
  // outline); writers may drop them.
  const FT_Outline& all = face->glyph->outline;
  std::vector<FT_Vector> points;
  std::vector<char> tags;
  std::vector<short> ends;
  for (int c = 0, first = 0; c < all.n_contours; first = all.contours[c] + 1, ++c) {
    const int last = all.contours[c];
    if (last - first < 2) continue;
    points.insert(points.end(), all.points + first, all.points + last + 1);
    tags.insert(tags.end(), all.tags + first, all.tags + last + 1);
    ends.push_back(short(points.size() - 1));
  }
  if (points.empty()) return false;
  FT_Outline inked{};
  inked.n_points = short(points.size());
  inked.points = points.data();
  inked.tags = tags.data();
  inked.n_contours = short(ends.size());
  inked.contours = ends.data();
  FT_BBox b;
  if (FT_Outline_Get_BBox(&inked, &b)) return false;
  box[0] = b.xMin / 64.0, box[1] = b.yMin / 64.0, box[2] = b.xMax / 64.0, box[3] = b.yMax / 64.0;
  return true;
}

// Scales a face so that one unit of an em of `em` units is one pixel, in
// 26.6 coordinates: boxes keep a 64th of a unit (unscaled outlines give
// curve extremes to the nearest unit only).
bool boxSize(FT_Face face, double em) { return FT_Set_Char_Size(face, 0, FT_F26Dot6(em * 64), 72, 72) == 0; }

long difference(const Ink& a, const Ink& b, int tolerance) {
  const int x0 = std::min(a.left, b.left), x1 = std::max(a.left + a.width, b.left + b.width);
  const int y0 = std::min(-a.top, -b.top), y1 = std::max(-a.top + a.rows, -b.top + b.rows);
  long sum = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const int d = std::abs(a.at(x, y) - b.at(x, y));
      if (d > tolerance) sum += d;
    }
  return sum;
}

int ftCompareUsage() {
  std::cerr << "usage: kestrel-dev ft-compare [--ppem N] [--limit PERCENT] [--tolerance LEVEL] [--box-limit UNITS]\n"
               "                              [--chars HEX,...] [--skip HEX,...] [--skip-unmapped] [--attach METRICS]\n"
               "                              SOURCE OUTPUT\n"
               "  renders every character of SOURCE's Unicode map from both fonts with FreeType\n"
               "  (unhinted, default 64 ppem) and names each glyph whose rendering differs by\n"
               "  more than PERCENT (default 1) of the source's ink, counting only pixels whose\n"
               "  coverage differs by more than LEVEL of 255 (default 64: a curve refitted\n"
               "  within a unit shades edge pixels, a lost or moved contour does not), or whose\n"
               "  unscaled outline box moved by more than UNITS (default 1) source units;\n"
               "  --chars limits the check to those code points, --skip leaves those out,\n"
               "  --skip-unmapped leaves out characters OUTPUT does not map; --attach gives\n"
               "  OUTPUT a metrics file (.afm beside a .pfb)\n";
  return 2;
}

std::string hex(unsigned long code) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04lX", code);
  return text;
}

}  // namespace

int runFtCompare(int argc, char** argv) {
  FT_UInt ppem = 64;
  double limit = 1.0;
  double boxLimit = 1.0;
  int tolerance = 64;
  const char* attach = nullptr;
  std::set<unsigned long> only, skipped;
  bool skipUnmapped = false;
  std::vector<const char*> paths;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--ppem") == 0 && i + 1 < argc) {
      ppem = FT_UInt(std::strtoul(argv[++i], nullptr, 10));
    } else if (std::strcmp(argv[i], "--limit") == 0 && i + 1 < argc) {
      limit = std::strtod(argv[++i], nullptr);
    } else if (std::strcmp(argv[i], "--box-limit") == 0 && i + 1 < argc) {
      boxLimit = std::strtod(argv[++i], nullptr);
    } else if (std::strcmp(argv[i], "--tolerance") == 0 && i + 1 < argc) {
      tolerance = int(std::strtol(argv[++i], nullptr, 10));
    } else if (std::strcmp(argv[i], "--attach") == 0 && i + 1 < argc) {
      attach = argv[++i];
    } else if ((std::strcmp(argv[i], "--chars") == 0 || std::strcmp(argv[i], "--skip") == 0) && i + 1 < argc) {
      std::set<unsigned long>& into = argv[i][2] == 'c' ? only : skipped;
      std::stringstream list(argv[++i]);
      std::string item;
      while (std::getline(list, item, ','))
        if (!item.empty()) into.insert(std::strtoul(item.c_str(), nullptr, 16));
    } else if (std::strcmp(argv[i], "--skip-unmapped") == 0) {
      skipUnmapped = true;
    } else if (argv[i][0] == '-') {
      return ftCompareUsage();
    } else {
      paths.push_back(argv[i]);
    }
  }
  if (paths.size() != 2 || ppem == 0) return ftCompareUsage();

  Library library;
  if (library.error()) {
    std::cout << "FreeType does not start\n";
    return 1;
  }
  Face source(library.get(), paths[0]), output(library.get(), paths[1]);
  for (const auto* face : {&source, &output})
    if (face->error()) {
      std::cout << "FreeType cannot open " << (face == &source ? paths[0] : paths[1]) << '\n';
      return 1;
    }
  if (attach && FT_Attach_File(output.get(), attach)) {
    std::cout << "FreeType cannot attach " << attach << '\n';
    return 1;
  }
  for (FT_Face face : {source.get(), output.get()}) {
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE)) {
      std::cout << "a font has no Unicode map\n";
      return 1;
    }
    if (FT_Set_Pixel_Sizes(face, 0, ppem)) {
      std::cout << "cannot set " << ppem << " ppem\n";
      return 1;
    }
  }

  std::vector<std::pair<unsigned long, FT_UInt>> chars;
  FT_UInt glyph = 0;
  for (FT_ULong code = FT_Get_First_Char(source.get(), &glyph); glyph != 0;
       code = FT_Get_Next_Char(source.get(), code, &glyph))
    if ((only.empty() || only.count(code)) && !skipped.count(code)) chars.emplace_back(code, glyph);

  // Boxes first, at one pixel per source unit; then the renderings.
  const double em = source.get()->units_per_EM;
  struct Boxes {
    bool both = false;
    double source[4], output[4];
  };
  std::vector<Boxes> boxes(chars.size());
  if (!boxSize(source.get(), em) || !boxSize(output.get(), em)) {
    std::cout << "cannot scale the fonts to their units\n";
    return 1;
  }
  for (std::size_t k = 0; k < chars.size(); ++k) {
    const FT_UInt outputGlyph = FT_Get_Char_Index(output.get(), chars[k].first);
    boxes[k].both = outputGlyph && unitBox(source.get(), chars[k].second, boxes[k].source) &&
                    unitBox(output.get(), outputGlyph, boxes[k].output);
  }
  for (FT_Face face : {source.get(), output.get()})
    if (FT_Set_Pixel_Sizes(face, 0, ppem)) {
      std::cout << "cannot set " << ppem << " ppem\n";
      return 1;
    }

  int compared = 0, differing = 0;
  for (std::size_t k = 0; k < chars.size(); ++k) {
    const auto& [code, sourceGlyph] = chars[k];
    const Ink before = render(source.get(), sourceGlyph);
    if (!before.loaded) continue;
    const FT_UInt outputGlyph = FT_Get_Char_Index(output.get(), code);
    if (!outputGlyph && skipUnmapped) continue;
    ++compared;
    const Ink after = outputGlyph ? render(output.get(), outputGlyph) : Ink();
    const long ink = before.total();
    const long diff = difference(before, after, tolerance);
    // A glyph without ink must stay without ink.
    const double percent = ink > 0 ? 100.0 * double(diff) / double(ink) : (diff > 0 ? 100.0 : 0.0);
    // Where the ink lies, in the source's units: a shift of a unit or two
    // hides below a rendering's pixels.
    const double* sourceBox = boxes[k].source;
    const double* outputBox = boxes[k].output;
    double moved = 0;
    if (boxes[k].both)
      for (int side = 0; side < 4; ++side) moved = std::max(moved, std::abs(sourceBox[side] - outputBox[side]));
    if (!outputGlyph || !after.loaded || percent > limit || moved > boxLimit) {
      ++differing;
      std::cout << hex(code) << " glyph " << sourceGlyph << " -> " << outputGlyph << ": ";
      if (!outputGlyph)
        std::cout << "not mapped\n";
      else if (!after.loaded)
        std::cout << "does not render\n";
      else if (percent > limit) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", percent);
        std::cout << text << " % of the ink differs\n";
      } else {
        char text[32];
        char boxes[160];
        std::snprintf(boxes, sizeof boxes, " (%.0f %.0f %.0f %.0f against %.0f %.0f %.0f %.0f)", sourceBox[0],
                      sourceBox[1], sourceBox[2], sourceBox[3], outputBox[0], outputBox[1], outputBox[2], outputBox[3]);
        std::snprintf(text, sizeof text, "%.1f", moved);
        std::cout << "its outline box moved by " << text << " units" << boxes << "\n";
      }
    }
  }
  std::cout << "compared " << compared << " characters at " << ppem << " ppem, " << differing << " differ\n";
  return differing ? 1 : 0;
}
