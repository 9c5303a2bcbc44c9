#pragma once

#include <cstdint>
#include <vector>

namespace ku {

// The cvt entries of one alignment zone.
struct cvtZone {
  std::int32_t position = -1;
  std::int32_t height = -1;
};

// The control value table as the generated programs lay it out: the font's
// own entries when kept, the zone-threshold entry, the horizontal and the
// vertical stem widths, then position and height of every bottom and every
// top zone. Entries hold the low 16 bits of their values.
class TableCVT {
public:
  TableCVT() { reset(); }

  void reset();
  // Big-endian 16-bit entries; a trailing odd byte is dropped.
  void setFontCvt(const std::vector<std::uint8_t>& bytes);
  void setZoneThreshold(int value);

  void setHStemCount(int n) { hStems_.assign(n > 0 ? n : 0, -1); }
  void setVStemCount(int n) { vStems_.assign(n > 0 ? n : 0, -1); }
  void addHStem(int i, int value) { addStem(hStems_, i, value); }
  void addVStem(int i, int value) { addStem(vStems_, i, value); }

  void setTopZoneCount(int n) { topZones_.assign(n > 0 ? n : 0, cvtZone()); }
  void setBottomZoneCount(int n) { bottomZones_.assign(n > 0 ? n : 0, cvtZone()); }
  // Both return the position entry's index.
  int addTopZone(int i, int position, int height) { return addZone(topZones_, i, position, height); }
  int addBottomZone(int i, int position, int height) { return addZone(bottomZones_, i, position, height); }

  // Recorded indexes (for zones the position entry); -1 when i is outside
  // the table.
  int hStemEntry(int i) const;
  int vStemEntry(int i) const;
  int topZoneEntry(int i) const;
  int bottomZoneEntry(int i) const;

  void getData(std::vector<std::uint8_t>& out) const;

  const std::vector<std::uint16_t>& entries() const { return entries_; }
  int stemCount() const { return stemCount_; }
  int firstStem() const { return firstStem_; }
  int zoneCount() const { return zoneCount_; }
  int firstZone() const { return firstZone_; }
  int zoneThreshold() const { return zoneThreshold_; }

private:
  void addStem(std::vector<int>& table, int i, int value);
  int addZone(std::vector<cvtZone>& table, int i, int position, int height);
  int append(int value);

  std::vector<std::uint16_t> entries_;
  int stemCount_ = 0;
  int firstStem_ = -1;
  std::vector<int> hStems_;
  std::vector<int> vStems_;
  int zoneCount_ = 0;
  int firstZone_ = -1;
  std::vector<cvtZone> topZones_;
  std::vector<cvtZone> bottomZones_;
  int zoneThreshold_ = -1;
};

}  // namespace ku
