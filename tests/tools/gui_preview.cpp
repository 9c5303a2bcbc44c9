// kestrel-gui-dev render and sample: what the preview widget draws, and the
// sample pictures of a conversion target.
#include "gui_preview.h"

#include <QApplication>
#include <QColor>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QThread>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "appmodel/ctargetsource.h"
#include "appmodel/uizoom.h"
#include "gui_font.h"
#include "preview/fontpreviewwidget.h"

namespace {

int renderUsage() {
  std::cerr << "usage: kestrel-gui-dev render FONT... --text T [--size PX] [--width W] [--color C]\n"
               "                              [--mode 0|1|2] [--ready F --show-until G] -o FILE.png|.pdf|.svg\n"
               "  reads each font as the window does and paints a preview widget W pixels wide\n"
               "  (default 1000) with the text at PX pixels (default 36): a PNG on white, or the\n"
               "  widget's PDF or SVG export; with --show-until the window stays shown at the\n"
               "  screen's top left (after creating the file F) until the file G exists\n";
  return 2;
}

int sampleUsage() {
  std::cerr << "usage: kestrel-gui-dev sample FONT -o FILE.png [--zoom Z] [--also Z2 FILE2.png]...\n"
               "  writes the target's icon and list sample pictures at UI zoom Z (default 1)\n"
               "  as FILE-icon.png and FILE-list.png; each --also once more at zoom Z2 as\n"
               "  FILE2-icon.png and FILE2-list.png (the font is read once)\n";
  return 2;
}

QString withSuffix(const QString& path, const QString& suffix) {
  const QFileInfo info(path);
  return info.path() + "/" + info.completeBaseName() + suffix + "." + info.suffix();
}

}  // namespace

int runGuiRender(int argc, char** argv) {
  std::vector<std::string> fonts;
  QString text;
  QString output;
  QString colour;
  int size = 36;
  int width = 1000;
  int mode = 1;
  QString ready;
  QString until;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--text" && hasValue)
      text = QString::fromUtf8(argv[++i]);
    else if (arg == "--size" && hasValue)
      size = std::atoi(argv[++i]);
    else if (arg == "--width" && hasValue)
      width = std::atoi(argv[++i]);
    else if (arg == "--color" && hasValue)
      colour = QString::fromUtf8(argv[++i]);
    else if (arg == "--mode" && hasValue)
      mode = std::atoi(argv[++i]);
    else if (arg == "-o" && hasValue)
      output = QString::fromUtf8(argv[++i]);
    else if (arg == "--ready" && hasValue)
      ready = QString::fromUtf8(argv[++i]);
    else if (arg == "--show-until" && hasValue)
      until = QString::fromUtf8(argv[++i]);
    else if (arg.rfind("-", 0) == 0)
      return renderUsage();
    else
      fonts.push_back(arg);
  }
  const QString suffix = QFileInfo(output).suffix().toLower();
  if (fonts.empty() || output.isEmpty() || width < 16 || mode < 0 || mode > 2 ||
      (suffix != "png" && suffix != "pdf" && suffix != "svg"))
    return renderUsage();
  QList<ku::Package> packages;
  for (const std::string& path : fonts) {
    std::optional<ku::Package> package = readFontAsTheWindowDoes(path);
    if (!package) return 1;
    packages.append(*package);
  }
  FontPreviewWidget widget;
  widget.setFormatMode(mode);
  widget.resize(width, 100);
  widget.paragraph().setSize(width, 100);
  widget.setFontSize(size);
  widget.setPackages(packages);
  widget.setText(text);
  if (!colour.isEmpty()) {
    const QColor c(colour);
    if (!c.isValid()) {
      std::cerr << "kestrel-gui-dev render: '" << colour.toStdString() << "' is no colour\n";
      return 2;
    }
    widget.setTextColor(c);
  }
  // What the paragraph draws, without a window's background or focus frame.
  widget.setDrawFocus(false);
  const int height = std::max(16, static_cast<int>(std::ceil(widget.paragraph().contentHeight())));
  widget.resize(width, height);
  widget.move(0, 0);
  widget.show();
  QApplication::processEvents();
  if (!until.isEmpty()) {
    // Shown on a real display until the caller has taken its screenshot.
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 20; ++i) {
      QApplication::processEvents();
      QThread::msleep(10);
    }
    if (!ready.isEmpty()) QFile(ready).open(QIODevice::WriteOnly);
    while (!QFileInfo::exists(until) && clock.elapsed() < 60000) {
      QApplication::processEvents();
      QThread::msleep(20);
    }
  }
  if (suffix == "png") {
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    if (!image.save(output)) {
      std::cerr << "kestrel-gui-dev render: cannot write " << output.toStdString() << "\n";
      return 1;
    }
  } else {
    widget.savePDF(output, suffix == "svg");
    if (!QFileInfo(output).isFile()) {
      std::cerr << "kestrel-gui-dev render: cannot write " << output.toStdString() << "\n";
      return 1;
    }
  }
  std::cout << output.toStdString() << " " << width << "x" << height << " lines "
            << widget.paragraph().getLines().size() << "\n";
  return 0;
}

namespace {

// Writes the target's sample pictures of `package` at UI zoom `zoom` beside
// `output` and prints their sizes; false when they could not be written.
bool writeSamplePictures(ku::Package& package, const std::string& font, double zoom, const QString& output) {
  setUiZoom(zoom);
  CTargetSource source(&package, nullptr);
  const QString icon = withSuffix(output, "-icon");
  const QString list = withSuffix(output, "-list");
  if (source.iconImage.isNull() || !source.iconImage.save(icon) || source.listImage.isNull() ||
      !source.listImage.save(list)) {
    std::cerr << "kestrel-gui-dev sample: cannot write the pictures of " << font << "\n";
    return false;
  }
  std::cout << icon.toStdString() << " " << source.iconImage.width() << "x" << source.iconImage.height() << "\n"
            << list.toStdString() << " " << source.listImage.width() << "x" << source.listImage.height() << "\n";
  return true;
}

}  // namespace

int runGuiSample(int argc, char** argv) {
  std::string font;
  QString output;
  double zoom = 1;
  // The --also pictures: zoom and file.
  std::vector<std::pair<double, QString>> also;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-o" && i + 1 < argc) {
      output = QString::fromUtf8(argv[++i]);
    } else if (arg == "--zoom" && i + 1 < argc) {
      zoom = std::atof(argv[++i]);
    } else if (arg == "--also" && i + 2 < argc) {
      also.emplace_back(std::atof(argv[i + 1]), QString::fromUtf8(argv[i + 2]));
      i += 2;
      if (!(also.back().first > 0 && also.back().first <= 8) || also.back().second.isEmpty()) return sampleUsage();
    } else if (arg.rfind("-", 0) == 0 || !font.empty()) {
      return sampleUsage();
    } else {
      font = arg;
    }
  }
  if (font.empty() || output.isEmpty() || !(zoom > 0 && zoom <= 8)) return sampleUsage();
  std::optional<ku::Package> package = readFontAsTheWindowDoes(font);
  if (!package) return 1;
  if (!writeSamplePictures(*package, font, zoom, output)) return 1;
  for (const auto& [alsoZoom, alsoOutput] : also)
    if (!writeSamplePictures(*package, font, alsoZoom, alsoOutput)) return 1;
  return 0;
}
