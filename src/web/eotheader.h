#pragma once

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <vector>

#include "web/eotsfnt.h"

namespace eot {

// Flags bits of the EOT header.
inline constexpr int64_t kFlagCompressed = 0x00000004;  // MicroType Express
inline constexpr int64_t kFlagXor = 0x10000000;         // font data XORed with 0x50
inline constexpr uint8_t kXorKey = 0x50;

inline constexpr int64_t kVersion1 = 0x00010000;
inline constexpr int64_t kVersion21 = 0x00020001;
inline constexpr int64_t kVersion22 = 0x00020002;
inline constexpr uint16_t kMagicNumber = 0x504C;

// XORs every byte with 0x50; twice restores the data.
void xorBuffer(uint8_t* bytes, std::size_t length);

// The header of an Embedded OpenType file. On file every value is
// little-endian; the 32-bit values are held in 64-bit integers.
struct EOT_Header {
  EOT_Header() { init(); }
  // The defaults a writer starts from.
  void init();

  // Reads a header from the start of `file`. False for a wrong magic
  // number, a reserved or padding field that is not 0, an unknown version
  // or a header cut off; reading stops at the failing field. `length` then
  // tells how many bytes were read.
  bool get(std::span<const uint8_t> file);
  // Fills the fields from the sfnt in `sfnt`: OS/2, head and the names
  // (IDs 1, 2, 5 and 4). False when the directory, OS/2, name or head
  // cannot be read; eot::Exception kEotFailure for a name table the format
  // cannot carry (see nameBytes).
  bool readFont(std::span<const uint8_t> sfnt);
  // Appends a root string (UTF-8) as UTF-16LE with a terminating 0 unit.
  void addRootString(const std::string& text);
  // The header as written before `fontDataSize` bytes of font data, with
  // FontDataSize and EOTSize set. Version 0x00020001 layout (0x00010000
  // without the root string; 0x00020002 with the fields that follow it).
  std::vector<uint8_t> bytes(int64_t fontDataSize);
  // Writes bytes(fontDataSize) to `out`.
  void put(std::ostream& out, int64_t fontDataSize);

  int64_t EOTSize, FontDataSize, Version, Flags;
  uint8_t FontPANOSE[10];
  uint8_t Charset, Italic;
  int64_t Weight;
  uint16_t fsType, MagicNumber;
  int64_t UnicodeRange1, UnicodeRange2, UnicodeRange3, UnicodeRange4;
  int64_t CodePageRange1, CodePageRange2;
  int64_t CheckSumAdjustment;
  int64_t Reserved1, Reserved2, Reserved3, Reserved4;
  uint16_t Padding1, FamilyNameSize;
  std::vector<uint8_t> FamilyName;
  uint16_t Padding2, StyleNameSize;
  std::vector<uint8_t> StyleName;
  uint16_t Padding3, VersionNameSize;
  std::vector<uint8_t> VersionName;
  uint16_t Padding4, FullNameSize;
  std::vector<uint8_t> FullName;
  uint16_t Padding5, RootStringSize;
  std::vector<uint8_t> RootString;
  int64_t RootStringCheckSum, EUDCCodePage;
  uint16_t Padding6, SignatureSize;
  std::vector<uint8_t> Signature;
  int64_t EUDCFlags, EUDCFontSize;
  std::vector<uint8_t> EUDCFontData;

  // Bytes taken by the last get.
  std::size_t length = 0;
};

// The name table of an sfnt as the EOT header needs it.
struct Name_table {
  struct Record {
    uint16_t platformID, encodingID, languageID, nameID, length, offset;
  };
  // Reads the table from `sfnt` (its directory given). Names are read from
  // the string storage at stringOffset; a record whose string lies outside
  // the table is left out. False without a name table or for one cut off
  // or of an unknown format.
  bool get(std::span<const uint8_t> sfnt, const SfntDirectory& directory);
  // Whether the record can give a name: (1, 0, 0) and (3, 1, 0x0409) can;
  // other Macintosh and Windows languages and Unicode/ISO platforms (0, 2,
  // 4) are skipped. eot::Exception kEotFailure "Invalid PlatformID in Name
  // Table." (platform above 4), "Unsupported Name Table format."
  // (language tags), "Unsupported encoding in Name Table." (Macintosh not
  // Roman, Windows not Unicode BMP).
  static bool acceptRecord(const Record& record);
  // The first accepted record of `nameID` as UTF-16LE bytes (Macintosh
  // bytes widened to 16 bits); empty when none.
  std::vector<uint8_t> getName(uint16_t nameID) const;

  std::vector<Record> records;
  std::span<const uint8_t> table;
  std::size_t storage = 0;  // offset of the string storage in the table
};

}  // namespace eot
