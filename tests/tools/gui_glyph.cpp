// kestrel-gui-dev glyph: one image of the glyph image cache, written as PNG.
#include "gui_glyph.h"

#include <QImageWriter>
#include <QSaveFile>
#include <QString>

#include <cstring>
#include <iostream>
#include <string>

#include "gui_font.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/style.h"
#include "workspace2/kuserver.h"

namespace {

int glyphUsage() {
  std::cerr << "usage: kestrel-gui-dev glyph FONT GLYPHNAME --size PX -o FILE.png\n"
               "  reads the font as the window does (loader, then preparation) and writes the\n"
               "  glyph's image of the glyph image cache at PX pixels per em; prints the image\n"
               "  size and its place relative to the glyph origin (left, top)\n";
  return 2;
}

}  // namespace

int runGuiGlyph(int argc, char** argv) {
  std::string font;
  std::string glyphName;
  std::string output;
  long size = 0;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
      char* end = nullptr;
      size = std::strtol(argv[++i], &end, 10);
      if (*end != '\0') return glyphUsage();
    } else if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
      output = argv[++i];
    } else if (font.empty()) {
      font = argv[i];
    } else if (glyphName.empty()) {
      glyphName = argv[i];
    } else {
      return glyphUsage();
    }
  }
  if (font.empty() || glyphName.empty() || output.empty() || size <= 0 || size > 100000) return glyphUsage();

  std::optional<ku::Package> read = readFontAsTheWindowDoes(font);
  if (!read) return 1;
  ku::Package& package = *read;
  ku::Glyph* glyph = package.font->findGlyph(glyphName);
  if (!glyph) {
    std::cerr << "kestrel-gui-dev glyph: " << font << " has no glyph named '" << glyphName << "'\n";
    return 1;
  }
  const double scale = static_cast<double>(size) / package.style->metrics.unitsPerEm;
  const KuServerRecord* record = KuServer::getImage(&package, glyph, static_cast<unsigned>(size), scale);
  if (!record || record->image.isNull()) {
    std::cerr << "kestrel-gui-dev glyph: '" << glyphName << "' of " << font
              << (record && record->drawAsVectors ? " is too large for an image at this size\n"
                                                  : " has nothing to draw\n");
    return 1;
  }
  // Written beside the target and renamed when complete: no half-written PNG.
  QSaveFile file(QString::fromStdString(output));
  QImageWriter writer(&file, "png");
  if (!file.open(QIODevice::WriteOnly) || !writer.write(record->image) || !file.commit()) {
    std::cerr << "kestrel-gui-dev glyph: cannot write " << output << "\n";
    return 1;
  }
  std::cout << glyphName << '\t' << record->image.width() << 'x' << record->image.height() << "\tleft "
            << record->left << "\ttop " << record->top << '\n';
  return 0;
}
