#pragma once

#include <string>

#include "layout/gdef.h"
#include "layout/xml/layoutxmlparser.h"
#include "layout/xml/subtablexmlparser.h"

namespace ot_layout::xml {

// The GDEF element: glyph classes, attachment points, ligature carets,
// mark attachment classes and mark glyph sets.
class GdefXMLParser : public LayoutObjectParser {
public:
  void reset(GDefTableData* data);
  void startElement(const char* name, const char** attributes) override;
  void endElement(const char* name) override;

private:
  GDefTableData* target_ = nullptr;
  // The part being read: "GlyphClassDef", "AttachList", "LigCaretList",
  // "MarkAttachClassDef", "MarkGlyphSetsDef" or empty.
  std::string section_;
  bool inCoverage_ = false;
  CaretValue* caret_ = nullptr;
  DeviceTableParser device_;
};

}  // namespace ot_layout::xml
