// kestrel-dev convert: reads a font with the OpenType importer and writes it
// the way the conversion driver does, chosen by the output's extension.
#include "convert.h"
#include "layout_xml.h"

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "layout/fontfeatures.h"
#include "model/font.h"
#include "model/options.h"
#include "model/package.h"
#include "model/programlog.h"
#include "model/style.h"
#include "opentype/cff/cffbuilder.h"
#include "otcore/exception.h"
#include "opentype/export/exportoptions.h"
#include "opentype/export/writer.h"
#include "postscript/type1/t1files.h"
#include "importsource.h"
#include "startup.h"
#include "web/eotwriter.h"
#include "web/svgwriter.h"
#include "web/woffwriter.h"

namespace {

int convertUsage() {
  std::cerr << "usage: kestrel-dev convert [--face N] [--no-raw-layout] [--cff] [--sbix] [--colr] [--svg] [--svg-pictures] [--timing] [--kit-ttf PATH] [--fea FILE]\n"
               "       [--fea-root DIR] [--layout-xml FILE] [--no-cff-builder] [--fail-cff-builder] [--no-autohint]\n"
               "       [--hinter outline|ac] [--strip-hints] [--no-trace] [--no-tt-hinting] [--tt-flags WORD] [--read-again] IN OUT\n"
               "  IN    a font file, folder or zip archive, read as the application reads\n"
               "        it: OpenType/TrueType fonts and collections, WOFF, Embedded OpenType\n"
               "        (.eot), Type 1 (.pfb, .pfa, .t1; a .afm or .pfm beside it is read too),\n"
               "        BMFont text (.txt, .fnt); --face N picks the N-th font read (a collection's\n"
               "        face, a font of the folder or archive)\n"
               "  OUT   .ttf (TrueType outlines), .otf (PostScript outlines), .woff (TrueType\n"
               "        outlines, as the web-font kit writes it), .pfb (Type 1 with .afm, .pfm\n"
               "        and .inf beside it), .pfa (Type 1 in ASCII with .afm) or .eot (TrueType\n"
               "        outlines, MicroType Express compressed and XOR-obfuscated, as the\n"
               "        web-font kit writes it) or .svg (the web-font kit's SVG font)\n"
               "  --kit-ttf PATH   with .eot output: also save the uncompressed sfnt there\n"
               "  --no-raw-layout  compile GSUB/GPOS/GDEF from the layout model instead of\n"
               "                   copying the source's tables\n"
               "  --cff            .woff with PostScript outlines (as in .otf)\n"
               "  --sbix           write the glyph pictures in an 'sbix' table, as the\n"
               "                   \"-sbix.ttf\" colour companion does (.ttf only)\n"
               "  --colr           write the colour layers in 'COLR' and 'CPAL' tables, as\n"
               "                   the \"-COLR.ttf\" colour companion does (.ttf only)\n"
               "  --svg            write the colour layers and pictures as an 'SVG ' table, as\n"
               "                   the \"-SVG.ttf\" colour companion does\n"
               "  --svg-pictures   with .svg output: each glyph's layers as picture content of\n"
               "                   its element, not its outline as path data\n"
               "  --timing         print import and export times to standard error\n"
               "  --fea FILE       compile this feature file into the font's GSUB, GPOS and\n"
               "                   GDEF before writing (its includes are read beside it)\n"
               "  --fea-root DIR   read the feature file's includes from DIR instead (a UFO's\n"
               "                   features.fea includes from the UFO's parent folder)\n"
               "  --layout-xml FILE read this TTX-style GSUB/GPOS/GDEF document into the\n"
               "                   font's layout before writing; the tables come from the model\n"
               "  --no-cff-builder PostScript outlines from the built-in encoder, not the CFF\n"
               "                   builder\n"
               "  --fail-cff-builder  make the CFF builder fail (checks its fallback)\n"
               "  --no-autohint    no PostScript autohinting (.otf, .pfb, .pfa)\n"
               "  --hinter outline|ac  the PostScript autohinter to use\n"
               "  --strip-hints    drop the glyphs' hints and hint commands after loading\n"
               "  --no-trace       leave pictures untraced in .ttf, .otf and .woff output\n"
               "  --no-tt-hinting  no TrueType instructions, cvt, fpgm or prep (.ttf, .woff)\n"
               "  --tt-flags WORD  the TrueType autohinter's six flags as bits 0-5 (default 59)\n"
               "  --read-again     write the face as read again from where it came from (the\n"
               "                   archive and its entries, a fresh temporary folder), as the\n"
               "                   conversion list reads a face its cache let go\n";
  return 2;
}

std::string lowerExtension(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = path.substr(dot);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// CPU time of the whole process (every thread) since `start`: unlike the
// wall clock it does not grow when other programs share the cores.
double cpuMillisecondsSince(std::clock_t start) {
  return 1000.0 * static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
}

}  // namespace

bool writeEditedFont(ku::Package& package, const std::string& outPath) {
  const std::size_t dot = outPath.find_last_of('.');
  std::string ext = dot == std::string::npos ? std::string() : outPath.substr(dot);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  ku::Options::OpenType options = ot::optionsForProfile(ext == ".otf", package.font->sourceKind);
  ot::prepareStyleForExport(*package.style);
  if (writeByExtension(package, outPath, options)) return true;
  std::cerr << "kestrel-dev: writing " << outPath << " failed\n";
  return false;
}

bool writeByExtension(ku::Package& package, const std::string& outPath, const ku::Options::OpenType& options,
                      const std::string& kitTtf, const t1::Type1Hinting* type1Hinting, bool svgPictures) {
  const std::string ext = lowerExtension(outPath);
  ku::Font* font = package.font.get();
  ku::Style* style = package.style.get();
  if (ext == ".eot") {
    eot::Options eotOptions;
    eotOptions.openType = options;
    return eot::writeEotFile(package, outPath, eotOptions, kitTtf);
  }
  if (ext == ".pfb" || ext == ".pfa") {
    return t1::writeType1Files(package, outPath, {}, -1, type1Hinting ? *type1Hinting : t1::Type1Hinting());
  }
  if (ext == ".svg") return svg::writeSvgFile(package, outPath, svgPictures);
  if (ext == ".woff") return woff::writeWoffFile(*font, *style, outPath, options);
  return ot::writeFontFile(*font, *style, outPath, options);
}

void stripGlyphHints(ku::Font& font) {
  for (ku::Glyph* glyph : font.glyphs) {
    if (!glyph || !std::as_const(*glyph).findKumoData()) continue;
    for (ku::Layer& layer : glyph->findKumoData()->editLayers()) {
      layer.hints.clear();
      layer.hintCommands.clear();
    }
  }
}

int runConvert(int argc, char** argv) {
  long face = 0;
  bool rawLayout = true;
  bool timing = false;
  std::string kitTtf;
  std::string feaPath;
  std::string feaRoot;
  std::string layoutXmlPath;
  bool cffWoff = false;
  bool sbix = false;
  bool colr = false;
  bool svgTable = false;
  bool svgPictures = false;
  bool cffBuilder = true;
  bool autohint = true;
  bool stripHints = false;
  std::string hinter;
  bool trace = true;
  bool ttHinting = true;
  bool readAgain = false;
  int ttFlags = -1;
  std::string paths[2];
  int pathCount = 0;
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--face" && i + 1 < argc) {
      char* end = nullptr;
      face = std::strtol(argv[++i], &end, 10);
      if (!end || *end) return convertUsage();
    } else if (arg == "--no-raw-layout") {
      rawLayout = false;
    } else if (arg == "--cff") {
      cffWoff = true;
    } else if (arg == "--sbix") {
      sbix = true;
    } else if (arg == "--colr") {
      colr = true;
    } else if (arg == "--svg") {
      svgTable = true;
    } else if (arg == "--svg-pictures") {
      svgPictures = true;
    } else if (arg == "--timing") {
      timing = true;
    } else if (arg == "--fea" && i + 1 < argc) {
      feaPath = argv[++i];
    } else if (arg == "--fea-root" && i + 1 < argc) {
      feaRoot = argv[++i];
      if (!feaRoot.empty() && feaRoot.back() != '/') feaRoot += '/';
    } else if (arg == "--layout-xml" && i + 1 < argc) {
      layoutXmlPath = argv[++i];
    } else if (arg == "--no-cff-builder") {
      cffBuilder = false;
    } else if (arg == "--no-autohint") {
      autohint = false;
    } else if (arg == "--strip-hints") {
      stripHints = true;
    } else if (arg == "--hinter" && i + 1 < argc) {
      hinter = argv[++i];
      if (hinter != "outline" && hinter != "ac") return convertUsage();
    } else if (arg == "--no-trace") {
      trace = false;
    } else if (arg == "--no-tt-hinting") {
      ttHinting = false;
    } else if (arg == "--read-again") {
      readAgain = true;
    } else if (arg == "--tt-flags" && i + 1 < argc) {
      char* end = nullptr;
      const unsigned long word = std::strtoul(argv[++i], &end, 0);
      if (!end || *end || word > 63) return convertUsage();
      ttFlags = static_cast<int>(word);
    } else if (arg == "--fail-cff-builder") {
      CffBuilder::forceFailure(true);
    } else if (arg == "--kit-ttf" && i + 1 < argc) {
      kitTtf = argv[++i];
    } else if (!arg.empty() && arg[0] == '-') {
      return convertUsage();
    } else if (pathCount < 2) {
      paths[pathCount++] = arg;
    } else {
      return convertUsage();
    }
  }
  if (pathCount != 2) return convertUsage();
  const std::string& inPath = paths[0];
  const std::string& outPath = paths[1];

  const std::string ext = lowerExtension(outPath);
  const bool type1 = ext == ".pfb" || ext == ".pfa";
  const bool eotOut = ext == ".eot";
  const bool woffOut = ext == ".woff";
  const bool svgOut = ext == ".svg";
  if (cffWoff && !woffOut) return convertUsage();
  if (ext != ".ttf" && ext != ".otf" && !woffOut && !type1 && !eotOut && !svgOut) {
    std::cerr << "kestrel-dev: cannot tell the output format of " << outPath
              << " (use .ttf, .otf, .woff, .pfb, .pfa, .eot or .svg)\n";
    return 2;
  }

  startUp();
  ot::toolId = ot::applicationToolId();

  auto importStart = std::chrono::steady_clock::now();
  const std::clock_t importCpuStart = std::clock();
  // Any file, folder or archive, read as the application reads it.
  // The model lives until the process ends and is never torn down: freeing
  // millions of outline nodes one by one costs a big font a tenth of its
  // conversion time, and the system takes the memory back at exit anyway.
  static LoadedFace* const held = new LoadedFace;
  LoadedFace& loaded = *held;
  if (int status = loadFace(inPath, face, "kestrel-dev", loaded); status != 0) return status;
  if (readAgain) {
    // The first reading is let go whole (its unpacked files are gone
    // already) before the face is read again from its record alone.
    const io::SourceRecord record = io::SourceRecord::of(*loaded.package.style);
    loaded.package = ku::Package();
    loaded.loader->clear();
    if (!io::readSource(record, nullptr, loaded.package) || !loaded.package.font) {
      std::cerr << "kestrel-dev: " << record.displayName() << " could not be read again\n";
      return 1;
    }
  }
  ku::Package& package = loaded.package;
  ku::Font* font = package.font.get();
  ku::Style* style = package.style.get();
  double importMs = millisecondsSince(importStart);
  double importCpuMs = cpuMillisecondsSince(importCpuStart);
  if (!feaPath.empty()) {
    std::ifstream fea(feaPath, std::ios::binary);
    if (!fea) {
      std::cerr << "kestrel-dev: cannot open " << feaPath << '\n';
      return 1;
    }
    const std::size_t slash = feaPath.find_last_of('/');
    const std::string folder = !feaRoot.empty()           ? feaRoot
                               : slash == std::string::npos ? std::string()
                                                            : feaPath.substr(0, slash + 1);
    // A failed compile is logged and leaves the font without compiled tables.
    ku::compileFeatures(font->features, &fea, style->names.postScriptName, folder);
    // The compiled tables replace whatever layout the source carried.
    rawLayout = false;
  }

  if (!layoutXmlPath.empty()) {
    // The document replaces the source's GSUB and GPOS (and GDEF when it
    // has one); the tables are then written from the model.
    if (!readLayoutXmlFile(*font, layoutXmlPath)) {
      std::cerr << "kestrel-dev: reading layout XML " << layoutXmlPath << " failed\n";
      return 1;
    }
    rawLayout = false;
  }

  ku::Options::OpenType options = ot::optionsForProfile(ext == ".otf" || (woffOut && cffWoff), font->sourceKind);
  options.keepRawLayout = rawLayout;
  options.sbix = sbix;
  options.colr = colr;
  options.svg = svgTable;
  options.useCffBuilder = options.useCffBuilder && cffBuilder;
  if (!autohint) options.ttAutohint = false;
  if (!ttHinting) options.ttHinting = false;
  if (ttFlags >= 0) options.ttAutohintOptions.setFlags(static_cast<std::uint32_t>(ttFlags));
  if (!hinter.empty()) options.psAutohint.useAdobe = hinter == "ac";
  if (stripHints) stripGlyphHints(*font);
  options.tracePictures = options.tracePictures && trace;
  // The sfnt roads derive the range bits and leave the Type 1 encoding
  // behind; Type 1 and SVG output keep the style's encoding as it is.
  if (!type1 && !svgOut) ot::prepareStyleForExport(*style);

  auto exportStart = std::chrono::steady_clock::now();
  t1::Type1Hinting type1Hinting;
  type1Hinting.autohint = autohint;
  type1Hinting.options = options.psAutohint;
  const bool ok = writeByExtension(package, outPath, options, kitTtf, &type1Hinting, svgPictures);
  double exportMs = millisecondsSince(exportStart);
  if (timing) {
    std::cerr << "glyphs " << font->glyphs.size() << "\nimport-ms " << importMs << "\nimport-cpu-ms " << importCpuMs
              << "\nexport-ms " << exportMs << '\n';
  }
  if (!ok) {
    std::cerr << "kestrel-dev: writing " << outPath << " failed\n";
    return 1;
  }
  return 0;
}
