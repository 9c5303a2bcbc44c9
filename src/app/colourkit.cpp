// Outputs of one target that are more than one file: the colour-font
// companions written beside an OpenType output, and the web-font kit.
// First: Qt's "emit" keyword macro would hide the writer's member of that name.
#include "opentype/export/writer.h"

#include "app/colourkit.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/mainwindow.h"
#include "appmodel/ctargetitem.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/programlog.h"
#include "otcore/exception.h"
#include "outline/tracer.h"
#include "web/eotwriter.h"
#include "web/svgwriter.h"
#include "web/woffexception.h"
#include "web/woffwriter.h"
#include "workspace2/kudrawer.h"

#include <QFile>
#include <QSettings>

namespace kit {

namespace {

// The names of the files written for a base path.
const char* const kSvgCompanion = "-SVG.ttf";
const char* const kColrCompanion = "-COLR.ttf";
const char* const kSbixCompanion = "-sbix.ttf";
const char* const kKitSuffixes[] = {".eot", ".ttf", ".woff", ".svg", ".css", ".html"};
enum KitFile { kEot, kTtf, kWoff, kSvg, kCss, kHtml };

// Which companions a font gets: pictures give SVG and sbix, colours
// without pictures all three, a plain font none.
struct Companions {
  bool svg = false;
  bool colr = false;
  bool sbix = false;
};
Companions companionsOf(const ku::Font& font) {
  const bool pictures = font.hasPictures();
  const bool colours = !pictures && font.hasColors();
  return {pictures || colours, colours, pictures || colours};
}

const char* const kBody = "Body";
const char* const kBlack = "Black";

// The size a colour glyph is rendered at to trace its plain outline.
constexpr double kFallbackPixelsPerEm = 300.0;
constexpr int kDefaultSbixPixelsPerEm = 300;

std::string pathText(const QString& path) { return QFile::encodeName(path).toStdString(); }

// Hands the caller's callback to the writers and remembers whether it asked
// to stop, so that the steps after a stop are not even begun.
class StopWatch {
 public:
  explicit StopWatch(ot::ProgressCallback callback) : callback_(std::move(callback)) {}
  ot::ProgressCallback callback() {
    return [this](int stage, int percent) {
      if (!stopped_ && callback_ && callback_(stage, percent)) stopped_ = true;
      return stopped_;
    };
  }
  bool stopped() const { return stopped_; }
  // Between two steps that report no progress of their own: asks the
  // caller (its window stays live) whether to stop.
  bool poll() { return callback()(0, 100); }
  // Glyph `done` of `total` of a step that works per glyph (a picture
  // drawn or traced takes milliseconds): reports as the writers do, every
  // few glyphs, and tells whether to stop.
  bool glyphDone(std::size_t done, std::size_t total) {
    if (stopped_ || total == 0 || done % ot::FontFile::kProgressEvery != 0) return stopped_;
    return callback()(ot::FontFile::kColourProgressStage, static_cast<int>(100 * std::min(done, total) / total));
  }

