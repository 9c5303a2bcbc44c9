/*
 * Parses an XML layout document into local data, then moves the result into the layout's GSUB and
 * GPOS members and, if the document has one, GDEF. Parsing and the removal of glyphs the font
 * lacks both happen on the local data, so a refusal leaves those members untouched. Losses that do
 * not stop the load are counted on the way and logged once the new tables are in place.
 */
#include <string>
#include <vector>

#include "layout/glyphnamesengine.h"
#include "layout/glyphorder.h"
#include "layout/layoutfea.h"
#include "layout/xml/layoutxmlparser.h"
#include "model/font.h"
#include "model/programlog.h"
#include "otcore/exception.h"

namespace ot_layout {

bool LayoutFea::readXml(std::istream* input, const std::string& source) {
  ku::Font* font = getFont();
  if (!font) return false;
  const std::string prefix = "Layout XML" + (source.empty() ? std::string() : " " + source) + ": ";
  auto refuse = [&](const std::string& why) {
    logLine(prefix + why + "; the layout is left unchanged");
    return false;
  };
  if (!input || !input->good()) return refuse("the input cannot be read");
  GlyphNamesEngine::addGlyphs(font->glyphs);
  const std::vector<ku::Glyph*> glyphs(font->glyphs.begin(), font->glyphs.end());
  const GlyphOrder order(glyphs, nullptr);

  xml::LayoutXmlData data;
  std::string error;
  int dropped = 0;
  try {
    xml::LayoutXMLParser parser;
    if (!parser.parse(*input, data, order.allIds(), error, dropped)) return refuse(error);
  } catch (const ot::Exception& e) {
    return refuse("error " + std::to_string(e.code));
  }
  // Names the font lacks became id 0; their rules go with every other
  // glyph the font does not have, as after a binary read.
  std::set<std::uint32_t> used, missing;
  // The ids in use are collected before the rules are trimmed; afterwards the missing ones would
  // be gone from the rules and could not be counted for the log.
  data.gsub.lookups.getUsedGlyphs(used);
  data.gpos.lookups.getUsedGlyphs(used);
  addMissingGlyphs(missing, order, used);
  data.gsub.removeMissingGlyphs(order);
  data.gpos.removeMissingGlyphs(order);
  if (data.hasGdef) data.gdef.removeMissingGlyphs(order);

  gsub_ = std::move(data.gsub);
  gpos_ = std::move(data.gpos);
  // A document without GDEF leaves the present one as it is, while GSUB and GPOS are replaced in
  // either case.
  if (data.hasGdef) *gdef_ = std::move(data.gdef);
  relink();
  if (data.hasGdef) gdef_->applyToFont();

  if (data.undeclaredLookups > 0)
    logLine(prefix + std::to_string(data.undeclaredLookups) +
            " references to lookups the document does not declare are left out");
  if (dropped > 0) logLine(prefix + std::to_string(dropped) + " subtables cannot be read and are left out");
  if (!missing.empty())
    logLine(prefix + std::to_string(missing.size()) + " glyphs the font lacks are left out of the rules");
  return true;
}

}  // namespace ot_layout
