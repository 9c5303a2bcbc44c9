#include "gui_dialog.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QScreen>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <cstdlib>
#include <optional>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "appmodel/addtargets.h"
#include "appmodel/cmodel.h"
#include "appmodel/ctargetitem.h"
#include "appmodel/uizoom.h"
#include "appwidgets/zoom.h"
#include "effects/colorpicker.h"
#include "effects/colorpickerpopup.h"
#include "effects/dlgoverlayblurwarning.h"
#include "effects/filterblend.h"
#include "effects/filterblur.h"
#include "effects/filtermerge.h"
#include "effects/filteroverlay.h"
#include "effects/filterparameter.h"
#include "effects/filterperspective.h"
#include "effectcore/outlineeffects.h"
#include "io/ioexception.h"
#include "io/parser.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/style.h"
#include "otcore/exception.h"

namespace {

// Times `moves` slider moves, each `move(i)` (the slider's new value and the
// preview font built from it) followed by the preview painted, and prints
// the median and slowest CPU milliseconds. Painting needs the dialog on
// screen (offscreen too).
void timeSliderMoves(QDialog& dialog, QWidget* preview, int moves, const std::function<void(int)>& move) {
  if (moves <= 0) return;
  dialog.show();
  std::vector<double> cpu;
  for (int i = 0; i < moves; ++i) {
    const std::clock_t start = std::clock();
    move(i);
    preview->repaint();
    cpu.push_back(1000.0 * static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC);
  }
  std::sort(cpu.begin(), cpu.end());
  std::cout << "slider-move-cpu-ms median " << cpu[cpu.size() / 2] << " max " << cpu.back() << "\n";
}

// The preview at `px` pixels, as the dialog's size menu sets it.
template <typename Dialog>
void selectPreviewSize(Dialog& dialog, int px) {
  if (px <= 0) return;
  QAction size(QStringLiteral("%1pt").arg(px));
  dialog.previewSizeSelected(&size);
}

int dialogUsage() {
  std::cerr << "usage: kestrel-gui-dev dialog blend|overlay|merge|blur|warning|perspective|parameter KIND FONT...\n"
               "                              [--zoom Z] [--text T] [--value V] [--tilt DEG]\n"
               "                              [--blur FIELD] [--picker] [--radius R] [--brightness B]\n"
               "                              [--glyph NAME] [--screen FILE.png] -o FILE.png\n"
               "  builds the dialog on targets of the fonts (overlay: one row per font, FIELD\n"
               "  typed into the first row's blur; merge: one row per font, the last the base,\n"
               "  with --rebuilds N the CPU time of N rebuilds;\n"
               "  blur: the first font, the sliders at R and B,\n"
               "  the sample glyph NAME; parameter: kind 0-9 or its word with the slider at V;\n"
               "  perspective: the wheel turned by DEG and released; blend: the first two fonts,\n"
               "  the slider at V; blend, parameter and perspective: the preview at --size PX,\n"
               "  and --moves N times N slider (wheel) moves with their redraw and prints the\n"
               "  median and slowest CPU ms), scales it by Z and writes\n"
               "  its grab; with --picker the\n"
               "  overlay's colour popup is open; with --screen the dialog is shown at the top\n"
               "  left of the screen and the whole screen is written too (import -window root,\n"
               "  for an X display)\n";
  return 2;
}

struct Options {
  std::string kind;
  std::vector<std::string> fonts;
  QString output;
  QString screen;
  QString text = QStringLiteral("Hamburgefonstiv 0123");
  QString blur;
  QString glyph;
  double zoom = 1;
  int parameterKind = -1;
  std::optional<int> value;
  int tilt = 0;
  int size = 0;
  int moves = 0;
  int radius = -1;
  int brightness = -1;
  int rebuilds = 0;
  bool picker = false;
};

bool parse(int argc, char** argv, Options& o) {
  if (argc < 1) return false;
  o.kind = argv[0];
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "-o" && hasValue) o.output = QString::fromLocal8Bit(argv[++i]);
    else if (arg == "--screen" && hasValue) o.screen = QString::fromLocal8Bit(argv[++i]);
    else if (arg == "--text" && hasValue) o.text = QString::fromUtf8(argv[++i]);
    else if (arg == "--blur" && hasValue) o.blur = QString::fromUtf8(argv[++i]);
    else if (arg == "--glyph" && hasValue) o.glyph = QString::fromUtf8(argv[++i]);
    else if (arg == "--zoom" && hasValue) o.zoom = std::atof(argv[++i]);
    else if (arg == "--value" && hasValue) o.value = std::atoi(argv[++i]);
    else if (arg == "--tilt" && hasValue) o.tilt = std::atoi(argv[++i]);
    else if (arg == "--size" && hasValue) o.size = std::atoi(argv[++i]);
    else if (arg == "--moves" && hasValue) o.moves = std::atoi(argv[++i]);
    else if (o.kind == "parameter" && o.parameterKind < 0 && hasValue) {
      o.parameterKind = std::isdigit(static_cast<unsigned char>(arg[0])) ? std::atoi(arg.c_str())
                                                                         : effects::outlineKindFromWord(arg);
      if (o.parameterKind < 0) return false;
    }
    else if (arg == "--radius" && hasValue) o.radius = std::atoi(argv[++i]);
    else if (arg == "--brightness" && hasValue) o.brightness = std::atoi(argv[++i]);
    else if (arg == "--rebuilds" && hasValue) o.rebuilds = std::atoi(argv[++i]);
    else if (arg == "--picker") o.picker = true;
    else if (!arg.empty() && arg[0] == '-') return false;
    else o.fonts.push_back(arg);
  }
  return !o.output.isEmpty() && o.zoom > 0 && o.zoom <= 4;
}

