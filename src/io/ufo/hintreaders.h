#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/hint.h"
#include "model/hinting.h"
#include "model/xmlparser.h"

namespace ku {
class Font;
class Glyph;
class Layer;
class Style;
class ttInterpreter;
}  // namespace ku

namespace ufo {

class PListValue;

// Turns the glyph TrueType programs of a UFO's glyph libs into stored
// command streams. Its interpreter holds the font's metrics, stems and zones
// that the programs name; the UFO reader owns one per read, so two reads
// share nothing.
class GlyphProgramReader {
public:
  GlyphProgramReader();
  ~GlyphProgramReader();
  GlyphProgramReader(const GlyphProgramReader&) = delete;
  GlyphProgramReader& operator=(const GlyphProgramReader&) = delete;

  // Before the glyphs: the style's metrics and the font's TrueType stems
  // and zones, which programs refer to by name.
  void prepare(const ku::Style& style, const ku::Font& font);
  // Starts a glyph's program: the points of `layer`, which the program
  // names, go into the interpreter, so that commands are checked against
  // them.
  void clearGlyph(const ku::Layer& layer);
  // One "ttc" element of the program; point names resolve in `layer`.
  void readCommand(const char** attributes, const ku::Layer& layer);
  // The program is complete: its command stream becomes the hint commands
  // of the glyph's TrueType data. Commands naming points the glyph lacks
  // were left out: one log line naming `source` counts them.
  void writeCommands(ku::Glyph& glyph, const std::string& source);

  // Glyphs that received a program during this read.
  int glyphsRead() const { return glyphsRead_; }

private:
  std::unique_ptr<ku::ttInterpreter> interpreter_;
  int commandsSeen_ = 0;
  int glyphsRead_ = 0;
};

// An XML reader of UFO data: entity declarations are refused (UFO files
// need none, and expanding them is how a small file asks for huge memory),
// and a handler can end the parse with a reason.
class GuardedXmlParser : public xml::XmlParser {
public:
  // Parses the whole text; false when it is not well-formed or the parse
  // was refused, with the reason in `error`.
  bool parseGuarded(std::string_view text, std::string& error);
  // Ends the parse from a handler; the first reason is kept.
  void refuse(const std::string& reason);
  bool refused() const { return !refusal_.empty(); }

protected:
  std::string refusal_;

private:
  // The text of the plain reading, which decodes it in place.
  std::string plain_;
};

// Runs one XML hint entry; false (after a log line naming `source` and
// `what`) when the text is not well-formed or was refused.
bool parseHintXml(GuardedXmlParser& parser, const std::string& text, const std::string& source,
                  const std::string& what);

// PostScript hint sets of one glyph ("com.adobe.type.autohint") into the
// layer's hints and hint commands.
class GlyphHintsXMLParser : public GuardedXmlParser {
public:
  GlyphHintsXMLParser(ku::Layer& layer, std::string source) : layer_(layer), source_(std::move(source)) {}

  void startElement(const char* name, const char** attributes) override;
  void endElement(const char* name) override;

  // The index of an equal hint of the layer (same direction; linked hints
  // by their node names, others by position and width); -1 when none.
  int findHint(const ku::Hint& hint) const;

private:
  void addStem(bool horizontal);
  void parseStemAttr(const char** attributes, bool horizontal);
  void parseStem3ListAttr(const char** attributes, bool horizontal);

  ku::Layer& layer_;
  std::string source_;
  bool inList_ = false;
  bool inSet_ = false;
  ku::Hint hint_{0.0, 0.0, true};
};

// A glyph's TrueType program ("com.marwick.ttprogram") through the read's
// program reader.
class GlyphHintsInstrXMLParser : public GuardedXmlParser {
public:
  GlyphHintsInstrXMLParser(GlyphProgramReader& programs, ku::Glyph& glyph, const ku::Layer& layer,
                           std::string source)
      : programs_(programs), glyph_(glyph), layer_(layer), source_(std::move(source)) {}
  void startElement(const char* name, const char** attributes) override;
  void endElement(const char* name) override;

private:
  GlyphProgramReader& programs_;
  ku::Glyph& glyph_;
  const ku::Layer& layer_;
  std::string source_;
  bool inProgram_ = false;
};

// The font's TrueType hinting settings, zones and stems, XML form
// ("com.marwick.tthinting").
class FontHintsXMLParser : public GuardedXmlParser {
public:
  explicit FontHintsXMLParser(ku::Font& font) : font_(font) {}
  void startElement(const char* name, const char** attributes) override;
  void endElement(const char* name) override;

private:
  ku::Font& font_;
  bool inZones_ = false;
  bool inStems_ = false;
  ku::Zone zone_;
  std::vector<ku::Zone> topZones_, bottomZones_;
  ku::Stem stem_;
  bool stemHorizontal_ = true;
  std::vector<ku::Stem> horizontalStems_, verticalStems_;
};

// The same settings, dict form ("com.marwick.v2.tth").
void readFontHintsDict(const PListValue& dict, ku::Font& font);

}  // namespace ufo
