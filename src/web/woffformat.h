#pragma once

#include <cstdint>

#include "otcore/reader.h"
#include "otcore/stream.h"
#include "otcore/tag.h"

// The fixed records of a WOFF 1.0 file, shared by the reader and the writer.
namespace woff {

inline constexpr uint32_t kSignature = 0x774F4646;  // 'wOFF'

// The 44-byte file header, fields in file order.
struct WoffHeader {
  static constexpr uint32_t kSize = 44;

  uint32_t signature = kSignature;
  uint32_t flavor = 0;  // the sfnt version of the font inside
  uint32_t length = 0;  // the whole WOFF file
  uint16_t numTables = 0;
  uint16_t reserved = 0;
  uint32_t totalSfntSize = 0;  // the sfnt the tables make, each padded to 4
  uint16_t majorVersion = 1;
  uint16_t minorVersion = 0;
  uint32_t metaOffset = 0;
  uint32_t metaLength = 0;  // compressed
  uint32_t metaOrigLength = 0;
  uint32_t privOffset = 0;
  uint32_t privLength = 0;

  void get(ot::Reader& in);
  void put(ot::Stream& out) const;
};

// One 20-byte directory entry, fields in file order.
struct WoffTableRecord {
  static constexpr uint32_t kSize = 20;

  ot::Tag tag;
  uint32_t offset = 0;
  uint32_t compLength = 0;  // bytes stored; equal to origLength when stored raw
  uint32_t origLength = 0;
  uint32_t origChecksum = 0;

  void get(ot::Reader& in);
  void put(ot::Stream& out) const;
};

}  // namespace woff
