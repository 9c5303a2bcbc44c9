#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/matrix.h"
#include "opentype/cff/cffindex.h"

namespace ot {

class CharstringReader;
class FontFile;
class Stream;
class tCff;

// What the Top DICT tells the reader besides the table's records.
struct CffTopDict {
  uint32_t charset = 0;
  uint32_t encoding = 0;
  uint32_t charStrings = 0;  // 0: missing
  uint32_t fdArray = 0;
  uint32_t fdSelect = 0;
  bool hasPrivate = false;
  uint32_t privateSize = 0;
  uint32_t privateOffset = 0;
};

// What a Private DICT tells the reader besides the hinting record.
struct CffPrivateDict {
  bool hasSubrs = false;
  int64_t subrs = 0;  // relative to the Private DICT
  bool hasDefaultWidth = false;
  double defaultWidth = 0;
  bool hasNominalWidth = false;
  double nominalWidth = 0;
};

// The working side of tCff: the read path (and, later, the write path).
class CffImpl {
public:
  CffImpl(tCff* table, FontFile* fontFile);

  // Reads the whole table from the stream (null: the font file's input).
  void get(Stream* stream);
  // String id to text: standard strings up to 390, then the String INDEX;
  // the empty string beyond it.
  std::string getString(unsigned sid) const;

  // DICT readers over raw bytes; they fill the table's records. Exceptions:
  // 39/40 for operand counts, 40 for an odd blue array, 42 for multiple
  // master keys, 43 for a tokenizer failure, and the tokenizer's 37 and 41.
  void readTopDict(const uint8_t* bytes, std::size_t size, CffTopDict& top);
  // A font DICT of a CID-keyed font: only its Private pair counts.
  static void readFontDict(const uint8_t* bytes, std::size_t size, CffTopDict& fd);
  void readPrivateDict(const uint8_t* bytes, std::size_t size, CffPrivateDict& values);

  FontFile* fontFile;
  tCff* table;
  ku::Matrix matrix;  // the writer's transform
  bool useCffBuilder = true;
  CffIndex strings;  // the String INDEX
};

}  // namespace ot
