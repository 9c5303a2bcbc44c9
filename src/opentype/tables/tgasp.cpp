#include "opentype/tables/tgasp.h"

#include <algorithm>

#include "otcore/exception.h"

namespace ot {

namespace {

// Versions 0 and 1 are published; later ones are read as long as the
// ranges keep their layout.
constexpr uint16_t kMaxVersion = 64;

ku::GaspRecord range(uint16_t maxPpem, uint16_t behavior) {
  ku::GaspRecord r;
  r.setBehavior(behavior);
  r.maxPpem = maxPpem;
  return r;
}
}  // namespace

tGasp::tGasp(const Tag& tag, FontFile* fontFile) : Table(tag, fontFile) { init(); }

void tGasp::init() {
  gaspRanges.clear();
  state = kNew;
}

void tGasp::get(Stream* stream) {
  if (!fontFile) throw Exception(Exception::kNoFontFile);
  const TableBytes bytes = fetch(stream);
  Reader in = bytes.reader();
  in.need(4);
  uint16_t version = in.u16();
  if (version > kMaxVersion) throw Exception(Exception::kBadVersion);
  uint16_t numRanges = in.u16();
  in.need(std::size_t(numRanges) * 4);
  std::vector<ku::GaspRecord> ranges;
  ranges.reserve(numRanges);
  for (uint16_t i = 0; i < numRanges; ++i) {
    uint16_t maxPpem = in.u16();
    ranges.push_back(range(maxPpem, in.u16()));
  }
  gaspRanges = std::move(ranges);
  state = kRead;
}

void tGasp::recalc() { state = kRecalculated; }

void tGasp::put(Stream* stream) {
  Stream& out = outputStream(stream);
  // Ranges are one per distinct ppem limit; more than 16 bits can count
  // would be a broken hinting record.
  if (gaspRanges.size() > 0xFFFF) throw Exception(Exception::kWriteFailed);
  // Readers search the ranges in ascending order and sanitizers drop a
  // table whose ranges are not: they are written sorted, the first of
  // several ranges with one limit kept.
  std::stable_sort(gaspRanges.begin(), gaspRanges.end(),
                   [](const ku::GaspRecord& a, const ku::GaspRecord& b) { return a.maxPpem < b.maxPpem; });
  gaspRanges.erase(std::unique(gaspRanges.begin(), gaspRanges.end(),
                               [](const ku::GaspRecord& a, const ku::GaspRecord& b) { return a.maxPpem == b.maxPpem; }),
                   gaspRanges.end());
  out.putUShort(1);
  out.putUShort(static_cast<uint16_t>(gaspRanges.size()));
  for (const auto& r : gaspRanges) {
    out.putUShort(r.maxPpem);
    out.putUShort(r.behavior());
  }
  state = kWritten;
}

void tGasp::setDefaultRanges(uint16_t pixelSize) {
  constexpr uint16_t kGridFit = 1, kGrey = 2, kSymmetricGridFit = 4, kSymmetricSmoothing = 8;
  gaspRanges.clear();
  if (pixelSize > 8) {
    gaspRanges.push_back(range(8, kGrey | kSymmetricSmoothing));
    gaspRanges.push_back(range(pixelSize, kGridFit | kSymmetricGridFit));
  } else {
    gaspRanges.push_back(range(pixelSize, kGrey | kSymmetricSmoothing));
  }
  gaspRanges.push_back(range(0xFFFF, kGridFit | kGrey | kSymmetricGridFit | kSymmetricSmoothing));
}

void tGasp::addSymmetricFlags() {
  for (auto& r : gaspRanges) {
    if (r.grey) r.symmetricSmoothing = true;
    if (r.gridFit) r.symmetricGridFit = true;
  }
}

}  // namespace ot
