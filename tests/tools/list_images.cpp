#include "list_images.h"

#include <QDirIterator>
#include <QImage>
#include <QStringList>

#include <algorithm>
#include <iostream>

int runListImages(int argc, char**) {
  if (argc != 0) {
    std::cerr << "usage: kestrel-gui-dev images\n";
    return 2;
  }
  QStringList names;
  for (const char* root : {":/images", ":/fontstyles"}) {
    QDirIterator it(QString::fromLatin1(root), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) names.append(it.next());
  }
  std::sort(names.begin(), names.end());
  bool ok = !names.isEmpty();
  for (const QString& name : names) {
    QImage image(name);
    if (image.isNull()) {
      std::cout << name.toStdString() << " does not load\n";
      ok = false;
    } else {
      std::cout << name.toStdString() << " " << image.width() << "x" << image.height() << "\n";
    }
  }
  return ok ? 0 : 1;
}
