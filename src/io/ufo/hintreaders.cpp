/*
 * Reads the hint data of UFO files into the font model, from XML text through element handlers and
 * from a parsed property list through readFontHintsDict. parseGuarded drives the XML readers: it
 * runs the handlers from the plain reading or from expat and hands a refusal or fault back as
 * text, which parseHintXml logs. The handlers keep flags for the list, set or program they are
 * inside, and heed inner elements only there. Glyph stems enter the layer as they are read, while
 * font zones and stems wait in the parser until their list closes.
 */
#include "io/ufo/hintreaders.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "io/ufo/plist.h"
#include "io/ufo/ufonumbers.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/layer.h"
#include "model/numbers.h"
#include "model/programlog.h"

namespace ufo {

namespace {

// The value of a named attribute, null when absent.
const char* hintAttribute(const char** attributes, const char* name) {
  // Names and values alternate and a null name ends the array, hence the step of two. A null array
  // counts as having no attributes.
  for (const char** a = attributes; a && a[0]; a += 2)
    if (std::strcmp(a[0], name) == 0) return a[1];
  return nullptr;
}

// An integer attribute; `fallback` when absent or no integer.
int intAttribute(const char** attributes, const char* name, int fallback) {
  std::int32_t v = fallback;
  if (const char* text = hintAttribute(attributes, name)) {
    double d = 0;
    // Text that readInteger does not take gets a second try as a real number, brought into the
    // 32-bit range. When both fail, the fallback stands.
    if (!readInteger(text, v) && readReal(text, d)) v = ku::saturateInt32(d);
  }
  return v;
}

void XMLCALL refuseEntities(void* user, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                            const XML_Char*, const XML_Char*, const XML_Char*) {
  // A void pointer has to go back to the base type first; the step down to GuardedXmlParser then
  // holds because parseGuarded installs this handler on its own object.
  static_cast<GuardedXmlParser*>(static_cast<xml::XmlParser*>(user))->refuse("entity declarations are not read");
}

}  // namespace

// --- XML entries ------------------------------------------------------------

void GuardedXmlParser::refuse(const std::string& reason) {
  // Handlers may still call this again before the parse has ended, so a later reason must not
  // replace the first one.
  if (refusal_.empty()) refusal_ = reason;
  stopParser();
}

bool GuardedXmlParser::parseGuarded(std::string_view text, std::string& error) {
  // A parser object can be used for several texts; a reason left from the last one would make this
  // parse fail.
  refusal_.clear();
  // Generated files (GLIF, hint data) are nearly always plain XML, which is
  // read without expat; whatever else expat reads as before.
  if (text.size() <= kInMemoryLimit) {
    // The plain reading changes its text in place, so it works on a copy and `text` stays intact
    // for expat.
    plain_.assign(text);
    // True means the plain reading dealt with the text, and only a refusal by a handler can then
    // make the result false. Otherwise control falls through to expat.
    if (readPlain(plain_)) {
      error = refusal_;
      return refusal_.empty();
    }
  }
  createParser();
  if (!handle()) {
    error = "no XML parser";
    return false;
  }
  XML_SetEntityDeclHandler(handle(), refuseEntities);
  // External entities are never loaded.
  XML_SetParamEntityParsing(handle(), XML_PARAM_ENTITY_PARSING_NEVER);
  // The text is in memory: expat takes it in one call, in pieces only where
  // it exceeds what one call can take.
  constexpr std::size_t kPiece = 1u << 30;
  bool wellFormed = true;
  // The body runs at least once, so an empty text also reaches expat, as a final piece of length
  // 0, and is reported as not well-formed. A text of 2.5 GiB goes in as pieces of 1, 1 and 0.5
  // GiB, with only the last marked final. The piece size also keeps the length within an int.
  do {
    const std::size_t length = std::min(text.size(), kPiece);
    const bool last = length == text.size();
    if (XML_Parse(handle(), text.data(), static_cast<int>(length), last ? XML_TRUE : XML_FALSE) ==
        XML_STATUS_ERROR) {
      // A handler that ended the parse leaves what was read in force.
      wellFormed = XML_GetErrorCode(handle()) == XML_ERROR_ABORTED;
      break;
    }
    text.remove_prefix(length);
  } while (!text.empty());
  // Tested before well-formedness: a refusal stops the parser too, which counts as well-formed
  // above, and its reason says more than expat's error would.
  if (!refusal_.empty()) {
    error = refusal_;
    return false;
  }
  if (!wellFormed) {
    error = std::string("not well-formed XML (") + XML_ErrorString(XML_GetErrorCode(handle())) + ", line " +
            std::to_string(XML_GetCurrentLineNumber(handle())) + ")";
    return false;
  }
  return true;
}

// What the handlers stored before the fault stays in the model; false only tells the caller that
// the text was not read to its end.
bool parseHintXml(GuardedXmlParser& parser, const std::string& text, const std::string& source,
                  const std::string& what) {
  std::string error;
  if (parser.parseGuarded(text, error)) return true;
  logLine("Warning: " + source + ": " + what + ": " + error + "; read up to the fault");
  return false;
}

// --- PostScript hint sets ---------------------------------------------------

int GlyphHintsXMLParser::findHint(const ku::Hint& hint) const {
  for (std::size_t i = 0; i < layer_.hints.size(); ++i) {
    const ku::Hint& h = layer_.hints[i];
    if (h.horizontal != hint.horizontal) continue;
    // The stored hint decides which comparison applies. Positions and widths must be exactly
    // equal, so stems that differ by a fraction of a unit remain separate hints.
    const bool match = h.firstNode.empty()
                           ? h.position == hint.position && h.width == hint.width
                           : h.firstNode == hint.firstNode && h.secondNode == hint.secondNode;
    if (match) return static_cast<int>(i);
  }
  return -1;
}

void GlyphHintsXMLParser::addStem(bool horizontal) {
  hint_.horizontal = horizontal;
  // An equal hint is reused, so hint sets that share a stem refer to one entry. If two sets both
  // hold a horizontal stem at 0 with width 20, the layer gets one hint, say index 4, and two
  // commands (1, 4, -1). Code 1 stands for a horizontal stem, 2 for a vertical one and 3 for a
  // hint replacement.
  int index = findHint(hint_);
  if (index < 0) {
    layer_.hints.push_back(hint_);
    index = static_cast<int>(layer_.hints.size()) - 1;
  }
  layer_.hintCommands.emplace_back(horizontal ? 1 : 2, index, -1);
}

void GlyphHintsXMLParser::parseStemAttr(const char** attributes, bool horizontal) {
  // hint_ lives as long as the parser, so the fallback passed here is what the stem before left in
  // it, zeros at the start.
  hint_.position = realOr(hintAttribute(attributes, "pos"), hint_.position);
  hint_.width = realOr(hintAttribute(attributes, "width"), hint_.width);
  addStem(horizontal);
}

void GlyphHintsXMLParser::parseStem3ListAttr(const char** attributes, bool horizontal) {
  if (!attributes || !attributes[0] || std::strcmp(attributes[0], "stem3List") != 0) return;
  std::vector<double> numbers;
  std::string_view list(attributes[1]);
  // Numbers are gathered first and stems added only afterwards, so a list with an unreadable
  // number adds nothing. The loop gives up at the seventh number, which is enough to fail the
  // count check below.
  for (;;) {
    const std::size_t comma = list.find(',');
    double v = 0;
    if (!readReal(list.substr(0, comma), v)) return;
    numbers.push_back(v);
    if (comma == std::string_view::npos || numbers.size() > 6) break;
    list.remove_prefix(comma + 1);
  }
  if (numbers.size() != 6) return;
  // Pairs of position and width: "10,20,100,20,190,20" gives stems at 10, 100 and 190, each 20
  // wide.
  for (int i = 0; i < 6; i += 2) {
    hint_.position = numbers[i];
    hint_.width = numbers[i + 1];
    addStem(horizontal);
  }
}

void GlyphHintsXMLParser::startElement(const char* name, const char** attributes) {
  if (std::strcmp(name, "hintSetList") == 0) {
    inList_ = true;
  } else if (std::strcmp(name, "hintset") == 0) {
    if (!inList_) return;
    // Set before the point is looked up, so the stems of a set whose point is missing are still
    // read; they then follow the commands of the set before, with no replacement between them.
    inSet_ = true;
    if (attributes && attributes[0] && std::strcmp(attributes[0], "pointTag") == 0) {
      const int index = layer_.findNodeIndex(attributes[1]);
      if (index < 0) {
        logLine("Warning: " + source_ + ": hint replacement at point \"" + attributes[1] +
                "\", which the glyph lacks; left out");
      } else if (index != 0 || !layer_.hintCommands.empty()) {
        layer_.hintCommands.emplace_back(3, index, -1);
      }
    }
  } else if (!inSet_) {
    return;
  } else if (std::strcmp(name, "hstem") == 0 || std::strcmp(name, "vstem") == 0) {
    parseStemAttr(attributes, name[0] == 'h');
  } else if (std::strcmp(name, "hstem3") == 0 || std::strcmp(name, "vstem3") == 0) {
    parseStem3ListAttr(attributes, name[0] == 'h');
  }
}

void GlyphHintsXMLParser::endElement(const char* name) {
  if (std::strcmp(name, "hintSetList") == 0) {
    inList_ = false;
    bool replaces = false;
    // Only the commands are dropped below; the stems themselves stay in the layer's hints.
    for (const ku::HintCommand& command : layer_.hintCommands) replaces = replaces || command.code == 3;
    // One hint set needs no replacement program.
    if (!replaces) layer_.hintCommands.clear();
  } else if (std::strcmp(name, "hintset") == 0) {
    inSet_ = false;
  }
}

// --- glyph TrueType programs ------------------------------------------------

void GlyphHintsInstrXMLParser::startElement(const char* name, const char** attributes) {
  if (std::strcmp(name, "ttProgram") == 0)
    inProgram_ = true;
  else if (inProgram_ && std::strcmp(name, "ttc") == 0)
    programs_.readCommand(attributes, layer_);
}

void GlyphHintsInstrXMLParser::endElement(const char* name) {
  if (std::strcmp(name, "ttProgram") != 0) return;
  inProgram_ = false;
  programs_.writeCommands(glyph_, source_);
}

// --- font TrueType hinting --------------------------------------------------

void FontHintsXMLParser::startElement(const char* name, const char** attributes) {
  ku::Font::Hinting& hinting = font_.hinting;
  if (std::strcmp(name, "tthinting") == 0) {
    // Each setting is its own fallback, so an attribute that is absent leaves the font's value as
    // it was.
    hinting.stemSnapLimit = intAttribute(attributes, "stemsnaplimit", hinting.stemSnapLimit);
    hinting.codePpm = intAttribute(attributes, "codeppm", hinting.codePpm);
    hinting.zonePpm = intAttribute(attributes, "zoneppm", hinting.zonePpm);
  } else if (std::strcmp(name, "zones") == 0) {
    inZones_ = true;
    zone_ = ku::Zone();
    // Zones are top zones unless their location says "bottom". The same default is set again after
    // each zone, so that one bottom zone does not turn the next into another.
    zone_.top = true;
  } else if (std::strcmp(name, "stems") == 0) {
    inStems_ = true;
  } else if (inZones_ && std::strcmp(name, "zone") == 0) {
    if (const char* location = hintAttribute(attributes, "location"); location && std::strcmp(location, "bottom") == 0)
      zone_.top = false;
    zone_.position = realOr(hintAttribute(attributes, "position"), zone_.position);
    zone_.width = realOr(hintAttribute(attributes, "width"), zone_.width);
    if (const char* text = hintAttribute(attributes, "name")) zone_.name = text;
  } else if (inZones_ && std::strcmp(name, "delta") == 0) {
    // Deltas are stored by ppm, and both numbers are clamped to their 16-bit types instead of
    // wrapping: a ppm of 70000 becomes 65535 and a value of -40000 becomes -32768. A second delta
    // for the same ppm replaces the first.
    zone_.deltas[ku::clampTo<std::uint16_t>(intAttribute(attributes, "ppm", 0))] =
        ku::clampTo<std::int16_t>(intAttribute(attributes, "value", 0));
  } else if (inStems_ && std::strcmp(name, "stem") == 0) {
    if (const char* orientation = hintAttribute(attributes, "orientation");
        orientation && std::strcmp(orientation, "vertical") == 0)
      stemHorizontal_ = false;
    stem_.width = realOr(hintAttribute(attributes, "width"), stem_.width);
    if (const char* text = hintAttribute(attributes, "name")) stem_.name = text;
  } else if (inStems_ && std::strcmp(name, "round") == 0) {
    // Indexed by width, with the ppm as the value: width 80 and ppm 12 give ppms[80] = 12.
    stem_.ppms[ku::clampTo<std::uint16_t>(intAttribute(attributes, "width", 0))] =
        ku::clampTo<std::int16_t>(intAttribute(attributes, "ppm", 0));
  }
}

void FontHintsXMLParser::endElement(const char* name) {
  ku::Font::Hinting& hinting = font_.hinting;
  if (inZones_ && std::strcmp(name, "zone") == 0) {
    (zone_.top ? topZones_ : bottomZones_).push_back(zone_);
    zone_ = ku::Zone();
    zone_.top = true;
  } else if (std::strcmp(name, "zones") == 0) {
    inZones_ = false;
    // Top zones go in before bottom ones, each group in file order: bottom A, top B, top C become
    // B, C, A. Zones reach the font only here, so a parse that ends before the list closes adds
    // none of them.
    hinting.ttZones.insert(hinting.ttZones.end(), topZones_.begin(), topZones_.end());
    hinting.ttZones.insert(hinting.ttZones.end(), bottomZones_.begin(), bottomZones_.end());
    topZones_.clear();
    bottomZones_.clear();
  } else if (inStems_ && std::strcmp(name, "stem") == 0) {
    (stemHorizontal_ ? horizontalStems_ : verticalStems_).push_back(stem_);
    stem_ = ku::Stem();
    stemHorizontal_ = true;
  } else if (std::strcmp(name, "stems") == 0) {
    inStems_ = false;
    // As with zones, stems are handed over when their list closes, here into a separate font list
    // for each direction. They are added after stems the font already has.
    hinting.ttHorizontalStems.insert(hinting.ttHorizontalStems.end(), horizontalStems_.begin(), horizontalStems_.end());
    hinting.ttVerticalStems.insert(hinting.ttVerticalStems.end(), verticalStems_.begin(), verticalStems_.end());
    horizontalStems_.clear();
    verticalStems_.clear();
  }
}

namespace {

// Gives 0 for text that reads neither as an integer nor as a real number.
int intOf(const std::string& text) {
  std::int32_t v = 0;
  double d = 0;
  if (!readInteger(text, v) && readReal(text, d)) v = ku::saturateInt32(d);
  return v;
}

// An entry's "position" or "width": the integer form, replaced by the real
// form when both are given.
double lengthOf(const PListValue& entry, const char* key, double fallback) {
  double value = fallback;
  if (const PListValue* integer = entry.find(PListValue::kInteger, key)) value = intOf(integer->value);
  if (const PListValue* real = entry.find(PListValue::kReal, key)) readReal(real->value, value);
  return value;
}

}  // namespace

// Top-level settings count only when stored as integers; a missing one leaves the font's value
// alone. Zones and stems are named by their dict keys and added after those the font already has.
void readFontHintsDict(const PListValue& dict, ku::Font& font) {
  ku::Font::Hinting& hinting = font.hinting;
  if (const PListValue* v = dict.find(PListValue::kInteger, "stemsnaplimit")) hinting.stemSnapLimit = intOf(v->value);
  if (const PListValue* v = dict.find(PListValue::kInteger, "codeppm")) hinting.codePpm = intOf(v->value);
  if (const PListValue* v = dict.find(PListValue::kInteger, "zoneppm")) hinting.zonePpm = intOf(v->value);
  if (const PListValue* zones = dict.find(PListValue::kDict, "zones")) {
    // Kept apart so that top zones again come before bottom ones, in the same order as from the
    // XML form.
    std::vector<ku::Zone> top, bottom;
    for (const auto& entry : zones->children) {
      ku::Zone zone;
      zone.name = entry->key;
      zone.position = lengthOf(*entry, "position", 0);
      zone.width = lengthOf(*entry, "width", 0);
      // Only an explicit false makes a bottom zone; an entry without "top" is a top zone.
      zone.top = entry->find(PListValue::kFalse, "top") == nullptr;
      if (const PListValue* deltas = entry->find(PListValue::kDict, "delta"))
        for (const auto& delta : deltas->children)
          zone.deltas[ku::clampTo<std::uint16_t>(intOf(delta->key))] = ku::clampTo<std::int16_t>(intOf(delta->value));
      (zone.top ? top : bottom).push_back(std::move(zone));
    }
    hinting.ttZones.insert(hinting.ttZones.end(), top.begin(), top.end());
    hinting.ttZones.insert(hinting.ttZones.end(), bottom.begin(), bottom.end());
  }
  if (const PListValue* stems = dict.find(PListValue::kDict, "stems")) {
    for (const auto& entry : stems->children) {
      ku::Stem stem;
      stem.name = entry->key;
      stem.width = lengthOf(*entry, "width", 0);
      if (const PListValue* round = entry->find(PListValue::kDict, "round"))
        for (const auto& r : round->children)
          stem.ppms[ku::clampTo<std::uint16_t>(intOf(r->value))] = ku::clampTo<std::int16_t>(intOf(r->key));
      // Horizontal unless the entry holds an explicit false, matching the XML form's default.
      const bool horizontal = entry->find(PListValue::kFalse, "horizontal") == nullptr;
      (horizontal ? hinting.ttHorizontalStems : hinting.ttVerticalStems).push_back(std::move(stem));
    }
  }
}

}  // namespace ufo