// Lets the window system map and paint what was shown.
void settle() {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 300) QApplication::processEvents(QEventLoop::AllEvents, 50);
}

int show(QWidget* dialog, const Options& o, const std::function<void()>& opened = {}) {
  zoomWidgetTree(dialog);
  dialog->move(0, 0);
  dialog->show();
  settle();
  if (opened) {
    opened();
    settle();
  }
  if (!dialog->grab().toImage().save(o.output)) {
    std::cerr << "kestrel-gui-dev: cannot write " << o.output.toStdString() << "\n";
    return 1;
  }
  if (!o.screen.isEmpty()) {
    const int status = QProcess::execute(QStringLiteral("import"), {"-window", "root", o.screen});
    if (status != 0) {
      std::cerr << "kestrel-gui-dev: import -window root failed (" << status << ")\n";
      return 1;
    }
  }
  return 0;
}

}  // namespace

int runGuiDialog(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, o)) return dialogUsage();
  setUiZoom(o.zoom);
  io::ImportOptions importOptions;
  CModel model;
  QList<CTargetItem*> targets;
  for (const std::string& path : o.fonts) {
    io::Parser loader(path);
    try {
      loader.parse(&importOptions);
    } catch (const io::Exception& e) {
      e.print();
    } catch (const ot::Exception& e) {
      e.print();
    }
    if (loader.packages().empty()) std::cerr << path << ": no font was read\n";
    for (const ku::Package& package : loader.packages())
      if (CTargetItem* t = addPackageAsTarget(model, &importOptions, package, false)) targets << t;
  }

  if (o.kind == "warning") {
    DlgOverlayBlurWarning dialog;
    return show(&dialog, o);
  }
  if (targets.isEmpty()) {
    std::cerr << "kestrel-gui-dev dialog: no font to show\n";
    return 1;
  }
  if (o.kind == "overlay") {
    FilterOverlay dialog(targets);
    dialog.preview->setText(o.text, true);
    if (!o.blur.isEmpty()) {
      dialog.valueBlur->setText(o.blur);
      dialog.blurChanged();
      if (!dialog.message().isEmpty()) std::cout << "message: " << dialog.message().toStdString() << "\n";
    }
    std::cout << "rows: " << dialog.listFonts->count() << "\nbuilds: " << dialog.buildCount() << "\n";
    if (dialog.result) std::cout << "family: " << dialog.result->style->names.family << "\n";
    return show(&dialog, o, o.picker ? std::function<void()>([&] { dialog.buttonColor->click(); }) : nullptr);
  }
  if (o.kind == "merge") {
    // Process CPU time of the first build (with the fonts' outlines made)
    // and of each later rebuild, for the benchmark.
    const std::clock_t start = std::clock();
    FilterMerge dialog(targets);
    const std::clock_t first = std::clock();
    if (o.rebuilds > 0) {
      // Rebuilds lay the preview out at its shown size.
      dialog.show();
      settle();
    }
    const std::clock_t shown = std::clock();
    for (int i = 0; i < o.rebuilds; ++i) dialog.rebuildResult();
    if (o.rebuilds > 0)
      std::cout << "first-build-cpu-ms " << 1000.0 * double(first - start) / CLOCKS_PER_SEC
                << "\nrebuild-cpu-ms " << 1000.0 * double(std::clock() - shown) / CLOCKS_PER_SEC / o.rebuilds << "\n";
    std::cout << "rows: " << dialog.listFonts->count() << "\nbuilds: " << dialog.buildCount() << "\n";
    if (!dialog.message().isEmpty()) std::cout << "message: " << dialog.message().toStdString() << "\n";
    if (dialog.result)
      std::cout << "family: " << dialog.result->style->names.family
                << "\nglyphs: " << dialog.result->font->glyphs.size() << "\n";
    return show(&dialog, o);
  }
  if (o.kind == "parameter") {
    const std::optional<ku::Package> package = targets.first()->package();
    FilterParameter dialog(package ? &*package : nullptr, o.parameterKind);
    selectPreviewSize(dialog, o.size);
    dialog.setPreviewText(o.text);
    if (o.value) dialog.sliderParameter->setValue(*o.value);
    std::cout << "title: " << dialog.windowTitle().toStdString() << "\nvalue: " << dialog.sliderValue()
              << "\nbuilds: " << dialog.previewBuilds() << "\n";
    // Between two values a quarter and three quarters along the slider.
    const int low = dialog.sliderParameter->minimum(), high = dialog.sliderParameter->maximum();
    timeSliderMoves(dialog, dialog.preview, o.moves,
                    [&](int i) { dialog.sliderParameter->setValue(i % 2 ? low + (high - low) / 4 : low + 3 * (high - low) / 4); });
    return show(&dialog, o);
  }
  if (o.kind == "perspective") {
    FilterPerspective dialog(targets.first());
    selectPreviewSize(dialog, o.size);
    dialog.setPreviewText(o.text);
    if (o.moves > 0) {
      // One wheel drag turning back and forth, released at the end.
      dialog.widget->pressedSliderV();
      timeSliderMoves(dialog, dialog.preview, o.moves,
                      [&](int i) { dialog.widget->wheel()->setValue(i % 2 ? -20 : 20); });
      dialog.widget->releasedSliderV();
    }
    if (o.tilt != 0) {
      dialog.widget->wheel()->setValue(o.tilt);
      dialog.widget->releasedSliderV();
    }
    const QTransform& t = dialog.transform();
    std::cout << "transform: " << t.m11() << ' ' << t.m12() << ' ' << t.m13() << ' ' << t.m21() << ' ' << t.m22()
              << ' ' << t.m23() << ' ' << t.m31() << ' ' << t.m32() << ' ' << t.m33() << "\n";
    return show(&dialog, o);
  }
  if (o.kind == "blend") {
    if (targets.size() < 2) {
      std::cerr << "kestrel-gui-dev dialog blend: two fonts are needed\n";
      return 1;
    }
    FilterBlend dialog(targets[0], targets[1]);
    selectPreviewSize(dialog, o.size);
    dialog.preview->setText(o.text);
    if (o.value) dialog.position->setValue(*o.value);
    std::cout << "pairs: " << dialog.sampler().size() << "\nposition: " << dialog.valuePosition->text().toStdString()
              << "\nbuilds: " << dialog.previewBuilds() << "\n";
    timeSliderMoves(dialog, dialog.preview, o.moves,
                    [&](int) { dialog.position->setValue(dialog.position->value() == 250 ? 750 : 250); });
    return show(&dialog, o);
  }
  if (o.kind == "blur") {
    const std::optional<ku::Package> package = targets.first()->package();
    FilterBlur dialog(package ? &*package : nullptr);
    if (o.radius >= 0) dialog.sliderRadius->setValue(o.radius);
    if (o.brightness >= 0) dialog.sliderBrighness->setValue(o.brightness);
    if (!o.glyph.isEmpty()) {
      dialog.editGlyphName->setText(o.glyph);
      dialog.changedGlyphName(o.glyph);
    }
    std::cout << "glyph: " << (dialog.previewGlyph() ? dialog.previewGlyph()->name : std::string("(none)"))
              << "\nradius: " << dialog.radius() << "\nbrightness: " << dialog.brightness() << "\n";
    return show(&dialog, o);
  }
  std::cerr << "kestrel-gui-dev dialog: unknown kind '" << o.kind << "'\n";
  return dialogUsage();
}
