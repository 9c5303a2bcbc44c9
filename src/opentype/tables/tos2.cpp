#include "opentype/tables/tos2.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "model/glyph.h"
#include "model/numbers.h"
#include "otcore/exception.h"
#include "opentype/sfnt/fontfile.h"

namespace ot {

namespace {

// Version 0 tables made to the first Apple layout end after
// usLastCharIndex; they are still found in old Macintosh fonts.
constexpr uint32_t kAppleVersion0Length = 68;

uint16_t fsTypeWord(int embedding, bool noSubsetting, bool bitmapOnly) {
  uint16_t word = 0;
  switch (embedding) {
    case 3: word = 8; break;
    case 2: word = 4; break;
    case 1: word = 2; break;
    default: break;
  }
  if (noSubsetting) word |= 0x100;
  if (bitmapOnly) word |= 0x200;
  return word;
}

template <std::size_t N>
void readBits(Reader& in, std::array<bool, N>& bits) {
  for (std::size_t word = 0; word < N / 32; ++word) {
    uint32_t value = in.u32();
    for (std::size_t i = 0; i < 32; ++i) bits[32 * word + i] = (value >> i) & 1;
  }
}

template <std::size_t N>
void writeBits(Stream& out, const std::array<bool, N>& bits) {
  for (std::size_t word = 0; word < N / 32; ++word) {
    uint32_t value = 0;
    for (std::size_t i = 0; i < 32; ++i)
      if (bits[32 * word + i]) value |= uint32_t(1) << i;
    out.putULong(value);
  }
}
}  // namespace

// --- Panose ------------------------------------------------------------------

std::string Panose::toText() const {
  char buffer[80];
  std::snprintf(buffer, sizeof buffer, "%hu %hu %hu %hu %hu %hu %hu %hu %hu %hu", values[0],
                values[1], values[2], values[3], values[4], values[5], values[6], values[7],
                values[8], values[9]);
  return buffer;
}

void Panose::fromText(const std::string& text) {
  std::sscanf(text.c_str(), " %hu %hu %hu %hu %hu %hu %hu %hu %hu %hu", &values[0], &values[1],
              &values[2], &values[3], &values[4], &values[5], &values[6], &values[7], &values[8],
              &values[9]);
}

// --- tOS2 --------------------------------------------------------------------

tOS2::tOS2(const Tag& tag, FontFile* fontFile) : Table(tag, fontFile) { init(); }

void tOS2::init() {
  version = 4;
  xAvgCharWidth = 0;
  usWeightClass = 400;
  usWidthClass = 5;
  embedding = 0;
  noSubsetting = false;
  bitmapOnly = false;
  ySubscriptXSize = 205;
  ySubscriptYSize = 205;
  ySubscriptXOffset = 0;
  ySubscriptYOffset = 287;
  ySuperscriptXSize = 205;
  ySuperscriptYSize = 205;
  ySuperscriptXOffset = 0;
  ySuperscriptYOffset = 963;
  yStrikeoutSize = 102;
  yStrikeoutPosition = 512;
  sFamilyClass = 0;
  panose = Panose();
  unicodeRange.fill(false);
  achVendID = "SWAP";
  fsSelection = FsSelection();
  usFirstCharIndex = 0;
  usLastCharIndex = 0;
  sTypoAscender = 1434;
  sTypoDescender = -410;
  sTypoLineGap = 102;
  usWinAscent = 0;
  usWinDescent = 0;
  codePageRange.fill(false);
  sxHeight = 1024;
  sCapHeight = sTypoAscender;
  usDefaultChar = 0;
  usBreakChar = 32;
  usMaxContext = 0;
  state = kNew;
}

uint32_t tOS2::storedLength() const {
  if (version == 0) return kVersion0Length;
  if (version == 1) return kVersion1Length;
  return kVersion2Length;
}

void tOS2::get(Stream* stream) {
  const TableBytes bytes = fetch(stream);
  Reader in = bytes.reader();
  in.need(2);
  version = in.u16();
  const bool appleVersion0 = version == 0 && in.size() < kVersion0Length;
  in.need((appleVersion0 ? kAppleVersion0Length : storedLength()) - 2);

  xAvgCharWidth = in.s16();
  usWeightClass = in.u16();
  // Some fonts store the weight as 1-9 (hundreds).
  if (usWeightClass >= 1 && usWeightClass <= 10) usWeightClass *= 100;
  usWidthClass = in.u16();

  const uint16_t fsType = in.u16();
  noSubsetting = fsType & 0x100;
  bitmapOnly = fsType & 0x200;
  // Where several permissions are set the least restrictive one governs
  // (editable over preview-and-print over restricted), so a converted font
  // grants what its source grants; a low byte with none of the known bits
  // keeps the level as it was.
  if ((fsType & 0xFF) == 0)
    embedding = 0;
  else if (fsType & 0x8)
    embedding = 3;
  else if (fsType & 0x4)
    embedding = 2;
  else if (fsType & 0x2)
    embedding = 1;

  ySubscriptXSize = in.s16();
  ySubscriptYSize = in.s16();
  ySubscriptXOffset = in.s16();
  ySubscriptYOffset = in.s16();
  ySuperscriptXSize = in.s16();
  ySuperscriptYSize = in.s16();
  ySuperscriptXOffset = in.s16();
  ySuperscriptYOffset = in.s16();
  yStrikeoutSize = in.s16();
  yStrikeoutPosition = in.s16();
  sFamilyClass = in.s16();
  for (uint16_t& value : panose.values) value = in.u8();
  readBits(in, unicodeRange);

  const std::span<const uint8_t> vendor = in.take(4);
  std::size_t vendorLength = 0;
  while (vendorLength < vendor.size() && vendor[vendorLength] != 0) ++vendorLength;
  achVendID.assign(vendor.begin(), vendor.begin() + std::ptrdiff_t(vendorLength));

  fsSelection = FsSelection(in.u16());
  usFirstCharIndex = in.u16();
  usLastCharIndex = in.u16();
  if (appleVersion0) {
    state = kRead;
    return;
  }
  sTypoAscender = in.s16();
  sTypoDescender = in.s16();
  sTypoLineGap = in.s16();
  usWinAscent = in.u16();
  usWinDescent = in.u16();
  if (version >= 1) {
    readBits(in, codePageRange);
    if (version >= 2) {
      sxHeight = in.s16();
      sCapHeight = in.s16();
      usDefaultChar = in.u16();
      usBreakChar = in.u16();
      usMaxContext = in.u16();
    }
  }
  state = kRead;
}

void tOS2::recalc() {
  std::vector<ku::Glyph*>* glyphs = fontFile ? fontFile->glyphList() : nullptr;

  uint32_t first = 0xFFFF;
  uint32_t last = 0;
  // Held in 64 bits from the first advance on: an advance of 1e19 holds
  // the sum at the top of the range, and every later step stays defined.
  int64_t advanceSum = 0;
  uint32_t counted = 0;
  if (glyphs) {
    for (const ku::Glyph* glyph : *glyphs) {
      if (!glyph) continue;
      for (uint32_t code : glyph->unicodes) {
        if (code < first) first = code;
        if (code > last) last = code > 0xFFFF ? 0xFFFF : code;
      }
      if (glyph->advance.x > 0) {
        const int64_t advance = ku::clampTo<int64_t>(glyph->advance.x);
        advanceSum = advanceSum > std::numeric_limits<int64_t>::max() - advance
                         ? std::numeric_limits<int64_t>::max()
                         : advanceSum + advance;
        ++counted;
      }
    }
  }
  if (last < first) first = last = 0;  // no code points at all
  usFirstCharIndex = static_cast<uint16_t>(first);
  usLastCharIndex = static_cast<uint16_t>(last);
  if (counted > 0)
    xAvgCharWidth = static_cast<int16_t>(std::min<int64_t>(advanceSum / counted, std::numeric_limits<int16_t>::max()));
  state = kRecalculated;
}

void tOS2::put(Stream* stream) {
  Stream& out = outputStream(stream);
  // Version 5 adds the optical sizes, which are not kept: such a table is
  // written in the version 4 layout, so it must say version 4.
  out.putUShort(version > 4 ? 4 : version);
  out.putShort(xAvgCharWidth);
  out.putUShort(usWeightClass);
  out.putUShort(usWidthClass);
  out.putUShort(fsTypeWord(embedding, noSubsetting, bitmapOnly));
  out.putShort(ySubscriptXSize);
  out.putShort(ySubscriptYSize);
  out.putShort(ySubscriptXOffset);
  out.putShort(ySubscriptYOffset);
  out.putShort(ySuperscriptXSize);
  out.putShort(ySuperscriptYSize);
  out.putShort(ySuperscriptXOffset);
  out.putShort(ySuperscriptYOffset);
  out.putShort(yStrikeoutSize);
  out.putShort(yStrikeoutPosition);
  out.putShort(sFamilyClass);
  for (uint16_t value : panose.values) out.putByte(static_cast<uint8_t>(value));
  writeBits(out, unicodeRange);

  char vendor[4] = {' ', ' ', ' ', ' '};
  for (std::size_t i = 0; i < 4 && i < achVendID.size(); ++i) vendor[i] = achVendID[i];
  out.write(vendor, sizeof vendor);

  out.putUShort(fsSelection.toWord());
  out.putUShort(usFirstCharIndex);
  out.putUShort(usLastCharIndex);
  out.putShort(sTypoAscender);
  out.putShort(sTypoDescender);
  out.putShort(sTypoLineGap);
  out.putUShort(usWinAscent);
  out.putUShort(usWinDescent);
  if (version >= 1) {
    writeBits(out, codePageRange);
    if (version >= 2) {
      out.putShort(sxHeight);
      out.putShort(sCapHeight);
      out.putUShort(usDefaultChar);
      out.putUShort(usBreakChar);
      out.putUShort(usMaxContext);
    }
  }
  state = kWritten;
}

}  // namespace ot
