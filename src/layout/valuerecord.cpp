/*
 * Converts GPOS value records, anchors and their device tables between binary form, memory and
 * feature-file text. Values and anchors own their device tables through unique pointers, so
 * copying and comparing go through small helpers that look at the tables and not at the pointers.
 * Writing a value takes two steps: writeBinary leaves zero offsets and notes where they are, and
 * writeDeviceTables later appends the tables and patches those places. Anchors do both in one
 * call, since their device tables follow them directly.
 */
#include "layout/valuerecord.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <tuple>

#include "layout/binout.h"
#include "otcore/exception.h"

namespace ot_layout {

using ot_bin_layout::Output;

namespace {

struct DeltaFormat {
  int bits;
};
// Indexed by the delta format: 1, 2 and 3 store 2, 4 and 8 bits per delta. Entry 0 only fills the
// place; its zero would be a divisor in 16 / bits, so a format has to be known to be 1 to 3 before
// it is used here.
constexpr DeltaFormat kDeltaFormats[] = {{0}, {2}, {4}, {8}};

// Makes `target` a deep copy of `source`. A table already in `target` stays the same object and
// only gets new records.
void copyDevice(std::unique_ptr<DeviceTable>& target, const std::unique_ptr<DeviceTable>& source) {
  if (!source)
    target.reset();
  else if (!target)
    target = std::make_unique<DeviceTable>(*source);
  else
    target->records = source->records;
}

// Two missing tables are equal, but a missing table differs from one that is present with no
// records.
bool sameDevice(const std::unique_ptr<DeviceTable>& a, const std::unique_ptr<DeviceTable>& b) {
  if (!a || !b) return !a && !b;
  return *a == *b;
}

// Reads a device table into `slot` (created for it); an unusable table
// leaves the slot empty.
void readDevice(std::unique_ptr<DeviceTable>& slot, const ot::Reader& table, std::size_t offset) {
  // Built aside, so the slot is only touched once the whole table has been read.
  auto device = std::make_unique<DeviceTable>();
  if (device->readBinary(table, offset)) slot = std::move(device);
}

}  // namespace

// --- DeviceTable ----------------------------------------------------------------

bool DeviceTable::readBinary(const ot::Reader& table, std::size_t offset) {
  ot::Reader in = table.at(offset);
  const std::uint16_t start = in.u16(), end = in.u16(), format = in.u16();
  if (format < 1 || format > 3) return false;
  // A reversed range is accepted as a table without records, so the caller still gets a device
  // table.
  if (end < start) return true;
  const int bits = kDeltaFormats[format].bits;
  const int perWord = 16 / bits;
  const std::size_t count = std::size_t(end) - start + 1;
  // Deltas fill whole 16-bit words, so the count is rounded up: sizes 12 to 20 are 9 deltas, which
  // at 8 per word take 2 words, or 4 bytes.
  in.need(2 * ((count + perWord - 1) / perWord));
  // Wider than the 16-bit `end` on purpose: with an end of 65535 a 16-bit counter would wrap to 0
  // and the loop would not finish.
  std::uint32_t size = start;
  while (size <= end) {
    const std::uint16_t word = in.u16();
    for (int k = 0; k < perWord && size <= end; ++k, ++size) {
      // The first size sits in the highest bits of the word. With 2-bit deltas the shifts run 14,
      // 12, 10 and so on down to 0.
      const int shift = 16 - bits * (k + 1);
      int value = (word >> shift) & ((1 << bits) - 1);
      // Restores the sign of a two's complement field: in 2 bits, 3 has the top bit set and
      // becomes 3 - 4 = -1.
      if (value & (1 << (bits - 1))) value -= 1 << bits;
      records.push_back({static_cast<std::uint16_t>(size), static_cast<std::int8_t>(value)});
    }
  }
  return true;
}

void DeviceTable::writeBinary(Output& out) const {
  // Finds the narrowest format that holds every delta. Format 3 ends the search because nothing is
  // wider; format 2 does not, as a later delta may need 8 bits. Deltas 1 and -3 give format 2, and
  // a 9 after them gives format 3.
  std::uint16_t format = 1;
  for (const auto& r : records) {
    if (r.delta < -8 || r.delta > 7) {
      format = 3;
      break;
    }
    if (r.delta < -2 || r.delta > 1) format = 2;
  }
  std::uint16_t start = 0, end = 0;
  if (!records.empty()) {
    // The records need not be sorted, so the range comes from a search and not from the first and
    // last one.
    auto [lo, hi] = std::minmax_element(records.begin(), records.end(),
                                        [](const auto& a, const auto& b) { return a.ppem < b.ppem; });
    start = lo->ppem;
    end = hi->ppem;
  }
  // The binary form has a delta for each size in the range, so sizes without a record get 0.
  // Records 11: -1 and 13: 1 become -1, 0, 1. If a size occurs twice, the later record wins.
  std::vector<std::int8_t> deltas(std::size_t(end) - start + 1, 0);
  for (const auto& r : records) deltas[r.ppem - start] = r.delta;
  out.u16(start);
  out.u16(end);
  out.u16(format);
  const int bits = kDeltaFormats[format].bits;
  const int perWord = 16 / bits;
  for (std::size_t i = 0; i < deltas.size(); i += perWord) {
    std::uint32_t word = 0;
    for (int k = 0; k < perWord; ++k) {
      const std::size_t j = i + k;
      const int value = j < deltas.size() ? deltas[j] : 0;
      // The mask cuts a negative delta to its field, so it cannot spill into its neighbours. In
      // format 1 the deltas -1, 0, 1 pack as 11 00 01 and zero padding, the word 0xC400.
      word = (word << bits) | (static_cast<std::uint32_t>(value) & ((1u << bits) - 1));
    }
    out.u16(static_cast<std::uint16_t>(word));
  }
}

// Replaces the records, unlike readBinary, which appends to them.
void DeviceTable::fromModel(const std::vector<ku::DeviceRecord>& model) {
  records.clear();
  for (const auto& r : model) records.push_back({r.ppem, r.delta});
}

void DeviceTable::toModel(std::vector<ku::DeviceRecord>& model) const {
  model.clear();
  for (const auto& r : records) model.push_back({r.ppem, r.delta});
}

void checkValueFormat(std::uint16_t format) {
  if (format & ~kValueFormatBits) {
    // Room for "0x", four digits and the terminator; a 16-bit format never needs more digits.
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", format);
    throw DamagedSubtable(std::string("value format ") + text + " sets undefined bits");
  }
}

// --- GPosValue ------------------------------------------------------------------

GPosValue& GPosValue::operator=(const GPosValue& other) {
  if (this == &other) return *this;
  xPlacement = other.xPlacement;
  yPlacement = other.yPlacement;
  xAdvance = other.xAdvance;
  yAdvance = other.yAdvance;
  // The tables are held by unique pointers, so they are copied one by one. The copy constructor
  // relies on this operator too.
  for (std::size_t i = 0; i < 4; ++i) copyDevice(devices[i], other.devices[i]);
  return *this;
}

void GPosValue::clear() { *this = GPosValue(); }

bool GPosValue::operator==(const GPosValue& other) const {
  if (std::tie(xPlacement, yPlacement, xAdvance, yAdvance) !=
      std::tie(other.xPlacement, other.yPlacement, other.xAdvance, other.yAdvance))
    return false;
  for (std::size_t i = 0; i < 4; ++i)
    if (!sameDevice(devices[i], other.devices[i])) return false;
  return true;
}

// Orders by the four numbers alone. Values that differ only in device tables are unequal, yet
// neither sorts before the other, so an ordered set would keep just one of them.
bool GPosValue::operator<(const GPosValue& other) const {
  return std::tie(xPlacement, yPlacement, xAdvance, yAdvance) <
         std::tie(other.xPlacement, other.yPlacement, other.xAdvance, other.yAdvance);
}

bool GPosValue::isEmpty() const {
  if (xPlacement || yPlacement || xAdvance || yAdvance) return false;
  // A device table counts even when it has no records.
  for (const auto& d : devices)
    if (d) return false;
  return true;
}

std::uint16_t GPosValue::valueFormat() const {
  std::uint16_t f = 0;
  if (xPlacement) f |= 0x0001;
  if (yPlacement) f |= 0x0002;
  if (xAdvance) f |= 0x0004;
  if (yAdvance) f |= 0x0008;
  // Device bits follow the adjustment bits in the same order. An x advance with its device table
  // gives 0x0004 | 0x0040 = 0x0044.
  for (std::size_t i = 0; i < 4; ++i)
    if (devices[i]) f |= static_cast<std::uint16_t>(0x0010 << i);
  return f;
}

void GPosValue::readBinary(const ot::Reader& table, std::size_t offset, std::size_t deviceBase, std::uint16_t format) {
  // Fields whose bit is not in `format` have no bytes in the record, so they must start from zero.
  clear();
  ot::Reader in = table.at(offset);
  std::int16_t* adjustments[] = {&xPlacement, &yPlacement, &xAdvance, &yAdvance};
  for (int i = 0; i < 4; ++i)
    if (format & (1 << i)) *adjustments[i] = in.s16();
  // All offsets are read before any device table is followed, because they lie side by side in the
  // record. An offset of 0 means no table.
  std::uint16_t deviceOffsets[4] = {0, 0, 0, 0};
  for (int i = 0; i < 4; ++i)
    if (format & (0x10 << i)) deviceOffsets[i] = in.u16();
  for (std::size_t i = 0; i < 4; ++i)
    if (deviceOffsets[i]) readDevice(devices[i], table, deviceBase + deviceOffsets[i]);
}

void GPosValue::writeBinary(Output& out, std::uint16_t format, DeviceTablesOffsets& placeholders) const {
  placeholders.fill(0);
  const std::int16_t adjustments[] = {xPlacement, yPlacement, xAdvance, yAdvance};
  // `format` decides the layout, not the value: a set bit writes its field even when it is 0, and
  // a field without its bit is dropped. Records that share a format thus have the same size.
  for (int i = 0; i < 4; ++i)
    if (format & (1 << i)) out.s16(adjustments[i]);
  for (std::size_t i = 0; i < 4; ++i)
    if (format & (0x10 << i)) {
      // Only a table that exists leaves a placeholder; otherwise the zero written next stays as
      // the null offset.
      if (devices[i]) placeholders[i] = out.pos();
      out.u16(0);
    }
}

void GPosValue::writeDeviceTables(Output& out, std::size_t subtableStart, const DeviceTablesOffsets& placeholders) const {
  for (std::size_t i = 0; i < 4; ++i) {
    // The placeholders have to come from writeBinary of this same value, as they are matched to
    // its tables by index.
    if (!placeholders[i] || !devices[i]) continue;
    // The offset is set before the table is written, while the output still stands at the place
    // where the table will begin.
    ot_bin_layout::writeOffset(out, subtableStart, placeholders[i]);
    devices[i]->writeBinary(out);
  }
}

void printDeviceFea(std::ostream& out, const DeviceTable* device) {
  if (!device || device->records.empty()) {
    out << "<device NULL>";
    return;
  }
  out << "<device";
  const char* separator = " ";
  for (const DeviceTableRecord& record : device->records) {
    // The delta is an 8-bit type that a stream would print as a character, hence the int.
    out << separator << record.ppem << ' ' << int(record.delta);
    separator = ", ";
  }
  out << '>';
}

void GPosValue::printFea(std::ostream& out, bool vertical) const {
  // The single-number form is an x advance outside vertical features and a
  // y advance inside them, and it has no room for device tables.
  const bool hasDevice = devices[0] || devices[1] || devices[2] || devices[3];
  if (!vertical && !hasDevice && xPlacement == 0 && yPlacement == 0 && yAdvance == 0)
    out << xAdvance;
  else
    printFeaFull(out);
}

void GPosValue::printFeaFull(std::ostream& out) const {
  out << '<' << xPlacement << ' ' << yPlacement << ' ' << xAdvance << ' ' << yAdvance;
  // The tables are told apart by position, so one table brings out all four places, with <device
  // NULL> for those missing.
  if (devices[0] || devices[1] || devices[2] || devices[3])
    for (const auto& device : devices) {
      out << ' ';
      printDeviceFea(out, device.get());
    }
  out << '>';
}

// --- AnchorTable ----------------------------------------------------------------

AnchorTable& AnchorTable::operator=(const AnchorTable& other) {
  if (this == &other) return *this;
  x = other.x;
  y = other.y;
  contourPoint = other.contourPoint;
  copyDevice(xDevice, other.xDevice);
  copyDevice(yDevice, other.yDevice);
  return *this;
}

void AnchorTable::readBinary(const ot::Reader& table, std::size_t offset) {
  ot::Reader in = table.at(offset);
  const std::uint16_t format = in.u16();
  // Cleared before the format check, so a rejected anchor is left at 0, 0.
  x = 0;
  y = 0;
  if (format < 1 || format > 3) throw ot::Exception(ot::Exception::kBadSubtableFormat);
  x = in.s16();
  y = in.s16();
  if (format == 2) {
    contourPoint = static_cast<std::int16_t>(in.u16());
  } else if (format == 3) {
    // These offsets count from the start of the anchor, not of the subtable around it.
    const std::uint16_t xOffset = in.u16(), yOffset = in.u16();
    if (xOffset) readDevice(xDevice, table, offset + xOffset);
    if (yOffset) readDevice(yDevice, table, offset + yOffset);
  }
}

void AnchorTable::writeBinary(Output& out) const {
  const std::size_t start = out.pos();
  // The contents choose the format: 2 for a contour point, 3 for device tables, else 1. With a
  // contour point set, device tables are not written.
  if (contourPoint != -1) {
    out.u16(2);
    out.s16(x);
    out.s16(y);
    out.u16(static_cast<std::uint16_t>(contourPoint));
  } else if (xDevice || yDevice) {
    out.u16(3);
    out.s16(x);
    out.s16(y);
    out.u16(0);
    out.u16(0);
    if (xDevice) {
      // Format, x and y take 6 bytes, so the two offsets lie at 6 and 8 from the start of the
      // anchor. One without a table keeps its 0.
      ot_bin_layout::writeOffset(out, start, start + 6);
      xDevice->writeBinary(out);
    }
    if (yDevice) {
      ot_bin_layout::writeOffset(out, start, start + 8);
      yDevice->writeBinary(out);
    }
  } else {
    out.u16(1);
    out.s16(x);
    out.s16(y);
  }
}

void AnchorTable::printFea(std::ostream& out) const {
  out << "<anchor " << x << ' ' << y;
  // A contour point and device tables exclude each other in the binary
  // forms; the point wins as it does when the anchor is written.
  if (contourPoint >= 0) {
    out << " contourpoint " << contourPoint;
  } else if (xDevice || yDevice) {
    out << ' ';
    // Both places are printed once either table exists, since the first is read as x and the
    // second as y.
    printDeviceFea(out, xDevice.get());
    out << ' ';
    printDeviceFea(out, yDevice.get());
  }
  out << '>';
}

}  // namespace ot_layout
