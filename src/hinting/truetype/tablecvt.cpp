/*
 * Collects control values in one flat list of 16-bit entries, in call order, and remembers at
 * which index each stem and zone landed. Stems and zones go through append, whose returned index
 * is filed under the caller's own number, so that later code can refer to an entry by stem or
 * zone. Stems must be added in one run, and zones in another, for a first index plus a count to
 * describe them.
 */
#include "hinting/truetype/tablecvt.h"

namespace ku {

void TableCVT::reset() {
  entries_.clear();
  stemCount_ = 0;
  firstStem_ = -1;
  hStems_.clear();
  vStems_.clear();
  zoneCount_ = 0;
  firstZone_ = -1;
  topZones_.clear();
  bottomZones_.clear();
  zoneThreshold_ = -1;
}

// Clears the entries but not the indexes recorded for stems, zones and the threshold, so it
// belongs directly after reset().
void TableCVT::setFontCvt(const std::vector<std::uint8_t>& bytes) {
  entries_.clear();
  // Testing i + 1 against the size, rather than i against size() - 1, keeps an empty vector from
  // wrapping the unsigned bound.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    entries_.push_back(static_cast<std::uint16_t>(bytes[i] << 8 | bytes[i + 1]));
}

int TableCVT::append(int value) {
  entries_.push_back(static_cast<std::uint16_t>(value));
  return static_cast<int>(entries_.size()) - 1;
}

// A second call overwrites the entry made by the first, so its index stays what earlier callers
// were given.
void TableCVT::setZoneThreshold(int value) {
  if (zoneThreshold_ >= 0 && zoneThreshold_ < static_cast<int>(entries_.size()))
    entries_[zoneThreshold_] = static_cast<std::uint16_t>(value);
  else
    zoneThreshold_ = append(value);
}

void TableCVT::addStem(std::vector<int>& table, int i, int value) {
  if (firstStem_ == -1) firstStem_ = static_cast<int>(entries_.size());
  const int index = append(value);
  // A negative i still appends and counts the entry but files no index; a gap left by growing the
  // table reads as -1.
  if (i >= 0) {
    if (i >= static_cast<int>(table.size())) table.resize(i + 1, -1);
    table[i] = index;
  }
  ++stemCount_;
}

int TableCVT::addZone(std::vector<cvtZone>& table, int i, int position, int height) {
  if (firstZone_ == -1) firstZone_ = static_cast<int>(entries_.size());
  cvtZone z;
  z.position = append(position);
  // The height must directly follow the position, because font program function 6 steps from one
  // to the other by adding 1.
  z.height = append(height);
  if (i >= 0) {
    if (i >= static_cast<int>(table.size())) table.resize(i + 1, cvtZone());
    table[i] = z;
  }
  ++zoneCount_;
  return z.position;
}

namespace {
int entryOf(const std::vector<int>& table, int i) {
  return i >= 0 && i < static_cast<int>(table.size()) ? table[i] : -1;
}
int entryOf(const std::vector<cvtZone>& table, int i) {
  return i >= 0 && i < static_cast<int>(table.size()) ? table[i].position : -1;
}
}  // namespace

int TableCVT::hStemEntry(int i) const { return entryOf(hStems_, i); }
int TableCVT::vStemEntry(int i) const { return entryOf(vStems_, i); }
int TableCVT::topZoneEntry(int i) const { return entryOf(topZones_, i); }
int TableCVT::bottomZoneEntry(int i) const { return entryOf(bottomZones_, i); }

void TableCVT::getData(std::vector<std::uint8_t>& out) const {
  out.clear();
  out.reserve(entries_.size() * 2);
  for (std::uint16_t e : entries_) {
    out.push_back(static_cast<std::uint8_t>(e >> 8));
    out.push_back(static_cast<std::uint8_t>(e & 0xFF));
  }
}

}  // namespace ku
