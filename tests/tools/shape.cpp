// kestrel-dev shape: lays text out in a font as the preview does and prints
// each visual run the way hb-shape prints a buffer.
#include "shape.h"

#include <unicode/uloc.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "io/ioexception.h"
#include "io/parser.h"
#include "io/preparefont.h"
#include "model/convertutf.h"
#include "model/font.h"
#include "model/style.h"
#include "otcore/exception.h"
#include "startup.h"
#include "shaping/kufontinstance.h"
#include "shaping/kuparagraphlayout.h"

namespace {

int usage() {
  std::cerr << "usage: kestrel-dev shape FONT TEXT [--features tag,tag...] [--size PX] [--language TAG]\n"
               "                         [--no-tables] [--no-prepare] [--print-hb-features] [--width PX]\n"
               "  reads the font through the loader, prepares it as the window does (--no-prepare:\n"
               "  as read) and lays the text out in one paragraph; prints each visual run as\n"
               "  hb-shape --no-glyph-names prints a buffer ([gid=cluster@x,y+advance|...], offsets\n"
               "  only when not zero, deleted entries left out), one line per run; --width breaks\n"
               "  lines and prints an empty line after each.\n"
               "  --features: the chosen features (default ccmp,liga,clig,kern,mark,mkmk,locl,calt;\n"
               "  an empty list chooses none). --size: pixels per em (default: the font's units per\n"
               "  em). --language: a BCP 47 tag (default: ICU's default locale).\n"
               "  --print-hb-features prints, per style run, the feature settings handed to HarfBuzz\n"
               "  in hb-shape's --features form instead.\n";
  return 2;
}

std::string number(double v) {
  if (std::fabs(v - std::round(v)) < 1e-6) return std::to_string(static_cast<long long>(std::llround(v)));
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", v);
  return buffer;
}

std::vector<LETag> parseFeatures(const std::string& list) {
  std::vector<LETag> tags;
  std::stringstream in(list);
  std::string item;
  while (std::getline(in, item, ',')) {
    if (item.empty()) continue;
    item.resize(4, ' ');
    tags.push_back(makeTag(item[0], item[1], item[2], item[3]));
  }
  tags.push_back(0);
  return tags;
}

}  // namespace

int runShape(int argc, char** argv) {
  std::vector<std::string> positional;
  std::string features = "ccmp,liga,clig,kern,mark,mkmk,locl,calt";
  std::string language;
  double size = 0;
  double width = 0;
  bool noTables = false;
  bool prepare = true;
  bool printFeatures = false;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
    if (arg == "--features")
      features = value();
    else if (arg == "--size")
      size = std::atof(value().c_str());
    else if (arg == "--width")
      width = std::atof(value().c_str());
    else if (arg == "--language")
      language = value();
    else if (arg == "--no-tables")
      noTables = true;
    else if (arg == "--no-prepare")
      prepare = false;
    else if (arg == "--print-hb-features")
      printFeatures = true;
    else if (arg.rfind("--", 0) == 0)
      return usage();
    else
      positional.push_back(arg);
  }
  if (positional.size() != 2) return usage();

  startUp();
  io::Parser loader(positional[0]);
  io::ImportOptions options;  // the three preparation switches on
  try {
    loader.parse(&options);
  } catch (const io::Exception& e) {
    e.print();
  } catch (const ot::Exception& e) {
    e.print();
  }
  if (loader.packages().empty()) {
    std::cerr << "kestrel-dev shape: " << positional[0] << " gave no font\n";
    return 1;
  }
  ku::Package package = loader.packages()[0];
  if (prepare) io::prepareFont(&package, &options);

  std::u16string text;
  if (ku::utf8ToUtf16(positional[1], text, ku::ConversionMode::strict) != ku::ConversionResult::ok) {
    std::cerr << "kestrel-dev shape: the text is not UTF-8\n";
    return 1;
  }
  if (size <= 0) size = package.style->metrics.unitsPerEm;

  LEErrorCode status = LE_NO_ERROR;
  KuFontInstance font(72, 72, package, status, size);
  font.noTables = noTables;
  FontRuns fontRuns;
  fontRuns.add(&font, static_cast<int>(text.size()));
  LocaleRuns localeRuns;
  if (!language.empty()) {
    char locale[ULOC_FULLNAME_CAPACITY];
    UErrorCode error = U_ZERO_ERROR;
    uloc_forLanguageTag(language.c_str(), locale, sizeof locale, nullptr, &error);
    if (U_FAILURE(error)) {
      std::cerr << "kestrel-dev shape: '" << language << "' is no language tag\n";
      return 1;
    }
    localeRuns.add(locale, static_cast<int>(text.size()));
  }
  const std::vector<LETag> tags = parseFeatures(features);
  KuParagraphLayout layout(text.data(), static_cast<int>(text.size()), &fontRuns, nullptr, nullptr,
                           language.empty() ? nullptr : &localeRuns, tags.data(), UBIDI_DEFAULT_LTR, status);
  if (LE_FAILURE(status)) {
    std::cerr << "kestrel-dev shape: layout failed with status " << status << '\n';
    return 1;
  }
  if (printFeatures) {
    for (const auto& run : layout.styleRuns()) std::cout << run.hbFeatures << '\n';
    return 0;
  }
  // Clusters as hb-shape counts them: code points, not UTF-16 units.
  std::vector<int> codePointIndex(text.size() + 1, 0);
  for (std::size_t i = 0, cp = 0; i <= text.size(); ++i) {
    codePointIndex[i] = static_cast<int>(cp);
    if (i < text.size() && !(text[i] >= 0xD800 && text[i] <= 0xDBFF)) ++cp;
  }
  layout.reflow();
  while (auto line = layout.nextLine(static_cast<float>(width))) {
    for (int r = 0; r < line->countRuns(); ++r) {
      const KuParagraphLayout::VisualRun& run = *line->getVisualRun(r);
      const int n = run.getGlyphCount();
      double advanceSum = 0;
      for (int g = 0; g < n; ++g) advanceSum += run.advances[g];
      double pen = run.positions[2 * n] - advanceSum;
      std::string out;
      for (int g = 0; g < n; ++g) {
        if (run.glyphs[g] == kDeletedGlyph) continue;
        const double xOffset = run.positions[2 * g] - pen;
        const double yOffset = -(run.positions[2 * g + 1]);
        out += out.empty() ? "[" : "|";
        out += std::to_string(run.glyphs[g]) + "=" + std::to_string(codePointIndex[run.glyphToChar[g]]);
        if (std::fabs(xOffset) > 1e-6 || std::fabs(yOffset) > 1e-6) {
          out += '@';
          out += number(xOffset);
          out += ',';
          out += number(yOffset);
        }
        out += '+';
        out += number(run.advances[g]);
        pen += run.advances[g];
      }
      std::cout << (out.empty() ? "[" : out) << "]\n";
    }
    if (width > 0) std::cout << '\n';
  }
  return 0;
}
