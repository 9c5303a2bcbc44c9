#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "model/options.h"
#include "otcore/stream.h"
#include "otcore/tag.h"
#include "opentype/export/writer.h"

namespace ku {
class Font;
class Style;
}  // namespace ku

namespace woff {

struct MetaData;

// One table as it goes into a WOFF file: its sfnt directory checksum and
// its bytes (unpadded).
struct TableInput {
  ot::Tag tag;
  uint32_t checksum = 0;
  std::span<const uint8_t> bytes;
};

// Writes a WOFF 1.0 file to `output`: the header, the directory sorted by
// tag, then every table's data in the order given (each compressed with
// zlib at its default level when that is shorter, stored raw otherwise,
// padded to 4; tables are compressed on up to four threads), then the
// metadata block and the private block when given. Offsets count from the
// first byte written. totalSfntSize is the sfnt the tables make (header,
// directory, each table padded to 4). woff::Exception 1 for a table count
// outside 1..256; ot::Exception 6 when the output fails or the file would
// outgrow 32-bit offsets.
void putWoff(std::ostream& output, uint32_t flavor, const std::vector<TableInput>& tables, const MetaData* metadata,
             const uint8_t* privateData, std::size_t privateLength);

// Turns a finished sfnt file (TrueType or CFF outlines) into a WOFF file
// without looking inside its tables: their bytes and checksums are copied
// as they stand, in the input's physical order, so the WOFF unpacks to the
// same sfnt.
class Opentype2Woff {
public:
  explicit Opentype2Woff(std::istream* input);
  Opentype2Woff(const Opentype2Woff&) = delete;
  Opentype2Woff& operator=(const Opentype2Woff&) = delete;
  virtual ~Opentype2Woff();

  // Writes the WOFF file. Null metadata means no metadata block; null
  // private bytes or a length of 0, no private block. False, writing
  // nothing, when the output is null or failed or the input is not an sfnt
  // isValidSfnt accepts. Raises ot::Exception 2 for input failures, 6 for
  // output failures, woff::Exception 1 as putWoff. The input is rewound.
  bool write(std::ostream* output, const MetaData* metadata = nullptr, const uint8_t* privateData = nullptr,
             int privateLength = 0);
  // Whether the input holds an sfnt with a usable head table.
  bool isValidSfnt();

private:
  std::istream* input_;                  // not owned
  std::unique_ptr<ot::Stream> stream_;  // reads input_
};

// For ot::Writer::writeTables and ot::writeFontFile: writes the tables the
// OpenType export compiled (FontFile::compileTables) as a WOFF file, with
// head's checkSumAdjustment as the sfnt of the same tables has it.
ot::Emitter woffEmitter();

// Exports `font` with `style` as a WOFF file at `path`, written as
// "<path>.tmp" and renamed when it succeeded. False (one line on the
// program log) when the export failed.
bool writeWoffFile(ku::Font& font, ku::Style& style, const std::string& path, const ku::Options::OpenType& options,
                   ot::ProgressCallback progress = {});

}  // namespace woff
