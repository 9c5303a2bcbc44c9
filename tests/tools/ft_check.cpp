// kestrel-dev ft-check: loads every glyph of a font with FreeType, the
// rasteriser most programs use, so that a font we write is known to open
// and hint there and not only in the sanitiser and fontTools.
#include "ft_check.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_FONT_FORMATS_H
#include FT_MODULE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include "ftlibrary.h"

namespace {

// FreeType's error texts; the library is often built without its own
// FT_Error_String table.
const char* errorText(FT_Error error) {
#undef FTERRORS_H_
#define FT_ERRORDEF(e, v, s) {e, s},
#define FT_ERROR_START_LIST {
#define FT_ERROR_END_LIST {0, nullptr}};
  static const struct {
    int code;
    const char* text;
  } kErrors[] =
#include FT_ERRORS_H
  for (const auto& e : kErrors)
    if (e.text && e.code == error) return e.text;
  return "unknown error";
}

std::string glyphLabel(FT_Face face, FT_UInt gid) {
  std::string label = "glyph " + std::to_string(gid);
  char name[128] = {};
  if (FT_HAS_GLYPH_NAMES(face) && FT_Get_Glyph_Name(face, gid, name, sizeof name) == 0 && name[0])
    label += std::string(" (") + name + ")";
  return label;
}

struct Pass {
  const char* what;
  FT_UInt ppem;  // 0: unscaled
  FT_Int32 flags;
  bool render;
};

int ftCheckUsage() {
  std::cerr << "usage: kestrel-dev ft-check [--pedantic] [--attach METRICS] [--color-char HEX] [--sizes A-B]\n"
               "                            [--points GLYPH|* PPEM|A-B] FONT\n"
               "  --sizes       load and render every glyph hinted at each size A to B (ppem)\n"
               "  --points      print the glyph's points hinted at that size by the TrueType\n"
               "                interpreter version 35, in 1/64 pixel (\"index x y\" per line);\n"
               "                GLYPH * is every glyph, PPEM A-B each size, each glyph and\n"
               "                size after a \"glyph NAME ppem N\" line\n"
               "  --attach      a metrics file to attach (.afm or .pfm beside a Type 1 font)\n"
               "  --color-char  only load the glyph of that code point (hexadecimal) as a colour\n"
               "                bitmap (CBDT or sbix) from the first strike and print its size\n";
  return 2;
}

// Loads the character's glyph from the first strike as FreeType's colour
// bitmap (BGRA pixels), as a colour-emoji renderer does.
int checkColorChar(FT_Face face, unsigned long code) {
  if (!FT_HAS_FIXED_SIZES(face) || face->num_fixed_sizes < 1) {
    std::cout << "no bitmap strikes\n";
    return 1;
  }
  if (FT_Error error = FT_Select_Size(face, 0)) {
    std::cout << "cannot select the strike: " << errorText(error) << '\n';
    return 1;
  }
  const FT_UInt glyph = FT_Get_Char_Index(face, code);
  if (glyph == 0) {
    std::cout << "U+" << std::hex << code << std::dec << " is not mapped\n";
    return 1;
  }
  if (FT_Error error = FT_Load_Glyph(face, glyph, FT_LOAD_COLOR)) {
    std::cout << "glyph " << glyph << " does not load: " << errorText(error) << '\n';
    return 1;
  }
  const FT_Bitmap& bitmap = face->glyph->bitmap;
  if (face->glyph->format != FT_GLYPH_FORMAT_BITMAP || bitmap.pixel_mode != FT_PIXEL_MODE_BGRA) {
    std::cout << "glyph " << glyph << " is no colour bitmap\n";
    return 1;
  }
  std::cout << "colour bitmap " << bitmap.width << "x" << bitmap.rows << " at " << face->available_sizes[0].y_ppem / 64
            << " ppem\n";
  return 0;
}

// The outline points of one glyph hinted at a size by the version 35
// interpreter (the classic one, which moves points on both axes).
int printGlyphPoints(FT_Face face, FT_UInt glyph) {
  if (FT_Error error = FT_Load_Glyph(face, glyph, FT_LOAD_NO_AUTOHINT | FT_LOAD_PEDANTIC)) {
    std::cout << glyphLabel(face, glyph) << " does not load: " << errorText(error) << '\n';
    return 1;
  }
  const FT_Outline& outline = face->glyph->outline;
  for (int i = 0; i < outline.n_points; ++i)
    std::cout << i << ' ' << outline.points[i].x << ' ' << outline.points[i].y << '\n';
  std::cout << "advance " << face->glyph->advance.x << '\n';
  return 0;
}

// One glyph by name, or with the name "*" every glyph that has a name, each
// after a "glyph NAME ppem N" line, at each size from `from` to `to`.
int printHintedPoints(FT_Library library, FT_Face face, const char* glyphName, int from, int to) {
  FT_UInt version = TT_INTERPRETER_VERSION_35;
  FT_Property_Set(library, "truetype", "interpreter-version", &version);
  const bool all = std::strcmp(glyphName, "*") == 0;
  const bool labelled = all || to > from;
  FT_UInt glyph = all ? 0 : FT_Get_Name_Index(face, glyphName);
  if (!all && glyph == 0 && std::strcmp(glyphName, ".notdef") != 0) {
    std::cout << "no glyph named " << glyphName << '\n';
    return 1;
  }
  int failures = 0;
  for (int ppem = from; ppem <= to; ++ppem) {
    if (FT_Error error = FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(ppem))) {
      std::cout << "cannot set " << ppem << " ppem: " << errorText(error) << '\n';
      return 1;
    }
    const FT_Long first = all ? 0 : glyph;
    const FT_Long last = all ? face->num_glyphs - 1 : glyph;
    for (FT_Long gid = first; gid <= last; ++gid) {
      const FT_UInt g = static_cast<FT_UInt>(gid);
      if (labelled) {
        char name[128] = {};
        if (!FT_HAS_GLYPH_NAMES(face) || FT_Get_Glyph_Name(face, g, name, sizeof name) != 0 || !name[0])
          std::snprintf(name, sizeof name, "gid%u", g);
        std::cout << "glyph " << name << " ppem " << ppem << '\n';
      }
      failures += printGlyphPoints(face, g);
    }
  }
  return failures ? 1 : 0;
}

}  // namespace

