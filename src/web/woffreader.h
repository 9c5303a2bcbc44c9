#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <string>

#include "model/options.h"
#include "model/package.h"
#include "opentype/import/parser.h"
#include "opentype/sfnt/fontfile.h"

namespace woff {

// An sfnt font file whose table directory comes from a WOFF 1.0 header and
// directory. The whole structure is checked before any table is taken:
// entries inside the file and clear of the header, directory and each
// other, stated lengths within the limits and within what zlib can give.
// Every table is then inflated once, and must come out at exactly its
// stated length; the ordinary OpenType import reads the result. A damaged
// file is refused with one line on the program log naming the damage and
// woff::Exception 1. Extended metadata and private data are only checked
// to lie inside the file.
class FontFile : public ot::FontFile {
public:
  explicit FontFile(std::istream* input);

  // Whether the input holds a WOFF header: at least 45 bytes, the "wOFF"
  // signature and a zero reserved field. woff::Exception 2 without a
  // stream object; ot::Exception 2 when the input cannot be read.
  bool probe();
  // Builds the table list from the WOFF directory (tables read, not
  // pending) and returns its size. woff::Exception 1 for a damaged file,
  // 2 without a stream object, 4 without a head table.
  int read() override;
  // The stored (compressed) length of the table with `table`'s tag; 0 when
  // the directory has no such entry.
  uint32_t compressedLength(const ot::Table& table) const;

private:
  std::map<ot::Tag, uint32_t> compLengths_;
};

// Reads a WOFF file into a package through the OpenType import.
class Parser : public ot::Parser {
public:
  Parser(const ku::Package& package, std::istream* input);

  // False when the package has no font or style, the input is missing or
  // failed, or it holds no WOFF header.
  virtual bool isValidWoff();
  // Imports the font. False when isValidWoff fails or the import fails on
  // an ot::Exception (printed); woff::Exception passes to the caller.
  bool parse(const ku::Options::OTImport& options);

private:
  ku::Package package_;
  std::istream* input_;  // not owned
};

}  // namespace woff
