#include "grab_widgets.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QIcon>
#include <QPixmap>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

#include "appmodel/uizoom.h"
#include "appwidgets/dlgabout.h"
#include "appwidgets/dlglog.h"
#include "appwidgets/dlgmore.h"
#include "appwidgets/dlgnote.h"
#include "appwidgets/dlgpreferences.h"
#include "appwidgets/progresswidget.h"
#include "appwidgets/thetoolbar.h"
#include "appwidgets/zoom.h"

namespace {

// The grabs use one known font where it is installed, so that they look the
// same on every machine.
const char kPinnedFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

QIcon twoStateIcon(const QString& off, const QString& on) {
  QIcon icon(off);
  icon.addFile(on, QSize(), QIcon::Normal, QIcon::On);
  return icon;
}

// The nine actions the main window hands the bar, with their icons.
QList<QAction*> toolbarActions(QObject* owner) {
  struct Entry {
    const char* text;
    bool checkable;
    bool checked;
    QIcon icon;
  };
  const QString r = ":/images/resources/";
  const Entry entries[] = {
      {"Show Preview Panel", true, true, twoStateIcon(r + "preview@2x.png", r + "preview_on@2x.png")},
      {"Show Font Info Panel", true, true, twoStateIcon(r + "info@2x.png", r + "info_on@2x.png")},
      {"Show Glyph Map Window", true, false, twoStateIcon(r + "glyphmap@2x.png", r + "glyphmap_on@2x.png")},
      {"Convert All…", false, false, QIcon(r + "empty.png")},
      {"Add Font Files…", false, false, QIcon(r + "add_font.png")},
      {"Add Folder…", false, false, QIcon()},
      {"Add Installed…", false, false, QIcon()},
      {"Icon View", true, true, QIcon(r + "empty.png")},
      {"List View", true, false, QIcon(r + "empty.png")},
  };
  QList<QAction*> actions;
  for (const Entry& s : entries) {
    auto* a = new QAction(s.icon, QString::fromUtf8(s.text), owner);
    a->setCheckable(s.checkable);
    a->setChecked(s.checked);
    actions.append(a);
  }
  return actions;
}

bool save(QWidget* widget, const QDir& dir, const char* name) {
  widget->show();
  QApplication::processEvents();
  QPixmap pixmap = widget->grab();
  QString path = dir.filePath(name);
  if (pixmap.isNull() || !pixmap.save(path, "PNG")) {
    std::cerr << "kestrel-gui-dev: cannot write " << path.toStdString() << "\n";
    return false;
  }
  std::cout << path.toStdString() << " " << pixmap.width() << "x" << pixmap.height() << "\n";
  return true;
}

}  // namespace

int runGrabWidgets(int argc, char** argv) {
  QString out;
  double zoom = 1.0;
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-o" && i + 1 < argc) {
      out = QString::fromLocal8Bit(argv[++i]);
    } else if (arg == "--zoom" && i + 1 < argc) {
      char* end = nullptr;
      zoom = std::strtod(argv[++i], &end);
      if (*end || !(zoom >= 0.25 && zoom <= 4)) {
        std::cerr << "kestrel-gui-dev widgets: --zoom takes a factor from 0.25 to 4\n";
        return 2;
      }
    } else {
      std::cerr << "usage: kestrel-gui-dev widgets -o DIR [--zoom Z]\n";
      return 2;
    }
  }
  if (out.isEmpty()) {
    std::cerr << "usage: kestrel-gui-dev widgets -o DIR [--zoom Z]\n";
    return 2;
  }
  QDir dir(out);
  if (!dir.mkpath(".")) {
    std::cerr << "kestrel-gui-dev: cannot create " << out.toStdString() << "\n";
    return 1;
  }
  if (QFile::exists(kPinnedFont)) {
    int id = QFontDatabase::addApplicationFont(kPinnedFont);
    if (id >= 0) {
      QFont font = QApplication::font();
      font.setFamily(QFontDatabase::applicationFontFamilies(id).value(0));
      QApplication::setFont(font);
    }
  }
  setUiZoom(zoom);

  bool ok = true;
  {
    TheToolbar bar(nullptr, zoom);
    QObject owner;
    bar.setActions(toolbarActions(&owner));
    QList<QAction*> profiles;
    for (const char* p : {"OpenType PS (optimized)", "OpenType TT (hinted)", "Web Font Kit", "Type 1 (PFB)"})
      profiles.append(new QAction(p, &owner));
    bar.setProfileActions(profiles);
    bar.setProfileText("OpenType PS (optimized)");
    bar.setDestinationText("Desktop | By Family");
    zoomWidgetTree(&bar);
    ok &= save(&bar, dir, "toolbar.png");
  }
  {
    DlgPreferences dialog;
    zoomWidgetTree(&dialog);
    ok &= save(&dialog, dir, "preferences.png");
  }
  {
    DlgLog dialog("writing",
                  "Error: /home/user/fonts/Broken.otf: the CFF table is damaged; the font is left out.\n"
                  "Warning: /home/user/fonts/Sample.ttf: 3 glyphs have no outline.\n");
    zoomWidgetTree(&dialog);
    ok &= save(&dialog, dir, "log.png");
  }
  {
    DlgNote dialog;
    zoomWidgetTree(&dialog);
    ok &= save(&dialog, dir, "note.png");
  }
  {
    // Not among the five the reviewers compare, but worth a look: the
    // overlay over a plain window, and the text viewer with markup.
    QWidget window;
    window.resize(448, 414);
    auto* overlay = new ProgressWidget(&window);
    overlay->setGeometry(window.rect());
    overlay->setMessage("Writing Sample-Regular.otf");
    overlay->setRange(10);
    overlay->setValue(4);
    overlay->setCallbackValue(60);
    zoomWidgetTree(&window);
    ok &= save(&window, dir, "progress.png");
  }
  {
    DlgMore dialog;
    dialog.setContent("License (EULA)",
                      "<h3>Sample Font License</h3><p>Permission is granted to <b>use</b> this font in "
                      "documents.</p><ul><li>No resale</li><li>No modification</li></ul>"
                      "<img src=\"file:///etc/hostname\"><a href=\"https://example.com\">example.com</a>");
    zoomWidgetTree(&dialog);
    ok &= save(&dialog, dir, "more.png");
  }
  {
    // The About box is never zoomed: its picture has a fixed size.
    DlgAbout dialog;
    ok &= save(&dialog, dir, "about.png");
  }
  return ok ? 0 : 1;
}
