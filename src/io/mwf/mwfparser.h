#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <string>

namespace ku {
struct Package;
class Style;
}  // namespace ku

namespace mwf {

class ImportMwf;

// Reads MWF font sources. One file holds one font, or one multiple-master
// font of up to 16 masters of which each parse reads one into the package's
// font and style. The reader writes nothing to the log itself: error() says
// why a parse failed (the record key and its offset) and leftOut() what the
// model has no place for, and the loader writes the lines.
class Parser {
public:
  // A null package only counts fonts. The stream is not owned; every parse
  // seeks to its start.
  Parser(ku::Package* package, std::istream* in);
  virtual ~Parser();
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  // -1 for a stream that is no MWF file, else 0, 1 or the master count.
  int fontCount();
  // Reads master `master` (0-based); `options` bit 0 asks for rebuilt hint
  // replacement, which this program does not do (the byte is kept).
  bool parse(int master, const std::uint8_t* options = nullptr);
  // Names and classes the style of one master by its blended design position.
  void applyInstance(ku::Style* style, int master);
  virtual bool check();

  const std::string& error() const;
  const std::map<std::string, int>& leftOut() const;
  // The design space and named instances the last parse read.
  const ImportMwf& context() const { return *import_; }

private:
  std::unique_ptr<ImportMwf> import_;
};

}  // namespace mwf
