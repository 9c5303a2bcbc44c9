#include "postscript/type1/t1files.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "layout/fontfeatures.h"
#include "model/programlog.h"
#include "model/style.h"
#include "layout/kerningmap.h"
#include "model/font.h"
#include "postscript/picturetrace.h"
#include "postscript/type1/afmdata.h"
#include "postscript/type1/t1parser.h"

namespace t1 {

namespace {

std::string lowerExtension(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  for (char& c : ext)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// Writes the program and its metrics companions under their temporary
// names; false, with a log line, when one of them failed.
bool writeType1Temporaries(const ku::Package& package, const std::string& path, bool pfa,
                           const std::vector<std::string>& temporaries, ProgressCallback progress,
                           std::time_t creationTime, const Type1Hinting& hinting) {
  bool ok = true;
  ku::Rect fontBox;
  // The metrics files name and encode the glyphs as the program does: the
  // writer hands its names and encoding on.
  std::unique_ptr<GlyphNames> names;
  Type1Encoding encoding;
  {
    std::ofstream out(temporaries[0], std::ios::binary | std::ios::trunc);
    if (!out) {
      logLine("Error: cannot create the file " + temporaries[0]);
      return false;
    }
    ku::Options::Type1 options;
    options.ascii = pfa;
    options.hexEexec = pfa;
    options.autohint = hinting.autohint;
    Writer writer(package, &out);
    writer.impl().setAutohintOptions(hinting.options);
    writer.setProgressCallback(std::move(progress));
    if (creationTime >= 0)
      writer.impl().setCreationTime(creationTime);
    ok = writer.write(options);
    fontBox = writer.fontBBox();
    names = writer.impl().takeGlyphNames();
    encoding = writer.impl().takeEncoding();
    out.close();
    if (ok && !out) {
      logLine("Error: writing " + temporaries[0] + " failed");
      ok = false;
    }
  }
  if (ok) {
    AFMData metrics(&package, names.get(), names ? &encoding : nullptr);
    // The program's box is in font units; the metrics files use a 1000-unit em.
    const double unitsPerEm = package.style->metrics.unitsPerEm > 0 ? package.style->metrics.unitsPerEm : 1000;
    if (fontBox.isValid()) {
      double s = 1000 / unitsPerEm;
      metrics.fontBBox = ku::Rect(fontBox.x0 * s, fontBox.y0 * s, fontBox.x1 * s, fontBox.y1 * s);
    }
    std::ofstream afm(temporaries[1], std::ios::binary | std::ios::trunc);
    std::ofstream pfm, inf;
    if (!pfa) {
      pfm.open(temporaries[2], std::ios::binary | std::ios::trunc);
      inf.open(temporaries[3], std::ios::binary | std::ios::trunc);
    }
    ok = afm.good() && (pfa || (pfm.good() && inf.good()));
    if (ok)
      ok = metrics.write(&afm, pfa ? nullptr : &pfm, pfa ? nullptr : &inf);
    afm.close();
    pfm.close();
    inf.close();
    if (!ok || !afm || (!pfa && (!pfm || !inf))) {
      logLine("Error: writing the metrics files of " + path + " failed");
      ok = false;
    }
  }
  return ok;
}

}  // namespace

std::vector<std::string> type1FilePaths(const std::string& path) {
  std::vector<std::string> finals{path};
  auto beside = [&](const char* ext) { return std::filesystem::path(path).replace_extension(ext).string(); };
  finals.push_back(beside(".afm"));
  // The ASCII form goes with its metrics alone.
  if (lowerExtension(path) != ".pfa") {
    finals.push_back(beside(".pfm"));
    finals.push_back(beside(".inf"));
  }
  return finals;
}

bool writeType1Files(const ku::Package& package, const std::string& path, ProgressCallback progress,
                     std::time_t creationTime, const Type1Hinting& hinting) {
  if (!package.font || !package.style)
    return false;
  if (ps::picturesDrawNothing({package.font->glyphs.begin(), package.font->glyphs.end()})) {
    ps::logNothingDrawn();
    return false;
  }
  const bool pfa = lowerExtension(path) == ".pfa";
  const std::vector<std::string> finals = type1FilePaths(path);
  std::vector<std::string> temporaries;
  for (const std::string& f : finals)
    temporaries.push_back(f + ".tmp");

  bool ok = false;
  try {
    ok = writeType1Temporaries(package, path, pfa, temporaries, std::move(progress), creationTime, hinting);
  } catch (...) {
    // The caller reports the failure; what was begun must not stay behind
    // looking like output.
    std::error_code ignored;
    for (const std::string& t : temporaries)
      std::filesystem::remove(t, ignored);
    throw;
  }
  std::error_code ec;
  for (std::size_t i = 0; ok && i < finals.size(); ++i) {
    std::filesystem::rename(temporaries[i], finals[i], ec);
    if (ec) {
      logLine("Error: cannot rename " + temporaries[i] + " to " + finals[i] + ": " + ec.message());
      ok = false;
      // Files already renamed would pair with an older companion: take
      // them back.
      for (std::size_t k = 0; k < i; ++k)
        std::filesystem::remove(finals[k], ec);
    }
  }
  if (!ok)
    for (const std::string& t : temporaries)
      std::filesystem::remove(t, ec);
  return ok;
}

namespace {

// The companion of `path` with that extension, in lower or upper case;
// empty when there is none.
std::string companion(const std::string& path, const char* ext) {
  std::filesystem::path p(path);
  std::error_code ec;
  for (bool upper : {false, true}) {
    std::string e = ext;
    if (upper)
      for (char& c : e) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::filesystem::path candidate = p;
    candidate.replace_extension(e);
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate.string();
  }
  return {};
}

}  // namespace

bool isType1Path(const std::string& path) {
  const std::string ext = lowerExtension(path);
  return ext == ".pfb" || ext == ".pfa" || ext == ".t1";
}

bool readType1Files(ku::Package& package, const std::string& path, const ku::Options::T1Import& options) {
  return readType1Files(package, path, options, nullptr);
}

bool readType1Files(ku::Package& package, const std::string& path, const ku::Options::T1Import& options,
                    Type1Reading* reading) {
  if (!package.font || !package.style) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    logLine("Error while opening T1 font: cannot open " + path);
    return false;
  }
  return readType1Stream(package, in, path, options, reading);
}

bool readType1Stream(ku::Package& package, std::istream& in, const std::string& path,
                     const ku::Options::T1Import& options, Type1Reading* reading) {
  if (!package.font || !package.style) return false;
  ku::Font& font = *package.font;
  ku::Style& style = *package.style;
  Parser parser(package, &in);
  try {
    if (!parser.parse(options)) {
      logLine("Error while opening T1 font: " + path + " holds no font program");
      return false;
    }
  } catch (const Exception& e) {
    logLine("Error while opening T1 font: " + std::to_string(e.code) + " (" + path + ")");
    return false;
  }
  if (font.glyphs.empty() && !options.skipGlyphs) {
    logLine("Error while opening T1 font: " + path + " has no glyphs");
    return false;
  }
  font.init();
  font.sourceKind = ku::Font::kSourceType1;
  style.sourceKind = font.sourceKind;
  font.path = path;
  style.path = path;

  // What the names of the font dictionary give; the loader refines them.
  const T1Data& names = parser.data();
  style.names.postScriptName = names.fontName;
  style.names.fullName = names.fullName;
  if (!names.familyName.empty()) style.names.family = names.familyName;
  if (!names.weight.empty()) style.names.parseWeight(names.weight);
  style.completeNames();

  AFMData metrics;
  bool haveMetrics = false;
  if (std::string afm = companion(path, ".afm"); !afm.empty()) {
    std::ifstream file(afm, std::ios::binary);
    haveMetrics = Parser::readAfm(file, metrics);
    if (!haveMetrics) logLine("Warning: the metrics file " + afm + " ends early; its values are not used");
    if (haveMetrics)
      if (std::string inf = companion(path, ".inf"); !inf.empty()) {
        std::ifstream infFile(inf, std::ios::binary);
        Parser::readInf(infFile, metrics);
      }
  }
  if (!haveMetrics)
    if (std::string pfm = companion(path, ".pfm"); !pfm.empty()) {
      metrics = AFMData();
      std::ifstream file(pfm, std::ios::binary);
      haveMetrics = Parser::readPfm(file, metrics);
      if (!haveMetrics) logLine("Warning: cannot read the metrics file " + pfm);
    }
  if (reading) {
    reading->fullName = names.fullName;
    reading->fontName = names.fontName;
    reading->familyName = names.familyName;
    reading->weight = names.weight;
    reading->isFixedPitch = parser.dict().isFixedPitch.value_or(false);
    reading->metrics = metrics;
    reading->haveMetrics = haveMetrics;
  }
  if (haveMetrics) {
    metrics.applyMetrics(&style);
    if (!metrics.kerning.empty()) {
      metrics.scaleKerning(style.metrics.unitsPerEm / 1000);
      ku::registerGlyphs(font.features);
      std::size_t before = metrics.kerning.size();
      ot::kerningFromPairs(font.features.editKerning(), metrics.kerning);
      std::size_t kept = font.features.kerning().size();
      if (kept < before)
        logLine("Warning: " + std::to_string(before - kept) + " kerning pair(s) of the metrics file of " + path +
                " name glyphs the font lacks or repeat a pair; left out");
    }
    if (metrics.verticalKerningLeftOut)
      logLine("Warning: " + std::to_string(metrics.verticalKerningLeftOut) + " vertical kerning value(s) of the " +
              "metrics file of " + path + " are left out; the font keeps horizontal kerning only");
  }
  return true;
}

}  // namespace t1
