#pragma once

// Fonts and targets for the conversion-model tests.

#include <QString>

#include <cstddef>
#include <ostream>
#include <string>

#include "appmodel/ctargetitem.h"
#include "model/font.h"
#include "model/object.h"
#include "model/package.h"
#include "model/style.h"
#include "qstringprint.h"

namespace appsupport {

// A face as a loader returns it: `glyphs` empty glyph slots (the cache counts
// them, nothing reads them) and the source record given.
inline ku::Package makeFace(const std::string& path, int faceOffset, std::size_t glyphs,
                            int kind = ku::Font::kSourceTrueType, int macFontId = 0) {
  auto font = ku::Ref<ku::Font>::adopt(new ku::Font);
  auto style = ku::Ref<ku::Style>::adopt(new ku::Style);
  font->glyphs.assign(glyphs, nullptr);
  style->path = path;
  style->sfntOffset = faceOffset;
  style->sourceKind = kind;
  style->macFamilyId = static_cast<std::int16_t>(macFontId);
  return ku::Package(style.get(), font.get());
}

// A target without font with the names given (the others derived).
inline CTargetItem makeTarget(const QString& tfn, const QString& tsn, const QString& sgn = QString(),
                              int slv = 0, double weight = 400.0) {
  CTargetItem t(nullptr, nullptr, tfn, sgn, QString(), QString(), QString(), QString(), tsn, slv);
  t.weight = weight;
  return t;
}

}  // namespace appsupport
