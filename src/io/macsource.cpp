// Mac resource-fork sources: the fonts of a suitcase, a dfont or an outline
// file, however the fork reached us.
#include <algorithm>
#include <set>

#include "io/ioexception.h"
#include "io/mac/fond.h"
#include "io/mac/hfsfile.h"
#include "io/mac/macexception.h"
#include "io/mac/outlinefile.h"
#include "io/mac/resourcefork.h"
#include "io/parser.h"
#include "model/font.h"
#include "model/namehelpers.h"
#include "model/programlog.h"
#include "model/style.h"
#include "otcore/byteimage.h"
#include "otcore/exception.h"
#include "opentype/import/parser.h"

namespace io {

bool Parser::parseSfntResource(const mac::ResourceFork& fork, const mac::Resource& resource,
                               const mac::FondData* fond) {
  ku::Package package = newPackage();
  ot::ImageInput in(fork.window(resource));
  try {
    ot::Parser parser(package, &in, 0, 0);
    if (!parser.parse(otOptions())) {
      lastErrorCode_ = parser.errorCode();
      logLine("Error: sfnt resource " + std::to_string(resource.id) + " of " + displayPath(file_.path()) +
              " is not a usable font; skipped");
      return false;
    }
    package.font->macFamilyId = fond ? static_cast<std::int16_t>(fond->fontId) : 0;
    append(package, ku::Font::kSourceSfntResource, file_.path(), static_cast<std::int32_t>(resource.dataOffset), 0);
    package.style->completeNames();
    keepVariations(parser);
    return true;
  } catch (const ot::Exception& e) {
    e.print();
    return false;
  }
}

void Parser::applyFondNames(ku::Style* style, const mac::FondData* fond) {
  if (!fond) throw Exception(Exception::kNoFamilyData);
  if (!style) throw Exception(Exception::kNoStyle);
  const double em = style->metrics.unitsPerEm;
  style->metrics.ascender = fond->ascent * em;
  style->metrics.descender = fond->descent * em;
  style->metrics.lineGap = fond->leading * em;
  style->hasMacFamily = true;
  ku::Style::Names& names = style->names;
  const int mode = t1Options().namingMode;
  if (mode == 5) {
    names.legacyFamily = names.family;
    names.legacyStyle = "Regular";
    style->flags.bold = style->flags.italic = false;
  } else if (mode == 2) {
    names.fullName = fond->resourceName;
  } else {
    names.legacyFamily = fond->resourceName;
    style->flags.bold = fond->style.bold;
    style->flags.italic = fond->style.italic;
    names.legacyStyle = ku::styleLinkName(style->flags.bold, style->flags.italic);
  }
  if (t1Options().macFamilyNames) {
    names.macFullName = fond->resourceName;
    names.macFamily = file_.name;
  } else {
    names.macFullName = names.fullName;
    names.macFamily = names.legacyFamily;
  }
  int length = 0, value = 0;
  const int at = ku::findSlopeWord(names.style, length, value);
  names.slope = at >= 0 ? names.style.substr(at, length) : style->flags.italic ? "Italic" : "Plain";
}

bool Parser::parseResourceFork(mac::HfsFile& file) {
  const std::string p = file_.path();
  const std::string shown = displayPath(p);
  if (file.resourceFork().empty()) {
    logLine("Warning: " + shown + " has an empty resource fork; no fonts in it");
    return false;
  }
  mac::ResourceFork fork;
  if (!fork.load(file.forkImage(), shown)) return false;

  // An outline file: its Type 1 program in "POST" resources. A fork without
  // a type (a bare fork file) counts as one when it holds no family.
  const bool family = fork.find("FOND") || fork.find("sfnt");
  if (file.fileType() == "LWFN" || (!family && fork.find("POST"))) {
    std::string program;
    if (!mac::joinPostResources(fork, program, shown)) {
      logLine("Error: the outline file " + shown + " holds no Type 1 program");
      return false;
    }
    return parseType1(p, &program, true, nullptr);
  }

  bool any = false;
  int bitmaps = 0;
  // A map may name the same data under many ids and in many family
  // entries: each sfnt is read once, by where its data lies, and no more
  // of them than a collection may hold.
  std::set<std::uint32_t> sfntRead;
  std::uint32_t tried = 0;  // faces read or tried, outline entries included
  bool capped = false;
  const auto room = [&]() {
    if (faceLimitReached()) return false;
    if (tried >= kMaxCollectionFaces) {
      capped = true;
      return false;
    }
    ++tried;
    return true;
  };
  const auto take = [&](const mac::Resource& sfnt) {
    if (sfntRead.count(sfnt.dataOffset) || !room()) return false;
    sfntRead.insert(sfnt.dataOffset);
    return true;
  };
  for (const mac::Resource& resource : fork.resources()) {
    if (faceLimitReached()) break;
    if (resource.type == "NFNT" || resource.type == "FONT") {
      ++bitmaps;
    } else if (resource.type == "sfnt") {
      if (!take(resource)) continue;
      any = parseSfntResource(fork, resource, nullptr) || any;
    } else if (resource.type == "FOND") {
      mac::Fond fond;
      if (!fond.load(resource, &fork, shown)) continue;
      // A TrueType family lists outline files too; they are rarely shipped
      // with it, so a missing one is said only for a PostScript family.
      const bool trueType = std::any_of(fond.entries.begin(), fond.entries.end(), [](const mac::FontEntry& e) {
        return e.kind == mac::FontEntry::kTrueType;
      });
      for (std::size_t i = 0; i < fond.entries.size(); ++i) {
        const mac::FontEntry& entry = fond.entries[i];
        mac::FondData data;
        if (entry.kind == mac::FontEntry::kTrueType) {
          const mac::Resource* sfnt = fork.findById("sfnt", entry.fontId);
          if (!sfnt || !take(*sfnt)) continue;
          fond.fondData(data, entry);
          any = parseSfntResource(fork, *sfnt, &data) || any;
        } else if (entry.kind == mac::FontEntry::kOutlineFile) {
          if (!room()) continue;
          fond.fondData(data, entry);
          any = readOutlineEntry(data, static_cast<int>(i), !trueType) || any;
        }
      }
    }
  }
  if (capped)
    logLine("Warning: " + shown + " holds more than " + std::to_string(kMaxCollectionFaces) +
            " fonts; the rest are left out");
  if (!any)
    logLine(bitmaps ? "Warning: " + shown + " holds only bitmap fonts; bitmap fonts are not read"
                    : "Warning: " + shown + " holds no fonts");
  return any;
}

bool Parser::readOutlineEntry(const mac::FondData& data, int entry, bool sayMissing) {
  const std::string suitcase = file_.path();
  // Outline files named with the digits and "_" of the font's name kept
  // are looked for first, then under the letters-only name.
  std::string withDigits;
  mac::abbreviateFileName(data.fontName, withDigits, true);
  mac::OutlineFile outline(file_.folder + data.fileName, resourceForkFolder);
  try {
    if (!withDigits.empty() && withDigits != data.fileName) {
      mac::OutlineFile kept(file_.folder + withDigits, resourceForkFolder);
      if (kept.exists()) outline = kept;
    }
    if (!outline.exists()) {
      if (sayMissing)
        logLine("Warning: the outline file " + data.fileName + " of " + data.fontName + " is not beside " +
              displayPath(suitcase) + "; left out");
      return false;
    }
    const std::string path = outline.filePath();
    if (path == suitcase) {
      logLine("Warning: " + displayPath(suitcase) + " names itself as the outline file of " + data.fontName +
              "; left out");
      return false;
    }
    // Read already (given on its own, or named by another entry): the face
    // is named from this entry, or shared by a copy of its style.
    for (std::size_t k = 0; k < styles_.size(); ++k) {
      if (!styles_[k] || styles_[k]->path != path) continue;
      ku::Ref<ku::Style> style = styles_[k];
      ku::Ref<ku::Font> font = packages_[k].font;
      if (style->hasMacFamily && style->sourceNote == suitcase && style->sourceFace == entry) return true;
      if (style->hasMacFamily) {
        auto copy = ku::Ref<ku::Style>::adopt(new ku::Style);
        *copy = *style;
        style = copy;
        fonts_.push_back(font);
        styles_.push_back(style);
        packages_.push_back(ku::Package(style.get(), font.get()));
      }
      applyFondNames(style.get(), &data);
      style->macFamilyId = static_cast<std::int16_t>(data.fontId);
      style->sourceNote = suitcase;
      style->sourceFace = entry;
      return true;
    }
    // Read already and taken out of the loader by its caller, which keeps
    // the face as it was read.
    if (takenPaths_.count(path) != 0) return true;
    std::string program;
    if (!outline.readType1(program)) {
      logLine("Warning: the outline file " + path + " holds no Type 1 program; left out");
      return false;
    }
    if (!parseType1(path, &program, true, &data)) return false;
    // Read again through the suitcase, so that the names stay the family's.
    ku::Font& font = *packages_.back().font;
    font.sourceNote = suitcase;
    font.sourceFace = entry;
    packages_.back().style->sourceNote = suitcase;
    packages_.back().style->sourceFace = entry;
    packages_.back().style->hasMacFamily = true;
    return true;
  } catch (const mac::Exception& e) {
    e.print();
    logLine("Warning: the outline file " + data.fileName + " of " + displayPath(suitcase) + " is left out");
    return false;
  }
}

}  // namespace io
