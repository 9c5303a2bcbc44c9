#pragma once

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "io/ufo/hintreaders.h"
#include "io/ufo/plist.h"
#include "model/contour.h"

namespace ku {
class Glyph;
}

namespace ufo {

// Counts of what glyph files held that the font model does not take, for
// one log line per UFO.
struct GlifLeftOut {
  // Glyphs with an image: a drawing reference behind the outline, which
  // the model's pictures (glyph content) must not take.
  int images = 0;
  // Glyphs with an open contour ("move" first), closed as read: outline
  // fonts hold closed contours only, and renderers fill an open one.
  std::vector<std::string> openContours;
};

// Reads one GLIF file into a glyph the folder reader made and named: the
// advance, code points, contours, components, anchors, guidelines and the
// lib's hint entries.
// One object reads all glyphs of a font; nothing of one glyph stays for
// the next.
class UfoGlyphParser : public GuardedXmlParser {
public:
  UfoGlyphParser(GlyphProgramReader& programs, GlifLeftOut& leftOut) : programs_(programs), leftOut_(leftOut) {}

  // False when the glyph is to be dropped (not well-formed, refused, too
  // many points), after a log line naming `source`. A structure fault
  // ends the read early: the glyph keeps what was read and its lib is not
  // applied.
  bool parse(std::string_view text, ku::Glyph* glyph, const std::string& source);

  void startElement(const char* name, const char** attributes) override;
  void endElement(const char* name) override;
  void contentData(const char* data, int length) override;

private:
  void structureFault(const std::string& what);
  void readPoint(const char** attributes);
  void finishContour();
  bool countMark();
  void addAnchor(double x, double y, const char* name);
  void addGuide(const char** attributes);
  void resetLib();
  void libElementStart(const char* name, const char** attributes);
  void libElementEnd(const char* name);
  void finishLib();
  void applyLib(const PListValue& lib);

  GlyphProgramReader& programs_;
  GlifLeftOut& leftOut_;
  ku::Glyph* glyph_ = nullptr;
  std::string source_;
  std::unique_ptr<PListValue> libRoot_;
  bool inGlyph_ = false;
  bool inLib_ = false;
  bool inOutline_ = false;
  bool inContour_ = false;
  bool structureFault_ = false;
  bool hasImage_ = false;
  bool closedOpen_ = false;  // an open contour of this glyph was closed
  std::size_t points_ = 0;
  ku::Contour contour_;
  PListParser plist_;
  std::ostringstream libBuffer_;  // the lib's hint entries
  int libDepth_ = 0;              // elements open inside "lib"
  bool libIsDict_ = false;
  bool inLibKey_ = false;
  bool wantedKey_ = false;  // the last key names a hint entry
  bool capturing_ = false;  // inside that entry's value
  std::string libKey_;
};

// A contour's points in file order, their kinds standing for the GLIF
// types (move 0, line and qcurve 1, offcurve 2, curve 3), made into model
// nodes: a start on the curve, a closing node where the outline needs
// one, "curve" points on the curve after their controls, and runs of more
// than two cubic controls split into cubic segments.
void buildContourNodes(std::vector<ku::Node>& nodes);

}  // namespace ufo