int runFtCheck(int argc, char** argv) {
  bool pedantic = false;
  const char* path = nullptr;
  const char* attach = nullptr;
  unsigned long colorChar = 0;
  int sizeFrom = 0, sizeTo = 0;
  const char* pointsGlyph = nullptr;
  int pointsFrom = 0, pointsTo = 0;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--pedantic") == 0)
      pedantic = true;
    else if (std::strcmp(argv[i], "--attach") == 0 && i + 1 < argc)
      attach = argv[++i];
    else if (std::strcmp(argv[i], "--color-char") == 0 && i + 1 < argc)
      colorChar = std::strtoul(argv[++i], nullptr, 16);
    else if (std::strcmp(argv[i], "--sizes") == 0 && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%d-%d", &sizeFrom, &sizeTo) != 2 || sizeFrom < 1 || sizeTo < sizeFrom ||
          sizeTo > 1000)
        return ftCheckUsage();
    } else if (std::strcmp(argv[i], "--points") == 0 && i + 2 < argc) {
      pointsGlyph = argv[++i];
      const int read = std::sscanf(argv[++i], "%d-%d", &pointsFrom, &pointsTo);
      if (read == 1) pointsTo = pointsFrom;
      if (read < 1 || pointsFrom < 1 || pointsTo < pointsFrom || pointsTo > 1000) return ftCheckUsage();
    }
    else if (argv[i][0] == '-' || path)
      return ftCheckUsage();
    else
      path = argv[i];
  }
  if (!path) return ftCheckUsage();

  Library library;
  if (library.error()) {
    std::cout << "FreeType does not start: " << errorText(library.error()) << '\n';
    return 1;
  }
  // Pin the hinters the check means, whatever this FreeType's defaults are.
  FT_UInt interpreter = TT_INTERPRETER_VERSION_40;
  FT_Property_Set(library.get(), "truetype", "interpreter-version", &interpreter);
  FT_UInt engine = FT_HINTING_ADOBE;
  FT_Property_Set(library.get(), "cff", "hinting-engine", &engine);

  FT_Face face = nullptr;
  if (FT_Error error = FT_New_Face(library.get(), path, 0, &face)) {
    std::cout << "FreeType cannot open " << path << ": " << errorText(error) << '\n';
    return 1;
  }
  if (colorChar) {
    int result = checkColorChar(face, colorChar);
    FT_Done_Face(face);
    return result;
  }
  if (pointsGlyph) {
    int result = printHintedPoints(library.get(), face, pointsGlyph, pointsFrom, pointsTo);
    FT_Done_Face(face);
    return result;
  }
  int failures = 0;
  if (attach) {
    if (FT_Error error = FT_Attach_File(face, attach)) {
      std::cout << "FreeType cannot attach " << attach << ": " << errorText(error) << '\n';
      ++failures;
    } else {
      std::cout << "attached " << attach << "\nkerning " << (FT_HAS_KERNING(face) ? "yes" : "no") << '\n';
    }
  }
  const std::string format = FT_Get_Font_Format(face) ? FT_Get_Font_Format(face) : "";
  std::cout << "format " << format << "\nglyphs " << face->num_glyphs << '\n';
  if (face->num_glyphs <= 0) {
    std::cout << "no glyphs\n";
    ++failures;
  }
  if (const auto* maxp = static_cast<const TT_MaxProfile*>(FT_Get_Sfnt_Table(face, FT_SFNT_MAXP))) {
    if (maxp->numGlyphs != face->num_glyphs) {
      std::cout << "maxp numGlyphs " << maxp->numGlyphs << " but FreeType finds " << face->num_glyphs << '\n';
      ++failures;
    }
  } else if (FT_IS_SFNT(face)) {
    std::cout << "no maxp table\n";
    ++failures;
  }

  // The native hinter only: the auto-hinter would hide a font whose own
  // hints cannot run.
  const FT_Int32 strict = pedantic ? FT_Int32(FT_LOAD_PEDANTIC) : 0;
  const FT_Int32 hinted = FT_LOAD_DEFAULT | FT_LOAD_NO_AUTOHINT | strict;
  std::vector<Pass> passes = {
      {"unscaled", 0, FT_Int32(FT_LOAD_NO_SCALE) | strict, false},
      {"12 ppem", 12, hinted, true},
      {"40 ppem", 40, hinted, false},
  };
  std::vector<std::string> sizeNames;
  if (sizeFrom > 0) {
    passes.resize(1);
    sizeNames.reserve(sizeTo - sizeFrom + 1);
    for (int size = sizeFrom; size <= sizeTo; ++size) {
      sizeNames.push_back(std::to_string(size) + " ppem");
      passes.push_back({sizeNames.back().c_str(), static_cast<FT_UInt>(size), hinted, true});
    }
  }
  for (const Pass& pass : passes) {
    if (pass.ppem) {
      if (FT_Error error = FT_Set_Pixel_Sizes(face, 0, pass.ppem)) {
        std::cout << "cannot set " << pass.what << ": " << errorText(error) << '\n';
        ++failures;
        continue;
      }
    }
    for (FT_Long gid = 0; gid < face->num_glyphs; ++gid) {
      const FT_UInt g = static_cast<FT_UInt>(gid);
      FT_Error error = FT_Load_Glyph(face, g, pass.flags);
      const char* step = "load";
      if (!error && face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
        std::cout << glyphLabel(face, g) << " " << pass.what << ": not an outline\n";
        ++failures;
        continue;
      }
      if (!error && FT_Outline_Check(&face->glyph->outline)) {
        std::cout << glyphLabel(face, g) << " " << pass.what << ": damaged outline\n";
        ++failures;
        continue;
      }
      if (!error && pass.render) {
        step = "render";
        error = FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
      }
      if (error) {
        std::cout << glyphLabel(face, g) << " " << pass.what << " " << step << ": " << errorText(error) << " (0x"
                  << std::hex << error << std::dec << ")\n";
        ++failures;
      }
    }
  }
  FT_Done_Face(face);
  std::cout << "failures " << failures << '\n';
  return failures ? 1 : 0;
}
