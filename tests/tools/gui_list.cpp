#include "gui_list.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QString>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "appmodel/addtargets.h"
#include "appmodel/cmodel.h"
#include "appmodel/ctargetitem.h"
#include "appmodel/modelchangecommand.h"
#include "appmodel/uizoom.h"
#include "io/ioexception.h"
#include "io/parser.h"
#include "otcore/exception.h"
#include "views/iconview.h"

namespace {

int listUsage() {
  std::cerr << "usage: kestrel-gui-dev list FONT... [--mode icon|list] [--sort style|group] [--width W]\n"
               "                            [--zoom Z] -o FILE.png|.svg [--also icon|list FILE.png|.svg]...\n"
               "  reads the fonts into a conversion model and writes its list view W pixels wide\n"
               "  (default 800) and as tall as its content, in icon (default) or list mode, sorted\n"
               "  by style or by styling group (default), at UI zoom Z (default 1); each --also\n"
               "  writes the same model once more in the mode it names (the fonts are read once)\n";
  return 2;
}

// Every face of the file, as the loader gives it; a file it cannot read
// leaves its line on standard error and gives none.
std::vector<ku::Package> readFaces(const std::string& path, io::ImportOptions* options) {
  io::Parser loader(path);
  try {
    loader.parse(options);
  } catch (const io::Exception& e) {
    e.print();
  } catch (const ot::Exception& e) {
    e.print();
  }
  if (loader.packages().empty()) std::cerr << path << ": no font was read\n";
  return loader.packages();
}

}  // namespace

namespace {

bool listModeOf(const std::string& name, int* mode) {
  if (name != "icon" && name != "list") return false;
  *mode = name == "list" ? 1 : 0;
  return true;
}

bool listOutputFits(const QString& output) {
  const QString suffix = QFileInfo(output).suffix().toLower();
  return !output.isEmpty() && (suffix == "png" || suffix == "svg");
}

// Writes the model's view in `mode` to `output`, `width` pixels wide and as
// tall as its content, and prints what it shows; false when it could not.
bool writeListView(CModel* model, int mode, int width, const QString& output) {
  listViewMode = mode;
  CIconViewWidget widget;
  CIconView* view = widget.view;
  view->resize(width, 100);
  widget.setModel(model);
  // The whole content in one picture.
  // An empty list shows its invitation in a view of a common height.
  const int height = view->root->families.isEmpty() ? 400 : std::max(100, view->root->rect.height());
  view->resize(width, height);
  view->updateLayout();
  widget.setScrollPos(QPoint(0, 0));
  if (QFileInfo(output).suffix().toLower() == "svg") {
    widget.saveToSVG(output);
  } else if (!view->picture().save(output)) {
    std::cerr << "kestrel-gui-dev list: cannot write " << output.toStdString() << "\n";
    return false;
  }
  if (!QFileInfo(output).isFile()) {
    std::cerr << "kestrel-gui-dev list: cannot write " << output.toStdString() << "\n";
    return false;
  }
  std::cout << output.toStdString() << " " << width << "x" << height << " families "
            << view->root->families.size() << " targets " << model->size() << "\n";
  for (CFontFamilyPanel* f : view->root->families) {
    std::cout << "family " << f->familyName.toStdString() << " groups " << f->groups.size() << "\n";
  }
  return true;
}

}  // namespace

