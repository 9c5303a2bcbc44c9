#pragma once

#include <cstdint>
#include <iosfwd>
#include <span>
#include <vector>

#include "model/options.h"
#include "model/package.h"

namespace eot {

struct EOT_Header;

// Reads an Embedded OpenType file (header versions 0x00010000, 0x00020001
// and 0x00020002) into the font model: finds the font data, undoes the XOR
// obfuscation, expands MicroType Express data into an ordinary sfnt and
// hands that to the OpenType import.
class Parser {
public:
  Parser() = default;
  virtual ~Parser() = default;

  // Every input may be an EOT: the header decides.
  virtual bool probe(std::istream* /*input*/) { return true; }

  // Reads the header at the start of `file` and checks that its sizes fit
  // the file: EOTSize at most the file's size, the header no longer than
  // EOTSize - FontDataSize. False, with one log line ("Error while creating
  // EOT package: 1 Unrecognized EOT header" or "... 1 EOT sizes do not fit
  // the file."), otherwise.
  bool readHeader(std::span<const uint8_t> file, EOT_Header& header);

  // Reads the EOT on `input` into `package` (its font and style filled in
  // place; source kind 12 on success). False with a log line when the
  // header, the font data or the import fails. An eot::Exception from
  // expanding MicroType Express data is left to the caller.
  bool parse(std::istream& input, const ku::Package& package, const ku::Options::OTImport& options);
  // Set by parse when the font's outlines are CFF.
  bool isCff() const { return cff_; }

  // The sfnt an EOT file carries, as `sfnt`: XOR undone, MicroType Express
  // expanded and its compact tables rebuilt (the summary of the container
  // goes to standard output). False with a log line for a bad header or
  // unusable data; eot::Exception from the expansion passes.
  bool fontData(std::span<const uint8_t> file, std::vector<uint8_t>& sfnt);

  // Rebuilds an ordinary sfnt from an expanded rest font and its data and
  // code blocks: glyf and loca from the compact glyph records, cvt from its
  // compact form, hdmx and VDMX left out. False (a log line for corrupt
  // glyphs) when the rest font or its compact tables cannot be used, or
  // when its loca carries data.
  bool expandTables(std::span<const uint8_t> rest, std::span<const uint8_t> data, std::span<const uint8_t> code,
                    std::vector<uint8_t>& sfnt);

private:
  bool cff_ = false;
};

}  // namespace eot
