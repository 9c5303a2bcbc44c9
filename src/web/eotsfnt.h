#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "otcore/tag.h"
#include "opentype/sfnt/fontfile.h"

// The sfnt directory as the EOT code sees it: the header fields of an EOT
// come from a font's OS/2, name and head tables, MicroType Express packs a
// font's tables into a rest font and unpacks them again. These helpers read
// a directory from bytes and lay tables out as an sfnt.
namespace eot {

struct SfntTableRecord {
  ot::Tag tag;
  uint32_t checksum = 0;
  uint32_t offset = 0;
  uint32_t length = 0;
};

struct SfntDirectory {
  uint32_t version = 0;
  uint16_t numTables = 0;
  uint16_t searchRange = 0;
  uint16_t entrySelector = 0;
  uint16_t rangeShift = 0;
  std::vector<SfntTableRecord> tables;

  // The first record with `tag`, or null.
  const SfntTableRecord* find(const ot::Tag& tag) const;
  // The bytes of the table with `tag` inside `sfnt`; empty when absent.
  std::span<const uint8_t> bytes(std::span<const uint8_t> sfnt, const ot::Tag& tag) const;
};

inline constexpr uint32_t kSfntTrueType = 0x00010000;
inline constexpr uint32_t kSfntOtto = 0x4F54544F;  // 'OTTO'
inline constexpr uint32_t kSfntTrue = 0x74727565;  // 'true'
inline constexpr uint32_t kSfntTyp1 = 0x74797031;  // 'typ1'

// Reads the offset table and directory at the start of `sfnt`. False for
// another sfnt version (0x00010000, 'OTTO', 'true' and 'typ1' are known),
// a directory cut off, or a table that reaches outside the bytes.
bool getSfntDirectory(std::span<const uint8_t> sfnt, SfntDirectory& out);

// The physical order of the tables of a MicroType Express rest font.
inline constexpr const char kMtxTableOrder[] =
    "headhheamaxpOS/2hmtxLTSHVDMXhdmxcmapfpgmprepcvt glyflocaCFF kernnamepostgasp"
    "PCLTDSIGvheavmtxEBDTEBLCbdatblocEBSCGDEFGPOSGSUBmortJSTFBASEsbixCOLRCPALCBDTCBLC"
    "SVG fvargvar";

// Lays `tables` out as an sfnt of `version`: the directory sorted by tag,
// the bodies in `order` (a run of 4-character tags; unlisted tags after
// all listed ones, in the order given), each padded to 4, the checksums
// and, when there is a head table, its checkSumAdjustment. A table without
// bytes is listed with offset, length and checksum 0 and takes no room.
// Exception kWriteFailed (ot) for more tables than a directory holds or a
// file beyond 32-bit offsets. `spare`: room beyond the file's bytes, for a
// caller that grows the file in place.
std::vector<uint8_t> assembleSfnt(std::vector<ot::CompiledTable> tables, std::string_view order, uint32_t version,
                                  std::size_t spare = 0);

}  // namespace eot
