#pragma once

#include <istream>
#include <list>
#include <memory>
#include <string>

#include "model/package.h"
#include "model/uri.h"

namespace svg {

class SvgFontParser;

// Reads SVG font files: one package (a new font and style) per "font"
// element, in document order. Glyph outlines come from the glyphs' "d"
// attributes; "hkern" elements become the font's kerning pairs.
//
// The document is read through expat without external entities and
// without entity declarations; every count it supplies (numbers, nesting,
// kerning pairs) is bounded by the SVG limits. Problems are logged with
// the file's path.
class Parser : public xml::UriReader {
public:
  Parser();
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;
  ~Parser() override;

  // Reads the stream; `path` is the file's path, for resolving references
  // and, unless `logName` is given (an archive entry's name), for the log.
  // On success the packages are appended to `packages` and true is
  // returned; on failure nothing is appended.
  bool parse(std::istream& in, std::list<ku::Package>& packages, const std::string& path,
             const std::string& logName = {});

private:
  std::unique_ptr<SvgFontParser> parser_;
};

}  // namespace svg
