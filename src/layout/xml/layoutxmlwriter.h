#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "layout/coverage.h"
#include "layout/lookup.h"
#include "layout/valuerecord.h"

namespace ot_layout {

class LayoutFea;
class GlyphOrder;

// Element writers of TTX-style layout XML. Each writes its element at
// `indent` blanks, with ` index="i"` after the name when `withIndex` is
// set. Glyph names are escaped, so any name the font has stays well formed.
void writeCoverageXml(const GlyphIDsArr& glyphs, std::ostream& out, const std::string& name, int indent,
                      bool withIndex, int index);
// Entries of class 0 are left out: every glyph not named is in class 0.
void writeClassDefXml(const ClassDefinitionTable& table, std::ostream& out, const std::string& name, int indent,
                      bool withIndex, int index);
void writeValueXml(const GPosValue& value, std::ostream& out, const std::string& name, std::uint16_t format,
                   int indent, bool withIndex, int index);
void writeDeviceXml(const DeviceTable& table, std::ostream& out, const std::string& name, int indent, bool withIndex,
                    int index);
// A null anchor is written as ttx writes it: `empty="1"`.
void writeAnchorXml(const AnchorTable* anchor, std::ostream& out, const std::string& name, int indent,
                    bool withIndex, int index);

// The escaped name of a layout glyph id.
std::string xmlGlyphName(std::uint32_t id);

// The whole layout of a font as one document: <ttFont> holding GSUB, GPOS
// and GDEF as the binary writer would write them for `order`. The layout
// is not changed. False when there is nothing to write.
bool writeLayoutXml(LayoutFea& layout, std::ostream& out, const GlyphOrder& order);

}  // namespace ot_layout
