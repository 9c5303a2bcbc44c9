#pragma once

#include <cstdint>
#include <ctime>
#include <functional>

#include "model/flagwords.h"
#include "opentype/sfnt/table.h"

namespace ot {

// The 'head' table: units per em, dates, font bounding box, style bits and
// the loca format. The writer fills the fields; when the font file compiles
// a file, head takes indexToLocFormat from the compiled loca and gets its
// checkSumAdjustment once every other byte of the file is known.
class tHead : public Table {
public:
  explicit tHead(const Tag& tag = "head", FontFile* fontFile = nullptr);

  // Defaults for a font built from scratch; state new.
  void init();

  // Reads the 54 bytes. Exception 8 unless version is 1.0; the magic
  // number is kept as read. `modified` is not kept: the file gets a new
  // stamp when it is written.
  void get(Stream* stream) override;
  // The writer sets the fields; nothing is computed here.
  void recalc() override;
  // Writes 54 bytes. checkSumAdjustment is written as 0 (the font file
  // sets it at offset 8 of these bytes); modified is the current time.
  void put(Stream* stream) override;

  // The time source for the created/modified defaults and the modified
  // stamp; replace it for reproducible output.
  static std::function<std::time_t()> clock;

  // Seconds since 1904-01-01 00:00:00 UTC of the broken-down UTC time
  // `utc`, with a leap day every fourth year (exact 1901-2099).
  static int64_t macSecondsUtc(const std::tm& utc);
  // Seconds since 1904-01-01 00:00:00 local time of the broken-down local
  // time `local`, and back. fromMacSeconds answers false (and leaves
  // `local` alone) when the date cannot be represented.
  static int64_t macSecondsLocal(const std::tm& local);
  static bool fromMacSeconds(int64_t seconds, std::tm& local);

  uint32_t version = 0x00010000;  // 16.16
  uint32_t fontRevision = 0;      // 16.16
  uint32_t checkSumAdjustment = 0;
  uint32_t magicNumber = 0x5F0F3CF5;
  ku::HeadFlags flags;
  uint16_t unitsPerEm = 2048;
  std::tm created{};   // local date and time
  std::tm modified{};  // not read; the current UTC time when written
  int16_t xMin = 0;
  int16_t yMin = 0;
  int16_t xMax = 0;
  int16_t yMax = 0;
  ku::MacStyle macStyle;
  uint16_t lowestRecPPEM = 6;
  int16_t fontDirectionHint = 2;
  int16_t indexToLocFormat = 0;
  int16_t glyphDataFormat = 0;
};

}  // namespace ot
