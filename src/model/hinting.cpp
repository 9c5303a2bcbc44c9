#include "model/hinting.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "model/numbers.h"
#include "model/transfer.h"

namespace ku {

namespace {

// A double taken as an int without undefined behaviour for values out of
// range (NaN counts as 0).
long long toInteger(double x) {
  if (std::isnan(x)) return 0;
  if (x >= 9.2e18) return LLONG_MAX;
  if (x <= -9.2e18) return LLONG_MIN;
  return static_cast<long long>(x);
}

int clampToInt(long long v) {
  return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

// Size-per-pixel factors: a stem is n pixels wide from the size at which its
// width reaches n - 0.5 pixels (and 1 pixel from any size).
constexpr double kPixelFactors[6] = {0, 1.5, 2.5, 3.5, 4.5, 5.5};

int computedPixelPpm(double width, int n, double unitsPerEm) {
  width = std::fabs(width);
  if (width == 0 || !(unitsPerEm > 0)) return 0;
  double size = std::ceil(kPixelFactors[n - 1] * unitsPerEm / width);
  // A very thin stem would need sizes beyond what the stem tables store
  // (16-bit signed); wrapping would make it 6 pixels wide at every size, so
  // it saturates instead: the stem never reaches that width.
  return size > 32767 ? 32767 : static_cast<int>(size);
}

}  // namespace

long Stem::roundedWidth() const {
  return static_cast<long>(toInteger(roundHalfAway(std::fabs(width))));
}

void Stem::pixelPpms(int out[6], double unitsPerEm) const {
  for (int n = 1; n <= 6; ++n) {
    auto it = ppms.find(static_cast<uint16_t>(n));
    out[n - 1] = it != ppms.end() ? it->second : computedPixelPpm(width, n, unitsPerEm);
  }
}

int Stem::pixelPpm(int index, double unitsPerEm) const {
  if (index < 0 || index > 5) return 0;
  int all[6];
  pixelPpms(all, unitsPerEm);
  return all[index];
}

void Zone::roundedRange(std::int64_t& low, std::int64_t& high) const {
  double lo = top ? position : position - width;
  double hi = top ? position + width : position;
  low = clampToInt(toInteger(roundHalfAway(lo)));
  high = clampToInt(toInteger(roundHalfAway(hi)));
  if (high < low) std::swap(low, high);
}

void Zone::transfer(Transfer* t, bool postScript, bool family) const {
  if (!t) return;
  t->zone(position, width, top, postScript, family, name, deltas);
}

void FontHinting::transfer(Transfer* t) const {
  if (!t) return;
  auto stems = [t](const std::vector<Stem>& list, bool horizontal, bool postScript) {
    for (const Stem& s : list) t->stem(s.width, horizontal, postScript, s.name, s.ppms);
  };
  stems(ttHorizontalStems, true, false);
  stems(ttVerticalStems, false, false);
  stems(psHorizontalStems, true, true);
  stems(psVerticalStems, false, true);
  for (const Zone& z : ttZones) z.transfer(t, false, false);
  for (const Zone& z : blueZones) z.transfer(t, true, false);
  for (const Zone& z : familyZones) z.transfer(t, true, true);
}

namespace {

// What a zone list puts in one private-dictionary array.
enum class ZoneKind { kBaseline, kTop, kOtherBottom };

bool isKind(const Zone& z, ZoneKind kind) {
  switch (kind) {
    case ZoneKind::kBaseline: return !z.top && z.position == 0;
    case ZoneKind::kTop: return z.top;
    case ZoneKind::kOtherBottom: return !z.top && z.position != 0;
  }
  return false;
}

// The zones of one kind as the array's pairs, appended to `out` while it
// holds fewer than `limit` numbers. A list may hold the zones of several
// sources (each font DICT of a CID-keyed font adds its own, the same
// baseline and x-height zones again and again): they are sorted, and zones
// that overlap or lie closer than the fuzz keeps apart (2 x fuzz + 1) are
// joined, so that the array holds zones, not repeats, and the top zones
// still find room after the bottom ones.
void appendZones(const std::vector<Zone>& zones, ZoneKind kind, int32_t fuzz, std::size_t limit,
                 std::vector<double>& out) {
  std::vector<std::pair<double, double>> ranges;
  for (const Zone& z : zones)
    if (isKind(z, kind)) {
      const double low = z.top ? z.position : z.position - z.width;
      const double high = z.top ? z.position + z.width : z.position;
      ranges.emplace_back(std::min(low, high), std::max(low, high));
    }
  std::sort(ranges.begin(), ranges.end());
  const double gap = 2.0 * std::max(fuzz, 0) + 1;
  std::vector<std::pair<double, double>> joined;
  for (const auto& range : ranges) {
    if (!joined.empty() && range.first - joined.back().second < gap)
      joined.back().second = std::max(joined.back().second, range.second);
    else
      joined.push_back(range);
  }
  // Where they do not all fit, those nearest the baseline stay: the
  // x-height and cap-height zones before a dingbat's top, the descender
  // zone before one far below it.
  const std::size_t room = out.size() < limit ? (limit - out.size()) / 2 : 0;
  const std::size_t first =
      kind == ZoneKind::kOtherBottom && joined.size() > room ? joined.size() - room : 0;
  for (std::size_t k = first; k < joined.size() && k - first < room; ++k) {
    out.push_back(joined[k].first);
    out.push_back(joined[k].second);
  }
}

}  // namespace

// BlueValues holds at most 14 numbers (7 pairs) in both Type 1 and CFF:
// the baseline pair first, then as many top zones as the rest holds.
int FontHinting::blueValues(std::vector<double>& out) const {
  out.clear();
  out.reserve(14);
  appendZones(blueZones, ZoneKind::kBaseline, blueFuzz, 14, out);
  if (out.empty()) {
    // Fonts without a baseline zone still need one for the pair structure.
    out.push_back(-20);
    out.push_back(0);
  }
  appendZones(blueZones, ZoneKind::kTop, blueFuzz, 14, out);
  return static_cast<int>(out.size());
}

int FontHinting::otherBlues(std::vector<double>& out) const {
  out.clear();
  out.reserve(10);
  appendZones(blueZones, ZoneKind::kOtherBottom, blueFuzz, 10, out);
  return static_cast<int>(out.size());
}

int FontHinting::familyBlues(std::vector<double>& out) const {
  out.clear();
  out.reserve(14);
  appendZones(familyZones, ZoneKind::kBaseline, blueFuzz, 14, out);
  appendZones(familyZones, ZoneKind::kTop, blueFuzz, 14, out);
  return static_cast<int>(out.size());
}

int FontHinting::familyOtherBlues(std::vector<double>& out) const {
  out.clear();
  out.reserve(10);
  appendZones(familyZones, ZoneKind::kOtherBottom, blueFuzz, 10, out);
  return static_cast<int>(out.size());
}

int FontHinting::stemSnap(std::vector<double>& out, const std::vector<Stem>& stems) {
  out.clear();
  out.reserve(20);
  for (const Stem& s : stems) {
    if (out.size() > 11) break;
    out.push_back(s.width);
  }
  std::sort(out.begin(), out.end());
  std::vector<double> kept;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] != 0 && (i == 0 || out[i] != out[i - 1])) kept.push_back(out[i]);
  }
  out = kept;
  return static_cast<int>(out.size());
}

