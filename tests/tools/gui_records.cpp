// kestrel-gui-dev records: lays a text out in a paragraph block as the
// preview does and prints every glyph record and every line.
#include "gui_records.h"

#include <unicode/uloc.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include <QString>
#include <QStringList>

#include "gui_font.h"
#include "model/glyph.h"
#include "workspace2/kuparagraphblock.h"

namespace {

int recordsUsage() {
  std::cerr << "usage: kestrel-gui-dev records FONT TEXT [--size PX] [--mode 0|1|2] [--width W]\n"
               "                                  [--features tag,tag...] [--language TAG] [--no-tables]\n";
  return 2;
}

}  // namespace

int runGuiRecords(int argc, char** argv) {
  QStringList positional;
  double size = 0;
  int mode = 1;
  double width = 0;
  bool noTables = false;
  QString features = "ccmp,liga,clig,kern,mark,mkmk,locl,calt";
  std::string language;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
    if (arg == "--size")
      size = std::atof(value().c_str());
    else if (arg == "--mode")
      mode = std::atoi(value().c_str());
    else if (arg == "--width")
      width = std::atof(value().c_str());
    else if (arg == "--features")
      features = QString::fromStdString(value());
    else if (arg == "--language")
      language = value();
    else if (arg == "--no-tables")
      noTables = true;
    else if (arg.rfind("--", 0) == 0)
      return recordsUsage();
    else
      positional.append(QString::fromUtf8(arg.c_str()));
  }
  if (positional.size() != 2 || mode < 0 || mode > 2) return recordsUsage();
  if (!language.empty()) {
    // The block shapes in the default locale's language.
    char locale[ULOC_FULLNAME_CAPACITY];
    UErrorCode error = U_ZERO_ERROR;
    uloc_forLanguageTag(language.c_str(), locale, sizeof locale, nullptr, &error);
    if (U_SUCCESS(error)) uloc_setDefault(locale, &error);
    if (U_FAILURE(error)) {
      std::cerr << "kestrel-gui-dev records: '" << language << "' is no language tag\n";
      return 1;
    }
  }
  const std::optional<ku::Package> package = readFontAsTheWindowDoes(positional[0].toStdString());
  if (!package || !package->font || !package->style) return 1;

  kuParagraphBlock block;
  block.setPackage(&*package);
  block.setFontSize(size > 0 ? size : package->style->metrics.unitsPerEm);
  block.setFormatMode(mode);
  block.setSize(width > 0 ? width : 1e6, 1e6);
  block.setIgnoreFontTables(noTables);
  block.setFeatures(features.split(',', Qt::SkipEmptyParts));
  block.setList(kuSymbolList(positional[1], false));
  block.reformat();

  const QList<kuGlyphData>& glyphs = block.getGlyphs();
  const QList<double>& advances = block.getAdvances();
  std::printf("records %d\n", static_cast<int>(glyphs.size()));
  for (qsizetype i = 0; i < glyphs.size(); ++i) {
    const kuGlyphData& g = glyphs[i];
    std::printf("%d symbol=%d glyph=%d x=%.2f y=%.2f advance=%.2f pen=%.2f line=%d run=%d cluster=%d\n",
                static_cast<int>(i), g.symbolIndex, g.glyph ? g.glyph->index : -1, g.x, g.y, g.advanceX,
                advances.value(i), g.line, g.run, g.clusterSize);
  }
  std::printf("symbols %d\n", block.count() + 1);
  const kuSymbolList& list = block.getList();
  for (qsizetype i = 0; i < list.size(); ++i)
    std::printf("%d U+%04X attr0=%d attr1=%d\n", static_cast<int>(i), static_cast<unsigned>(list[i].storedUnicode()),
                list[i].layoutIndex(), list[i].clusterOffset());
  std::printf("lines %d\n", static_cast<int>(block.getLines().size()));
  for (const kuLineData& line : block.getLines())
    std::printf("line %d %d rtl=%d x=%.2f width=%.2f\n", line.first, line.last, line.rightToLeft ? 1 : 0, line.x,
                line.width);
  return 0;
}
