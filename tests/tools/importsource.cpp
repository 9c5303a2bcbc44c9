#include "importsource.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iostream>

#include "io/ioexception.h"
#include "io/mac/macexception.h"
#include "model/font.h"
#include "model/style.h"
#include "otcore/exception.h"
#include "opentype/sfnt/collection.h"

int loadFace(const std::string& path, long face, const std::string& command, LoadedFace& out) {
  out.loader = std::make_unique<io::Parser>(path);
  bool handled = false;
  // A collection's face alone: its sisters may be many and large.
  std::ifstream probe(path, std::ios::binary);
  const ot::FaceLocation collection = ot::locateFace(probe, 0);
  probe.close();
  std::size_t index = static_cast<std::size_t>(face);
  try {
    if (collection.isCollection) {
      if (face < 0 || static_cast<std::uint64_t>(face) >= collection.faceCount) {
        std::cerr << command << ": " << path << " has no face " << face << '\n';
        return 1;
      }
      handled = out.loader->parseCollectionFace(static_cast<std::uint32_t>(face));
      index = 0;
    } else {
      // The faces after the one asked for are not read.
      if (face >= 0) out.loader->setFaceLimit(static_cast<std::size_t>(face) + 1);
      handled = out.loader->parse(nullptr);
    }
  } catch (const io::Exception& e) {
    if (e.code == io::Exception::kUnreadablePath) {
      std::cerr << command << ": cannot open " << path << '\n';
    } else {
      e.print();
      std::cerr << command << ": cannot read " << path << " (error " << e.code << ")\n";
    }
    return 1;
  } catch (const ot::Exception& e) {
    e.print();
    std::cerr << command << ": cannot read " << path << '\n';
    return 1;
  } catch (const mac::Exception& e) {
    e.print();
    std::cerr << command << ": cannot read " << path << " (error " << e.code << ")\n";
    return 1;
  }
  const auto& packages = out.loader->packages();
  if (!handled || packages.empty()) {
    std::cerr << command << ": cannot read " << path << " as a font";
    if (int code = out.loader->lastErrorCode())
      std::cerr << " (error " << code << ": " << ot::Exception::condition(code) << ")";
    std::cerr << '\n';
    return 1;
  }
  if (face < 0 || index >= packages.size()) {
    if (face > 0 && packages.size() == 1)
      std::cerr << command << ": --face " << face << " given for a file that is not a collection\n";
    else
      std::cerr << command << ": " << path << " has no face " << face << '\n';
    return 1;
  }
  out.package = packages[index];
  out.variations = out.loader->variations(index);
  return 0;
}

std::string outlineKind(const ku::Package& package) {
  const ku::Font& font = *package.font;
  switch (font.sourceKind) {
    case ku::Font::kSourceType1:
    case ku::Font::kSourceType1Resource:
      return "type1";
    case ku::Font::kSourceOpenTypeCff:
      return "cff";
    case ku::Font::kSourceTrueType:
      return "truetype";
    default: {
      const auto& tables = font.sourceTables;
      const bool cff = std::find(tables.begin(), tables.end(), "CFF ") != tables.end() ||
                       std::find(tables.begin(), tables.end(), "CFF2") != tables.end();
      return cff ? "cff" : "truetype";
    }
  }
}
