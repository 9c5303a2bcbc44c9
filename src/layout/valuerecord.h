#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include "model/otvalue.h"
#include "otcore/exception.h"
#include "otcore/reader.h"

namespace ot_layout {

namespace ot_bin_layout {
class Output;
}

struct DeviceTableRecord {
  std::uint16_t ppem = 0;
  std::int8_t delta = 0;
  bool operator==(const DeviceTableRecord&) const = default;
};

// Per-size pixel corrections of a position.
class DeviceTable {
public:
  virtual ~DeviceTable() = default;
  std::vector<DeviceTableRecord> records;

  // Appends the records of the Device table at `offset`; false (nothing
  // read) for a delta format other than 1-3, such as a variation index.
  bool readBinary(const ot::Reader& table, std::size_t offset);
  // Writes a Device table; a table without records writes sizes 0..0 with
  // one zero delta, which every reader takes as "no correction".
  void writeBinary(ot_bin_layout::Output& out) const;
  void fromModel(const std::vector<ku::DeviceRecord>& model);
  void toModel(std::vector<ku::DeviceRecord>& model) const;
  bool operator==(const DeviceTable& other) const { return records == other.records; }
};

// Feature-file device text: "<device 11 -1, 12 -1>", "<device NULL>" for
// none.
void printDeviceFea(std::ostream& out, const DeviceTable* device);

// Bytes of a value record with this ValueFormat.
std::size_t valueRecordSize(std::uint16_t format);

// The ValueFormat bits with a meaning: placements, advances and their
// device offsets. Any other bit makes the record's size and content
// unknown to every other reader, so a subtable with one is damaged.
constexpr std::uint16_t kValueFormatBits = 0x00FF;

// A subtable damaged in a way that leaves the rest of its table readable:
// the table reader leaves the subtable out and names its lookup. Other
// readers see an ot::Exception (26).
struct DamagedSubtable : ot::Exception {
  explicit DamagedSubtable(std::string what) : ot::Exception(kBadSubtableFormat, std::move(what)) {}
};

// Throws DamagedSubtable for a ValueFormat with bits beyond
// kValueFormatBits.
void checkValueFormat(std::uint16_t format);

// Where a value record left its device offset placeholders (0: none), in
// the order x placement, y placement, x advance, y advance.
using DeviceTablesOffsets = std::array<std::size_t, 4>;

// A GPOS value record: placement and advance adjustments with optional
// device tables.
class GPosValue {
public:
  GPosValue() = default;
  GPosValue(const GPosValue& other) { *this = other; }
  GPosValue& operator=(const GPosValue& other);
  // Moves hand the device tables over: a pair read goes into its list, and
  // the list grows, without a copy of every value.
  GPosValue(GPosValue&&) noexcept = default;
  GPosValue& operator=(GPosValue&&) noexcept = default;
  virtual ~GPosValue() = default;

  std::int16_t xPlacement = 0, yPlacement = 0, xAdvance = 0, yAdvance = 0;
  // x placement, y placement, x advance, y advance.
  std::array<std::unique_ptr<DeviceTable>, 4> devices;

  void clear();
  bool operator==(const GPosValue& other) const;
  bool operator<(const GPosValue& other) const;
  bool isEmpty() const;
  std::uint16_t valueFormat() const;

  // Reads the record at `offset` of `table`; device offsets are relative to
  // `deviceBase` of the same window. `format` must pass checkValueFormat.
  void readBinary(const ot::Reader& table, std::size_t offset, std::size_t deviceBase, std::uint16_t format);
  void writeBinary(ot_bin_layout::Output& out, std::uint16_t format, DeviceTablesOffsets& placeholders) const;
  // Writes the device tables whose placeholders were left, patching them
  // relative to `subtableStart`.
  void writeDeviceTables(ot_bin_layout::Output& out, std::size_t subtableStart,
                         const DeviceTablesOffsets& placeholders) const;
  // Feature-file value: the single x advance where that says all (never in
  // `vertical` features, where a single number is a y advance), else the
  // four numbers with the device tables when there are any.
  void printFea(std::ostream& out, bool vertical = false) const;
  void printFeaFull(std::ostream& out) const;
};

// An attachment point.
class AnchorTable {
public:
  AnchorTable() = default;
  AnchorTable(const AnchorTable& other) { *this = other; }
  AnchorTable& operator=(const AnchorTable& other);
  // Moves hand the device tables over: slot lists that grow move their
  // anchors instead of copying every device table.
  AnchorTable(AnchorTable&&) noexcept = default;
  AnchorTable& operator=(AnchorTable&&) noexcept = default;
  virtual ~AnchorTable() = default;

  std::int16_t x = 0, y = 0;
  std::int16_t contourPoint = -1;
  std::unique_ptr<DeviceTable> xDevice, yDevice;

  void readBinary(const ot::Reader& table, std::size_t offset);
  void writeBinary(ot_bin_layout::Output& out) const;
  void printFea(std::ostream& out) const;
};

}  // namespace ot_layout
