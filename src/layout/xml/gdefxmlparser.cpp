/*
 * Turns the element events inside one GDEF element into a GDefTableData. reset must come first,
 * since it supplies the target the handlers write to. Names such as ClassDef, Coverage and Glyph
 * recur under several parts of GDEF, so the part last opened, kept in section_, decides where
 * their values go. Caret values are written through a pointer to the newest caret, and the GDEF
 * end tag hands the events back to the parent.
 */
#include "layout/xml/gdefxmlparser.h"

#include <cstdlib>
#include <cstring>

namespace ot_layout::xml {

namespace {
bool sameName(const char* a, const char* b) { return std::strcmp(a, b) == 0; }
}  // namespace

void GdefXMLParser::reset(GDefTableData* data) {
  target_ = data;
  section_.clear();
  inCoverage_ = false;
  caret_ = nullptr;
  device_.clear();
}

void GdefXMLParser::startElement(const char* name, const char** attributes) {
  if (sameName(name, "Version")) {
    // Base 0 lets strtoul take the 0x prefix, so "0x00010002" is stored as 65538.
    if (const char* value = firstAttribute(attributes, "value"))
      target_->version = static_cast<std::uint32_t>(std::strtoul(value, nullptr, 0));
    return;
  }
  if (sameName(name, "GlyphClassDef") || sameName(name, "AttachList") || sameName(name, "LigCaretList") ||
      sameName(name, "MarkAttachClassDef") || sameName(name, "MarkGlyphSetsDef")) {
    section_ = name;
    return;
  }
  if (sameName(name, "ClassDef")) {
    ClassDefinitionTable* table = section_ == "GlyphClassDef"        ? &target_->glyphClasses
                                  : section_ == "MarkAttachClassDef" ? &target_->markAttachClasses
                                                                     : nullptr;
    const char* glyphName = attribute(attributes, "glyph");
    if (!table || !glyphName) return;
    // glyphs and classes are parallel, so both grow together; a missing class attribute gives
    // class 0 through toInt.
    table->glyphs.push_back(glyph(glyphName));
    table->classes.push_back(static_cast<std::uint16_t>(toInt(attribute(attributes, "class"))));
    return;
  }
  if (sameName(name, "Coverage")) {
    inCoverage_ = true;
    // One Coverage is one mark glyph set, so a set without glyphs still takes its place in the
    // numbering.
    if (section_ == "MarkGlyphSetsDef") target_->markGlyphSets.emplace_back();
    return;
  }
  if (sameName(name, "Glyph")) {
    const char* value = firstAttribute(attributes, "value");
    if (!inCoverage_ || !value) return;
    const std::uint32_t id = glyph(value);
    if (section_ == "AttachList")
      target_->attachList.coverage.glyphs.push_back(id);
    else if (section_ == "LigCaretList")
      target_->caretList.coverage.glyphs.push_back(id);
    else if (section_ == "MarkGlyphSetsDef" && !target_->markGlyphSets.empty())
      target_->markGlyphSets.back().glyphs.push_back(id);
    return;
  }
  if (section_ == "AttachList") {
    if (sameName(name, "AttachPoint")) {
      // An AttachPoint without PointIndex children still adds an empty list, which keeps the later
      // lists at their positions.
      target_->attachList.points.emplace_back();
    } else if (sameName(name, "PointIndex") && !target_->attachList.points.empty()) {
      if (const char* value = attribute(attributes, "value"))
        target_->attachList.points.back().push_back(static_cast<std::uint16_t>(toInt(value)));
    }
    return;
  }
  if (section_ == "LigCaretList") {
    auto& carets = target_->caretList.carets;
    if (sameName(name, "LigGlyph")) {
      carets.emplace_back();
      caret_ = nullptr;
    } else if (sameName(name, "CaretValue") && !carets.empty()) {
      carets.back().emplace_back();
      // This points into the newest list and would dangle once that list grows, so it is set anew
      // for each CaretValue and nulled at its end.
      caret_ = &carets.back().back();
    } else if (caret_ && sameName(name, "Coordinate")) {
      if (const char* value = firstAttribute(attributes, "value"))
        caret_->coordinate = static_cast<std::int16_t>(toInt(value));
    } else if (caret_ && sameName(name, "CaretValuePoint")) {
      if (const char* value = firstAttribute(attributes, "value"))
        caret_->contourPoint = static_cast<std::int16_t>(toInt(value));
    } else if (caret_ && sameName(name, "DeviceTable")) {
      device_.clear();
      device_.target = &caret_->device;
    } else {
      // device_ is not entered as a child parser, so the elements inside a DeviceTable are passed
      // on by hand.
      device_.startElement(name, attributes);
    }
  }
}

void GdefXMLParser::endElement(const char* name) {
  if (sameName(name, "GDEF")) {
    leave();
  } else if (sameName(name, "Coverage")) {
    inCoverage_ = false;
  } else if (sameName(name, "DeviceTable")) {
    device_.clear();
  } else if (sameName(name, "CaretValue")) {
    caret_ = nullptr;
  } else if (name == section_) {
    section_.clear();
  }
}

}  // namespace ot_layout::xml
