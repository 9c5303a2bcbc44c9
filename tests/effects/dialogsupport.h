#pragma once

// Targets of real fonts for the effect dialogs, read as the window reads
// them, and small picture checks.

#include <QImage>
#include <QList>
#include <QString>

#include <memory>
#include <string>

#include "appmodel/addtargets.h"
#include "appmodel/cmodel.h"
#include "appmodel/ctargetitem.h"
#include "io/parser.h"

namespace dialogsupport {

// A conversion model holding the targets of the fonts added.
struct Targets {
  io::ImportOptions options;
  CModel model;
  QList<CTargetItem*> list;

  // Every face of the file becomes a target; the first is returned (null
  // when the file gave none).
  CTargetItem* add(const std::string& path) {
    io::Parser loader(path);
    try {
      loader.parse(&options);
    } catch (...) {
      return nullptr;
    }
    CTargetItem* first = nullptr;
    for (const ku::Package& package : loader.packages()) {
      CTargetItem* t = addPackageAsTarget(model, &options, package, false);
      if (t && !first) first = t;
      if (t) list << t;
    }
    return first;
  }
};

// Pixels whose colour differs from white by more than a little.
inline int inkPixels(const QImage& image, const QRect& area = QRect()) {
  const QRect r = area.isNull() ? image.rect() : area.intersected(image.rect());
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      n += c.red() + c.green() + c.blue() < 3 * 200;
    }
  return n;
}

}  // namespace dialogsupport
