#pragma once

// Fonts and layouts for the shaping tests.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "io/parser.h"
#include "io/preparefont.h"
#include "model/convertutf.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/style.h"
#include "testsupport.h"
#include "shaping/kufontinstance.h"
#include "shaping/kuparagraphlayout.h"

namespace shapingtest {

inline constexpr const char* kNotoFolder = "/usr/share/fonts/truetype/noto/";
inline const std::string kNotoArabic = std::string(kNotoFolder) + "NotoSansArabic-Regular.ttf";
inline const std::string kNotoThai = std::string(kNotoFolder) + "NotoSansThai-Regular.ttf";
inline const std::string kNotoSans = std::string(kNotoFolder) + "NotoSans-Regular.ttf";

// Ends the test where a Debian font is missing (see oracles.h).
#define REQUIRE_FONT(path)                                     \
  do {                                                         \
    if (!std::filesystem::exists(path)) KESTREL_MISSING(path); \
  } while (0)

// The first face of a font file as the window has it (read, then prepared
// unless `prepare` is false).
inline ku::Package loadPackage(const std::string& path, bool prepare = true) {
  io::Parser loader(path);
  io::ImportOptions options;
  loader.parse(&options);
  if (loader.packages().empty()) return ku::Package();
  ku::Package package = loader.packages()[0];
  if (prepare) io::prepareFont(&package, &options);
  return package;
}

inline std::u16string u16(const std::string& utf8) {
  std::u16string out;
  ku::utf8ToUtf16(utf8, out, ku::ConversionMode::strict);
  return out;
}

inline std::vector<LETag> tags(std::initializer_list<const char*> names) {
  std::vector<LETag> out;
  for (const char* n : names) out.push_back(makeTag(n[0], n[1], n[2], n[3]));
  out.push_back(0);
  return out;
}

inline const std::vector<LETag>& previewFeatures() {
  static const std::vector<LETag> list = tags({"ccmp", "liga", "clig", "kern", "mark", "mkmk", "locl", "calt"});
  return list;
}

// One paragraph in one font, with the text kept alive beside it.
struct Paragraph {
  Paragraph(KuFontInstance& font, const std::string& utf8, const std::vector<LETag>& features = previewFeatures(),
            LEErrorCode initial = LE_NO_ERROR)
      : text(u16(utf8)), status(initial) {
    runs.add(&font, static_cast<int>(text.size()));
    layout = std::make_unique<KuParagraphLayout>(text.data(), static_cast<int>(text.size()), &runs, nullptr, nullptr,
                                                 nullptr, features.data(), UBIDI_DEFAULT_LTR, status);
  }
  std::u16string text;
  FontRuns runs;
  LEErrorCode status;
  std::unique_ptr<KuParagraphLayout> layout;
};

}  // namespace shapingtest