 private:
  ot::ProgressCallback callback_;
  bool stopped_ = false;
};

// The options of one file: the given ones with the colour flags of that
// file and whether pictures are traced into outlines.
ku::Options::OpenType fileOptions(ku::Options::OpenType options, bool sbix, bool colr, bool svg, bool trace) {
  options.sbix = sbix;
  options.colr = colr;
  options.svg = svg;
  options.tracePictures = trace;
  return options;
}

// A copy of the font sharing every glyph but the one at `it`, which it
// replaces by a copy of its own that may be edited (same name and index).
ku::Glyph* ownGlyph(ku::Font::GlyphList::iterator it) {
  ku::Glyph* original = *it;
  auto* copy = new ku::Glyph(*original, ku::Glyph::ShareData());
  copy->index = original->index;
  copy->name = original->name;
  *it = copy;
  original->remove();
  return copy;
}

// The coloured "Body" of a glyph that has no plain outline ("Black") to
// stand for it where colour is not shown.
bool needsPlainOutline(const ku::Glyph& glyph) {
  const ku::KumoData* kumo = glyph.findKumoData();
  if (!kumo || kumo->findLayer(kBlack)) return false;
  const ku::Layer* body = kumo->findLayer(kBody);
  return body && !body->shapes.empty() && body->hasColors();
}

// Gives the glyph a "Black" layer traced from its rendering; false when it
// cannot be rendered or traced.
bool addTracedPlainOutline(ku::Package& package, ku::Glyph& glyph) {
  ku::Shape rendered;
  if (!renderGlyphImage(rendered, &package, &glyph, kFallbackPixelsPerEm)) return false;
  ku::Shape traced;
  // Its coverage, not its colour: the tracer takes only dark pixels as
  // ink, and a light colour (a yellow face) would be left out of the
  // glyph's plain outline.
  if (!tracer::traceBitmap(tracer::kExportTraceOptions, traced,
                           tracer::coverageInk(rendered.picture, ku::Shape::Coverage::kAlpha)) ||
      traced.contours.empty())
    return false;
  traced.matrix = rendered.matrix;
  ku::KumoData* kumo = glyph.findKumoData();
  ku::Layer& black = kumo->editLayers().emplace_back(kBlack);
  black.thirdFlag = true;  // not the glyph's own drawing: the writer makes it the plain outline
  black.shapes.push_back(std::move(traced));
  glyph.dataUpdated(ku::kKumoGlyphData);
  return true;
}

// The font the COLR companion is written from: the package's own, or a
// copy whose colour glyphs without a plain outline got a traced one.
// `untraced` counts the glyphs that keep their coloured shapes as their
// outline. None when the caller asked to stop.
ku::Ref<ku::Font> colrFont(ku::Package& package, StopWatch& watch, unsigned& untraced) {
  untraced = 0;
  ku::Font& font = *package.font;
  const bool needed = std::any_of(font.glyphs.begin(), font.glyphs.end(),
                                  [](const ku::Glyph* g) { return g && needsPlainOutline(*g); });
  if (!needed) return ku::Ref<ku::Font>::share(&font);
  auto copy = ku::Ref<ku::Font>::adopt(new ku::Font(font));
  ku::Package drawn(package.style.get(), copy.get());
  const std::size_t total = copy->glyphs.size();
  std::size_t done = 0;
  for (auto it = copy->glyphs.begin(); it != copy->glyphs.end(); ++it) {
    if (watch.glyphDone(done++, total)) return {};
    if (!*it || !needsPlainOutline(**it)) continue;
    if (!addTracedPlainOutline(drawn, *ownGlyph(it))) ++untraced;
  }
  copy->rebuildGlyphMaps();
  return copy;
}

// Some glyph of the font has more than one picture, or colours: its sbix
// picture is then its whole drawing, rendered.
bool needsFlattening(const ku::Font& font) {
  return std::any_of(font.glyphs.begin(), font.glyphs.end(), [](const ku::Glyph* g) {
    const ku::KumoData* kumo = g ? g->findKumoData() : nullptr;
    return kumo && (kumo->countPictures() > 1 || kumo->hasColors());
  });
}

// A copy of the font whose picture and colour glyphs are one picture each,
// rendered at that size. None when the caller asked to stop.
ku::Ref<ku::Font> flattenedFont(ku::Package& package, int pixelsPerEm, StopWatch& watch) {
  auto copy = ku::Ref<ku::Font>::adopt(new ku::Font(*package.font));
  ku::Package drawn(package.style.get(), copy.get());
  const std::size_t total = copy->glyphs.size();
  std::size_t done = 0;
  for (auto it = copy->glyphs.begin(); it != copy->glyphs.end(); ++it) {
    if (watch.glyphDone(done++, total)) return {};
    const ku::KumoData* kumo = *it ? std::as_const(**it).findKumoData() : nullptr;
    if (!kumo || !(kumo->hasPictures() || kumo->hasColors())) continue;
    ku::Glyph* glyph = ownGlyph(it);
    flattenGlyphToImage(&drawn, glyph, pixelsPerEm);
    // The picture is the whole drawing now: a plain outline kept beside it
    // would take its place in the written glyph.
    ku::KumoData* flat = glyph->findKumoData();
    const ku::Layer* body = flat ? flat->findLayer(kBody) : nullptr;
    if (body && body->shapes.size() == 1 && !body->shapes.front().picture.isEmpty()) {
      std::erase_if(flat->editLayers(), [](const ku::Layer& l) { return l.name == kBlack; });
      glyph->dataUpdated(ku::kKumoGlyphData);
    }
  }
  copy->rebuildGlyphMaps();
  return copy;
}

void logNotWritten(std::ostream& log, const std::string& path, const std::string& why) {
  log << "Not written: " << path;
  if (!why.empty()) log << " (" << why << ")";
  log << '\n';
  log.flush();
}

// Files written under a name beside their own, "<name>.tmp", and moved to
// their names together once every one is done: until then a file already
// there under one of the names (the user's, in overwrite mode) stays as it
// was. Whatever was not moved in place goes with the staging.
class Staging {
 public:
  Staging() = default;
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;
  ~Staging() { discard(); }

