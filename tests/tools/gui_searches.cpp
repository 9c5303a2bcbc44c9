#include "gui_searches.h"

#include <iostream>
#include <optional>
#include <string>

#include "gui_font.h"
#include "model/font.h"
#include "model/glyph.h"
#include "views/kusearches.h"

int runGuiSearches(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: kestrel-gui-dev searches FONT TEXT\n";
    return 2;
  }
  std::optional<ku::Package> package = readFontAsTheWindowDoes(argv[0]);
  if (!package) return 1;
  KuSearches searches;
  QList<KuSearchAbstract*> offered;
  searches.search(QString::fromUtf8(argv[1]), &*package, offered);
  for (KuSearchAbstract* search : offered) {
    std::size_t count = 0;
    for (const ku::Glyph* glyph : package->font->glyphs)
      if (glyph && search->fits(glyph)) ++count;
    std::cout << search->category().toStdString() << "\t" << search->title().toStdString() << "\t" << count << "\n";
  }
  return 0;
}