int runGuiList(int argc, char** argv) {
  std::vector<std::string> fonts;
  QString output;
  // The --also outputs: mode and file.
  std::vector<std::pair<int, QString>> also;
  int mode = 0;
  int sort = 1;
  int width = 800;
  double zoom = 1;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "-o" && hasValue) {
      output = QString::fromLocal8Bit(argv[++i]);
    } else if (arg == "--mode" && hasValue) {
      if (!listModeOf(argv[++i], &mode)) return listUsage();
    } else if (arg == "--also" && i + 2 < argc) {
      int alsoMode = 0;
      if (!listModeOf(argv[++i], &alsoMode)) return listUsage();
      also.emplace_back(alsoMode, QString::fromLocal8Bit(argv[++i]));
      if (!listOutputFits(also.back().second)) return listUsage();
    } else if (arg == "--sort" && hasValue) {
      const std::string v = argv[++i];
      if (v != "style" && v != "group") return listUsage();
      sort = v == "style" ? 0 : 1;
    } else if (arg == "--width" && hasValue) {
      width = std::atoi(argv[++i]);
    } else if (arg == "--zoom" && hasValue) {
      zoom = std::atof(argv[++i]);
    } else if (arg.rfind("-", 0) == 0) {
      return listUsage();
    } else {
      fonts.push_back(arg);
    }
  }
  if (!listOutputFits(output) || width < 50 || width > 20000 || !(zoom > 0 && zoom <= 8)) return listUsage();
  setUiZoom(zoom);
  listSortOrder = sort;

  // The window's import options; the targets' sources keep pointing at them.
  io::ImportOptions options;
  ModelHistory history;
  std::vector<ku::Package> packages;
  for (const std::string& font : fonts)
    for (const ku::Package& p : readFaces(font, &options)) packages.push_back(p);
  history.storeUndo();
  packagesToTargets(history.model, &options, packages, false);
  history.targetModelChanged(true, true);

  if (!writeListView(&history.model, mode, width, output)) return 1;
  for (const auto& [alsoMode, alsoOutput] : also)
    if (!writeListView(&history.model, alsoMode, width, alsoOutput)) return 1;
  return 0;
}

namespace {

double msSince(const QElapsedTimer& timer, int rounds) { return timer.nsecsElapsed() / 1e6 / std::max(1, rounds); }

}  // namespace

int runGuiListSpeed(int argc, char** argv) {
  int count = 1000;
  int mode = 0;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--mode" && i + 1 < argc) {
      const std::string v = argv[++i];
      if (v != "icon" && v != "list") return 2;
      mode = v == "list" ? 1 : 0;
    } else if (arg.rfind("-", 0) != 0) {
      count = std::atoi(arg.c_str());
    } else {
      std::cerr << "usage: kestrel-gui-dev list-speed [N] [--mode icon|list]\n";
      return 2;
    }
  }
  if (count < 1 || count > 1000000) return 2;
  listViewMode = mode;
  // Families of two full boxes each; targets without fonts (the tiles paint
  // no sample).
  CModel model;
  for (int i = 0; i < count; ++i) {
    const QString family = QString("Family %1").arg(i / 8, 4, 10, QChar('0'));
    const QString group = family + QString(" G%1").arg(i % 8 / 4);
    auto* t = new CTargetItem(nullptr, nullptr, family, group, QString(), QString(), QString(), QString(),
                              QString("Style %1").arg(i), i % 4);
    t->id = i + 1;
    model.targetList.append(t);
  }
  CIconViewWidget widget;
  CIconView* view = widget.view;
  view->resize(800, 600);
  QElapsedTimer timer;
  timer.start();
  widget.setModel(&model);
  const double first = msSince(timer, 1);
  const int rounds = 10;
  timer.restart();
  for (int r = 0; r < rounds; ++r) {
    widget.storeSnapshot();
    widget.storeSelection();
    widget.updateModel();
    widget.restoreSelection();
  }
  const double rebuild = msSince(timer, rounds);
  // Page by page through the whole list, each page painted.
  QImage page(view->size(), QImage::Format_ARGB32_Premultiplied);
  const int maxV = widget.vBar->maximum();
  int pages = 0;
  timer.restart();
  for (int v = 0;; v += 600) {
    widget.vBar->setValue(std::min(v, maxV));
    QPainter painter(&page);
    view->paintContent(&painter);
    ++pages;
    if (v >= maxV) break;
  }
  const double paint = msSince(timer, pages);
  int hits = 0;
  timer.restart();
  for (int i = 0; i < 10000; ++i) {
    widget.vBar->setValue((i * 7919) % (maxV + 1));
    if (view->itemAtViewPos(QPoint((i * 31) % 800, (i * 17) % 600))) ++hits;
  }
  const double hit = msSince(timer, 10000) * 1000;
  std::cout << "targets " << count << " families " << view->root->families.size() << " content "
            << view->root->rect.height() << "\n"
            << "first build ms " << first << "\n"
            << "rebuild ms " << rebuild << "\n"
            << "page paint ms " << paint << " pages " << pages << "\n"
            << "scroll and hit test us " << hit << " hits " << hits << "\n";
  return 0;
}