  static std::string stagedName(const std::string& path) { return path + ".tmp"; }
  // `path` was written under its staged name.
  void add(const std::string& path) { paths_.push_back(path); }
  std::size_t size() const { return paths_.size(); }
  // Moves the files to their names in the order they were added; a file
  // that cannot be moved is logged, and it and those after it stay out.
  // Returns how many were moved.
  std::size_t commit() {
    std::size_t moved = 0;
    for (; moved < paths_.size(); ++moved) {
      std::error_code ec;
      const std::string& path = paths_[moved];
      std::filesystem::rename(stagedName(path), path, ec);
      if (ec) {
        logLine("Error: cannot rename " + stagedName(path) + " to " + path + ": " + ec.message());
        break;
      }
    }
    paths_.erase(paths_.begin(), paths_.begin() + static_cast<std::ptrdiff_t>(moved));
    discard();
    return moved;
  }
  void discard() {
    std::error_code ec;
    for (const std::string& path : paths_) std::filesystem::remove(stagedName(path), ec);
    paths_.clear();
  }

 private:
  std::vector<std::string> paths_;
};

// Writes one file under its staged name.
bool writeStaged(ku::Font& font, ku::Style& style, const std::string& path, const ku::Options::OpenType& options,
                 StopWatch& watch, Staging& staging) {
  if (watch.stopped()) return false;
  const bool ok = ot::writeFontFile(font, style, Staging::stagedName(path), options, watch.callback());
  if (ok) staging.add(path);
  return ok;
}

// Writes one companion under its staged name.
bool writeCompanion(ku::Font& font, ku::Style& style, const std::string& path, const ku::Options::OpenType& options,
                    StopWatch& watch, std::ostream& log, Staging& staging) {
  const bool ok = writeStaged(font, style, path, options, watch, staging);
  if (!ok && !watch.stopped()) logNotWritten(log, path, "the OpenType writer failed");
  return ok;
}

// The kit's WOFF: the tables of the .ttf as they stand.
bool writeWoff(const std::string& ttfPath, const std::string& woffPath) {
  return ot::writeThroughTemporary(woffPath, [&](std::iostream& out) {
    std::ifstream in(ttfPath, std::ios::binary);
    if (!in) return false;
    try {
      woff::Opentype2Woff writer(&in);
      return writer.write(&out);
    } catch (const woff::Exception& e) {
      e.print();
    } catch (const ot::Exception& e) {
      e.print();
    }
    return false;
  });
}

bool writeText(const std::string& path, const std::string& text) {
  return ot::writeThroughTemporary(path, [&](std::iostream& out) {
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return static_cast<bool>(out);
  });
}

// Without a callback of the caller's, the writers stop on the window's
// stop flag.
ot::ProgressCallback windowStopFlag() {
  return [](int, int) { return theMainWindow && theMainWindow->stopRequested; };
}

}  // namespace

QStringList colourCompanionPaths(const QString& basePath, const ku::Font& font) {
  const Companions companions = companionsOf(font);
  QStringList paths;
  if (companions.svg) paths.append(basePath + QLatin1String(kSvgCompanion));
  if (companions.colr) paths.append(basePath + QLatin1String(kColrCompanion));
  if (companions.sbix) paths.append(basePath + QLatin1String(kSbixCompanion));
  return paths;
}

QStringList webFontKitPaths(const QString& basePath) {
  QStringList paths;
  for (const char* suffix : kKitSuffixes) paths.append(basePath + QLatin1String(suffix));
  return paths;
}

int sbixPixelsPerEm() {
  bool ok = false;
  const int value = QSettings().value(QStringLiteral("overlayPPM"), kDefaultSbixPixelsPerEm).toInt(&ok);
  // 0 or less would make empty pictures.
  return ok && value > 0 ? value : kDefaultSbixPixelsPerEm;
}

namespace {

// Writes the companions the font calls for under their staged names;
// returns whether every one was written. One that fails does not keep the
// next from being written.
bool writeStagedCompanions(ku::Package& package, const std::string& base, const ku::Options::OpenType& options,
                           StopWatch& watch, std::ostream& log, Staging& staging) {
  ku::Font& font = *package.font;
  ku::Style& style = *package.style;
  const Companions companions = companionsOf(font);
  if (!companions.svg) return true;
  bool all = writeCompanion(font, style, base + kSvgCompanion, fileOptions(options, false, false, true, true), watch,
                            log, staging);

  // Between two companions the window hears a stop, before the next one's
  // font is built (a picture per glyph, some seconds for a large font,
  // which hears it again every few glyphs).
  if (companions.colr && !watch.poll()) {
    unsigned untraced = 0;
    if (ku::Ref<ku::Font> colr = colrFont(package, watch, untraced)) {
      if (untraced > 0)
        log << "COLR companion: " << untraced
            << " colour glyph(s) without a plain outline could not be traced and keep their coloured shapes as "
               "their outline\n";
      all = writeCompanion(*colr, style, base + kColrCompanion, fileOptions(options, false, true, false, false), watch,
                           log, staging) &&
            all;
    }
  }

  if (!watch.poll()) {
    const int pixelsPerEm = sbixPixelsPerEm();
    ku::Ref<ku::Font> sbix =
        needsFlattening(font) ? flattenedFont(package, pixelsPerEm, watch) : ku::Ref<ku::Font>::share(&font);
    if (sbix)
      all = writeCompanion(*sbix, style, base + kSbixCompanion, fileOptions(options, true, false, false, false), watch,
                           log, staging) &&
            all;
  }
  return all && !watch.stopped();
}

}  // namespace

bool writeColourCompanions(ku::Package& package, const QString& basePath, const ku::Options::OpenType& options,
                           std::ostream& log, const ot::ProgressCallback& progress) {
  if (!package.font || !package.style) return false;
  StopWatch watch(progress);
  Staging staging;
  const bool all = writeStagedCompanions(package, pathText(basePath), options, watch, log, staging);
  // A stopped font leaves none of its companions behind.
  if (watch.poll()) return false;
  const std::size_t files = staging.size();
  return staging.commit() == files && all;
}

Written writeColourFont(ku::Package& package, const QString& path, const QString& basePath,
                        const ku::Options::OpenType& options, std::ostream& log, const ot::ProgressCallback& progress) {
  if (!package.font || !package.style) return Written::kNone;
  StopWatch watch(progress);
  Staging staging;
  if (!writeStaged(*package.font, *package.style, pathText(path), options, watch, staging)) return Written::kNone;
  const bool all = writeStagedCompanions(package, pathText(basePath), options, watch, log, staging);
  // Stopped: every file already under one of the names stays as it was.
  if (watch.poll()) return Written::kNone;
  const std::size_t files = staging.size();
  const std::size_t moved = staging.commit();
  if (moved == 0) return Written::kNone;
  return all && moved == files ? Written::kAll : Written::kWithoutSomeCompanions;
}

bool writeWebFontKit(const CTargetItem& target, ku::Package& package, const QString& basePath,
                     const ku::Options::OpenType& options, std::ostream& log, const ot::ProgressCallback& progress) {
  if (!package.font || !package.style) return false;
  const std::string base = pathText(basePath);
  const std::string eotPath = base + kKitSuffixes[kEot];
  const std::string ttfPath = base + kKitSuffixes[kTtf];
  const std::string woffPath = base + kKitSuffixes[kWoff];
  const std::string svgPath = base + kKitSuffixes[kSvg];
  StopWatch watch(progress);
  KitFiles files;

  eot::Options eotOptions;
  eotOptions.openType = fileOptions(options, false, false, false, true);
  eotOptions.compress = true;
  eotOptions.obfuscate = true;
  // A stopped target leaves no part of its kit behind.
  const auto abandon = [&] {
    std::error_code ec;
    if (files.ttf) std::filesystem::remove(ttfPath, ec);
    if (files.eot) std::filesystem::remove(eotPath, ec);
    if (files.woff) std::filesystem::remove(woffPath, ec);
    if (files.svg) std::filesystem::remove(svgPath, ec);
    return false;
  };
  files.eot = eot::writeEotFile(package, eotPath, eotOptions, ttfPath, watch.callback(), &files.ttf);
  if (watch.stopped()) return abandon();
  if (!files.ttf) logNotWritten(log, ttfPath, "the TrueType export failed");
  if (!files.eot) logNotWritten(log, eotPath, "the EOT writer failed");

  if (files.eot && files.ttf) {
    files.woff = writeWoff(ttfPath, woffPath);
    if (!files.woff) logNotWritten(log, woffPath, "the WOFF writer failed");
  } else {
    logNotWritten(log, woffPath, "the EOT step failed");
  }
  if (watch.poll()) return abandon();

  files.svg = svg::writeSvgFile(package, svgPath, false, [&watch] { return watch.poll(); });
  if (watch.stopped()) return abandon();
  if (!files.svg) logNotWritten(log, svgPath, "the SVG font writer failed");

  const KitNames names = kitNames(target, basePath);
  const std::string cssPath = base + kKitSuffixes[kCss];
  const std::string htmlPath = base + kKitSuffixes[kHtml];
  if (!writeText(cssPath, styleSheetText(names, files))) {
    logNotWritten(log, cssPath, "");
    logNotWritten(log, htmlPath, "it goes with the style sheet");
  } else if (!writeText(htmlPath, specimenPageText(names))) {
    logNotWritten(log, htmlPath, "");
  }
  log.flush();
  return files.eot && files.ttf && files.woff && files.svg;
}

bool writeColourCompanions(ku::Package& package, const QString& basePath, const ku::Options::OpenType& options,
                           std::ostream& log) {
  return writeColourCompanions(package, basePath, options, log, windowStopFlag());
}

bool writeWebFontKit(const CTargetItem& target, ku::Package& package, const QString& basePath,
                     const ku::Options::OpenType& options, std::ostream& log) {
  return writeWebFontKit(target, package, basePath, options, log, windowStopFlag());
}

}  // namespace kit