namespace {

// One stem's switching size for one pixel count while stems are grouped.
struct TEMP_STEMDATA {
  int16_t size;
  size_t index;
  bool inListA;
};

}  // namespace

void groupStemPpms(std::vector<Stem>& listA, std::vector<Stem>& listB, bool keep, double unitsPerEm) {
  if (listA.empty() && listB.empty()) return;
  for (int n = 2; n <= 5; ++n) {
    std::vector<TEMP_STEMDATA> records;
    records.reserve(listA.size() + listB.size());
    auto collect = [&](const std::vector<Stem>& list, bool inListA) {
      for (size_t i = 0; i < list.size(); ++i) {
        auto it = list[i].ppms.find(static_cast<uint16_t>(n));
        int size = it != list[i].ppms.end() ? it->second : computedPixelPpm(list[i].width, n, unitsPerEm);
        records.push_back({static_cast<int16_t>(size), i, inListA});
      }
    };
    collect(listA, true);
    collect(listB, false);
    std::stable_sort(records.begin(), records.end(),
                     [](const TEMP_STEMDATA& a, const TEMP_STEMDATA& b) { return a.size < b.size; });

    // Close a group [first, last): a group of two or more takes the
    // root-mean-square of its sizes.
    auto closeGroup = [&](size_t first, size_t last, double sumSquares) {
      size_t count = last - first;
      if (count < 2) return;
      double mean = roundHalfAway(std::sqrt(sumSquares / static_cast<double>(count)));
      for (size_t i = first; i < last; ++i) records[i].size = static_cast<int16_t>(toInteger(mean));
    };
    size_t groupStart = 0;
    double sumSquares = 0;
    for (size_t i = 0; i < records.size(); ++i) {
      int s = records[i].size;
      if (i > groupStart) {
        int s0 = records[groupStart].size;
        unsigned gap = static_cast<unsigned>(s - s0);
        if (gap > static_cast<unsigned>(s0) / static_cast<unsigned>(n)) {
          closeGroup(groupStart, i, sumSquares);
          groupStart = i;
          sumSquares = 0;
        }
      }
      sumSquares += static_cast<double>(s) * s;
    }
    closeGroup(groupStart, records.size(), sumSquares);

    for (const TEMP_STEMDATA& r : records) {
      Stem& stem = r.inListA ? listA[r.index] : listB[r.index];
      uint16_t key = static_cast<uint16_t>(n);
      if (keep && stem.ppms.count(key)) continue;
      stem.ppms[key] = r.size;
    }
  }
}

}  // namespace ku
