// kestrel-dev convert: reads a font with the OpenType importer and writes it
// the way the conversion driver does, chosen by the output's extension.
#include "convert.h"

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "model/font.h"
#include "model/options.h"
#include "model/package.h"
#include "model/programlog.h"
#include "model/style.h"
#include "opentype/core/exception.h"
#include "opentype/export/exportoptions.h"
#include "opentype/import/parser.h"
#include "opentype/export/writer.h"
#include "postscript/type1/t1files.h"
#include "opentype/sfnt/collection.h"
#include "startup.h"

namespace {

int convertUsage() {
  std::cerr << "usage: kestrel-dev convert [--face N] [--no-raw-layout] [--timing] IN OUT\n"
               "  IN    an OpenType/TrueType font or collection (--face picks the font)\n"
               "  OUT   .ttf (TrueType outlines), .otf (PostScript outlines), .pfb (Type 1\n"
               "        with .afm, .pfm and .inf beside it) or .pfa (Type 1 in ASCII with .afm)\n"
               "  --no-raw-layout  compile GSUB/GPOS/GDEF from the layout model instead of\n"
               "                   copying the source's tables\n"
               "  --timing         print import and export times to standard error\n";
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

}  // namespace

int runConvert(int argc, char** argv) {
  long face = 0;
  bool rawLayout = true;
  bool timing = false;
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
    } else if (arg == "--timing") {
      timing = true;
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
  if (ext != ".ttf" && ext != ".otf" && !type1) {
    std::cerr << "kestrel-dev: cannot tell the output format of " << outPath << " (use .ttf, .otf, .pfb or .pfa)\n";
    return 2;
  }

  startUp();
  ot::toolId = ot::applicationToolId();

  std::ifstream in(inPath, std::ios::binary);
  if (!in) {
    std::cerr << "kestrel-dev: cannot open " << inPath << '\n';
    return 1;
  }
  const ot::FaceLocation location = ot::locateFace(in, face);
  switch (location.result) {
    case ot::FaceLocation::kFound:
      break;
    case ot::FaceLocation::kNotACollection:
      std::cerr << "kestrel-dev: --face " << face << " given for a file that is not a collection\n";
      return 1;
    case ot::FaceLocation::kNoSuchFace:
    case ot::FaceLocation::kOutsideTheFile:
      std::cerr << "kestrel-dev: the collection has no face " << face << '\n';
      return 1;
    case ot::FaceLocation::kUnreadable:
      std::cerr << "kestrel-dev: cannot read " << inPath << '\n';
      return 1;
  }
  const uint32_t start = location.offset;
  in.seekg(start);

  auto font = ku::Ref<ku::Font>::adopt(new ku::Font);
  auto style = ku::Ref<ku::Style>::adopt(new ku::Style);
  ku::Package package(style.get(), font.get());

  auto importStart = std::chrono::steady_clock::now();
  bool isCff = false;
  {
    ot::Parser parser(package, &in, start, 0);
    if (!parser.parse(ku::Options::OTImport())) {
      std::cerr << "kestrel-dev: cannot read " << inPath << " as an OpenType font";
      if (const int code = parser.errorCode())
        std::cerr << " (error " << code << ": " << ot::Exception::condition(code) << ")";
      std::cerr << '\n';
      return 1;
    }
    isCff = parser.isCff();
  }
  double importMs = millisecondsSince(importStart);
  // What the loader records about an sfnt file source.
  font->sourceKind = isCff ? ku::Font::kSourceOpenTypeCff : ku::Font::kSourceTrueType;
  style->sourceKind = font->sourceKind;

  ku::Options::OpenType options = ot::optionsForProfile(ext == ".otf", font->sourceKind);
  options.keepRawLayout = rawLayout;
  ot::prepareStyleForExport(*style);

  auto exportStart = std::chrono::steady_clock::now();
  bool ok = type1 ? t1::writeType1Files(package, outPath) : ot::writeFontFile(*font, *style, outPath, options);
  double exportMs = millisecondsSince(exportStart);
  if (timing) {
    std::cerr << "glyphs " << font->glyphs.size() << "\nimport-ms " << importMs << "\nexport-ms " << exportMs
              << '\n';
  }
  if (!ok) {
    std::cerr << "kestrel-dev: writing " << outPath << " failed\n";
    return 1;
  }
  return 0;
}
