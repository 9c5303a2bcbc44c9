// kestrel-gui-dev picker: the installed-font picker as the user sees it, and
// fonts read through it as the window reads them.
#include "gui_picker.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QString>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "io/parser.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/style.h"
#include "views/dlgopeninstalledfont.h"
#include "views/tableserverrawfont.h"

namespace {

int pickerUsage() {
  std::cerr << "usage: kestrel-gui-dev picker [--filter TEXT] [--then-filter TEXT2]... [--writing-system N]\n"
               "                              [--read 'FAMILY STYLE']... [-o FILE.png]\n"
               "  opens the installed-font picker, writes TEXT into its filter, chooses writing\n"
               "  system N; prints every row (family, style, shown 0/1); then, for each TEXT2,\n"
               "  writes it into the filter instead and prints a line \"filter TEXT2\" and every\n"
               "  row again (the fonts are listed once); reads the named rows\n"
               "  through their sfnt tables and prints each package (PostScript name, glyph\n"
               "  count, advances in glyph order, source file, face and its offset); writes the\n"
               "  dialog as PNG\n";
  return 2;
}

}  // namespace

int runGuiPicker(int argc, char** argv) {
  QString filter;
  QString output;
  int writingSystem = -1;
  QStringList reads;
  QStringList thenFilters;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--filter" && hasValue)
      filter = QString::fromUtf8(argv[++i]);
    else if (arg == "--then-filter" && hasValue)
      thenFilters << QString::fromUtf8(argv[++i]);
    else if (arg == "--writing-system" && hasValue)
      writingSystem = std::atoi(argv[++i]);
    else if (arg == "--read" && hasValue)
      reads << QString::fromUtf8(argv[++i]);
    else if (arg == "-o" && hasValue)
      output = QString::fromUtf8(argv[++i]);
    else
      return pickerUsage();
  }
  DlgOpenInstalledFont dialog(nullptr, QAbstractItemView::ExtendedSelection);
  dialog.show();
  if (writingSystem >= 0)
    for (QAction* action : dialog.ui.selectorWritingSystem->actions())
      if (action->data().toInt() == writingSystem) dialog.writingSystemChanged(action);
  if (!filter.isEmpty()) dialog.ui.searchField->setText(filter);
  QApplication::processEvents();
  QListWidget* list = dialog.ui.listFonts;
  auto printRows = [list] {
    for (int i = 0; i < list->count(); ++i) {
      const QListWidgetItem* item = list->item(i);
      std::cout << "row\t" << item->data(Qt::UserRole).toString().toStdString() << "\t"
                << item->data(Qt::UserRole + 1).toString().toStdString() << "\t" << !item->isHidden() << "\n";
      // The name its badge shows.
      std::cout << "badge\t" << item->data(DlgOpenInstalledFont::kShownNameRole).toString().toStdString() << "\n";
    }
  };
  printRows();
  for (const QString& text : thenFilters) {
    dialog.ui.searchField->setText(text);
    QApplication::processEvents();
    std::cout << "filter\t" << text.toStdString() << "\n";
    printRows();
  }
  if (!reads.isEmpty()) {
    list->clearSelection();
    for (int i = 0; i < list->count(); ++i) {
      QListWidgetItem* item = list->item(i);
      const QString name = item->data(Qt::UserRole).toString() + " " + item->data(Qt::UserRole + 1).toString();
      if (reads.contains(name)) item->setSelected(true);
    }
    io::ImportOptions options;
    std::vector<ku::Package> packages;
    readInstalledFonts(dialog.selectedFonts(), &options, packages);
    for (const ku::Package& package : packages) {
      std::cout << "package\t" << package.style->names.postScriptName << "\t" << package.font->glyphs.size() << "\n";
      // The file fontconfig names for it (empty when none has its tables).
      std::cout << "source\t" << package.style->path << "\t" << package.style->sourceFace << "\t"
                << package.style->sfntOffset << "\n";
      std::cout << "advances";
      for (const ku::Glyph* glyph : package.font->glyphs) std::cout << "\t" << (glyph ? glyph->advance.x : 0);
      std::cout << "\n";
    }
  }
  if (!output.isEmpty() && !dialog.grab().toImage().save(output)) {
    std::cerr << "kestrel-gui-dev: cannot write " << output.toStdString() << "\n";
    return 1;
  }
  return 0;
}
