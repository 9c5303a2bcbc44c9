// kestrel-gui-dev glyphmap: the glyph map window as the user sees it, with a
// search typed and one offered search chosen.
#include "gui_glyphmap.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QImage>
#include <QString>

#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include "gui_font.h"
#include "model/glyph.h"
#include "views/glyphmapwindow.h"
#include "views/kusearches.h"
#include "workspace2/kuparagraphblock.h"

namespace {

int glyphmapUsage() {
  std::cerr << "usage: kestrel-gui-dev glyphmap FONT [--size PT] [--search TEXT --choose N|--choose-title T]\n"
               "                                [--cells] [--track] [--popup POPUP.png]\n"
               "                                -o FILE.png|.pdf\n"
               "  shows the font in the glyph map window (size default 36 pt), types TEXT into\n"
               "  the filter and chooses the N-th offered search (from 0), or the first one\n"
               "  titled T; prints the offered\n"
               "  searches, the status line, the glyph count and the proposed PDF name; writes\n"
               "  the window as PNG or the map's PDF export (printing its page count); with\n"
               "  --cells prints every grid cell with a glyph in the PNG's coordinates; --track\n"
               "  moves the window with the popup open and prints where field and popup stand\n"
               "  before and after; --popup writes the search popup as it stands after typing\n";
  return 2;
}

}  // namespace

int runGuiGlyphMap(int argc, char** argv) {
  if (argc < 1) return glyphmapUsage();
  const std::string font = argv[0];
  int size = GlyphMapWindow::kDefaultSize;
  QString search;
  int choose = -1;
  QString chooseTitle;
  QString output;
  bool cells = false;
  bool track = false;
  QString popupOutput;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--size" && hasValue)
      size = std::atoi(argv[++i]);
    else if (arg == "--search" && hasValue)
      search = QString::fromUtf8(argv[++i]);
    else if (arg == "--choose" && hasValue)
      choose = std::atoi(argv[++i]);
    else if (arg == "--choose-title" && hasValue)
      chooseTitle = QString::fromUtf8(argv[++i]);
    else if (arg == "-o" && hasValue)
      output = QString::fromUtf8(argv[++i]);
    else if (arg == "--cells")
      cells = true;
    else if (arg == "--track")
      track = true;
    else if (arg == "--popup" && hasValue)
      popupOutput = QString::fromUtf8(argv[++i]);
    else
      return glyphmapUsage();
  }
  if (output.isEmpty()) return glyphmapUsage();
  std::optional<ku::Package> package = readFontAsTheWindowDoes(font);
  if (!package) return 1;

  GlyphMapWindow window;
  window.setFloating(true);
  window.resize(473, 717);
  window.show();
  // The window is laid out and placed before anything is typed, as it is
  // when a user types.
  QApplication::processEvents();
  window.setMapSize(size);
  const QString name = QString::fromStdString(package->style->names.postScriptName);
  window.setPackage(&*package, QString::fromStdString(package->style->fullName()), name);
  QApplication::processEvents();
  if (!search.isEmpty()) {
    window.searchField->setText(search);
    window.searchEdited(search);
    for (const KuSearchAbstract* offered : window.results())
      std::cout << "offered\t" << offered->category().toStdString() << "\t" << offered->title().toStdString() << "\n";
    if (!popupOutput.isEmpty() && !window.popup().grab().toImage().save(popupOutput)) {
      std::cerr << "kestrel-gui-dev: cannot write " << popupOutput.toStdString() << "\n";
      return 1;
    }
    if (!chooseTitle.isEmpty()) {
      for (qsizetype n = 0; n < window.results().size() && choose < 0; ++n)
        if (window.results()[n]->title() == chooseTitle) choose = static_cast<int>(n);
      if (choose < 0) {
        std::cerr << "kestrel-gui-dev: no offered search is titled " << chooseTitle.toStdString() << "\n";
        return 1;
      }
    }
    if (choose >= 0) {
      if (choose >= window.results().size()) {
        std::cerr << "kestrel-gui-dev: only " << window.results().size() << " searches are offered\n";
        return 1;
      }
      window.searchSelected(choose);
    }
  }
  QApplication::processEvents();
  if (track) {
    // Where the popup stands against the filter field, before and after the
    // window moves (the popup follows on the tracking timer).
    auto report = [&window](const char* when) {
      const QPoint field = window.searchFrame->mapToGlobal(QPoint(0, window.searchFrame->height() - 1));
      const QPoint popup = window.popup().pos();
      std::cout << when << "\tfield\t" << field.x() << "\t" << field.y() << "\tpopup\t" << popup.x() << "\t"
                << popup.y() << "\tvisible\t" << window.popup().isVisible() << "\n";
    };
    report("before");
    const QPoint start = window.popup().pos();
    window.move(window.pos() + QPoint(60, 40));
    QElapsedTimer clock;
    clock.start();
    while (window.popup().pos() == start && clock.elapsed() < 5000) {
      QApplication::processEvents(QEventLoop::AllEvents, 10);
      QThread::msleep(5);
    }
    QApplication::processEvents();
    report("after");
  }
  std::cout << "status\t" << window.staticQueryContent->text().toStdString() << "\n";
  std::cout << "count\t" << window.labelGlyphCount->text().toStdString() << "\n";
  std::cout << "pdf-name\t" << window.pdfFileName().toStdString() << "\n";

  if (output.endsWith(".pdf", Qt::CaseInsensitive)) {
    int pages = 0;
    QObject::connect(&window, &GlyphMapWindow::pdfExportBegin, [&pages](int count) { pages = count; });
    window.widgetMap->savePDF(output, false);
    std::cout << "pages\t" << pages << "\n";
    return 0;
  }
  const QImage image = window.grab().toImage();
  if (cells) {
    kuParagraphBlock* block = window.mapParagraph();
    const QPoint origin = window.widgetMap->mapTo(&window, QPoint());
    for (const kuGlyphData& record : block->getGlyphs()) {
      if (!record.glyph) continue;
      const double x = origin.x() + block->margin() + record.column * block->cell();
      const double y = origin.y() + block->margin() + record.line * block->lineHeight();
      std::cout << "cell\t" << x << "\t" << y << "\t" << block->cell() << "\t" << block->lineHeight() << "\t"
                << record.glyph->unicodes.size() << "\n";
    }
  }
  if (!image.save(output)) {
    std::cerr << "kestrel-gui-dev: cannot write " << output.toStdString() << "\n";
    return 1;
  }
  return 0;
}
