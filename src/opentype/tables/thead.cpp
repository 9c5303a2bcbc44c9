#include "opentype/tables/thead.h"

#include <limits>

#include "otcore/exception.h"
#include "opentype/sfnt/fontfile.h"

namespace ot {

namespace {

constexpr uint32_t kVersion1 = 0x00010000;
constexpr uint32_t kHeadLength = 54;

std::tm utcNow() {
  std::time_t now = tHead::clock();
  std::tm utc{};
  gmtime_r(&now, &utc);
  return utc;
}

// 1904-01-01 00:00:00 in the local time zone.
std::time_t localEpoch1904() {
  std::tm t{};
  t.tm_year = 4;
  t.tm_mday = 1;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

void putLongDateTime(Stream& out, int64_t seconds) {
  out.putULong(static_cast<uint32_t>(static_cast<uint64_t>(seconds) >> 32));
  out.putULong(static_cast<uint32_t>(static_cast<uint64_t>(seconds)));
}
}  // namespace

std::function<std::time_t()> tHead::clock = [] { return std::time(nullptr); };

tHead::tHead(const Tag& tag, FontFile* fontFile) : Table(tag, fontFile) { init(); }

void tHead::init() {
  version = kVersion1;
  fontRevision = 0;
  checkSumAdjustment = 0;
  magicNumber = 0x5F0F3CF5;
  flags.fromWord(0);
  unitsPerEm = 2048;
  created = utcNow();
  modified = created;
  xMin = yMin = xMax = yMax = 0;
  macStyle.fromWord(0);
  lowestRecPPEM = 6;
  fontDirectionHint = 2;
  indexToLocFormat = 0;
  glyphDataFormat = 0;
  state = kNew;
}

int64_t tHead::macSecondsUtc(const std::tm& utc) {
  // Day count from March, so the leap day falls at the end of the year.
  int64_t year = utc.tm_year + 1900;
  int64_t month = utc.tm_mon + 1;
  if (month < 3) {
    year -= 1;
    month += 12;
  }
  int64_t days = utc.tm_mday + 365 * year + (year - 1900) / 4 + (306 * (month + 1)) / 10;
  return days * 86400 + utc.tm_hour * 3600 + utc.tm_min * 60 + utc.tm_sec - 60050073600LL;
}

int64_t tHead::macSecondsLocal(const std::tm& local) {
  std::tm t = local;
  return static_cast<int64_t>(std::mktime(&t)) - static_cast<int64_t>(localEpoch1904());
}

bool tHead::fromMacSeconds(int64_t seconds, std::tm& local) {
  int64_t sum = 0;
  if (__builtin_add_overflow(static_cast<int64_t>(localEpoch1904()), seconds, &sum)) return false;
  if (sum < std::numeric_limits<std::time_t>::min() || sum > std::numeric_limits<std::time_t>::max())
    return false;
  std::time_t t = static_cast<std::time_t>(sum);
  std::tm result{};
  if (!localtime_r(&t, &result)) return false;
  local = result;
  return true;
}

// --- get / recalc / put -------------------------------------------------------

void tHead::get(Stream* stream) {
  const TableBytes bytes = fetch(stream);
  Reader in = bytes.reader();
  in.need(kHeadLength);
  uint32_t v = in.u32();
  if (v != kVersion1) throw Exception(Exception::kBadVersion);
  version = v;
  fontRevision = in.u32();
  checkSumAdjustment = in.u32();
  magicNumber = in.u32();
  flags.fromWord(in.u16());
  unitsPerEm = in.u16();
  uint64_t high = in.u32();
  uint64_t low = in.u32();
  // A date out of the calendar's range keeps the default.
  fromMacSeconds(static_cast<int64_t>((high << 32) | low), created);
  in.skip(8);  // modified: the file is stamped anew when written
  xMin = in.s16();
  yMin = in.s16();
  xMax = in.s16();
  yMax = in.s16();
  macStyle.fromWord(in.u16());
  lowestRecPPEM = in.u16();
  fontDirectionHint = in.s16();
  indexToLocFormat = in.s16();
  glyphDataFormat = in.s16();
  state = kRead;
}

void tHead::recalc() { state = kRecalculated; }

void tHead::put(Stream* stream) {
  Stream& out = outputStream(stream);
  out.putULong(version);
  out.putULong(fontRevision);
  out.putULong(0);  // checkSumAdjustment: set by the font file once the whole file is known
  out.putULong(magicNumber);
  out.putUShort(flags.toWord());
  out.putUShort(unitsPerEm);
  putLongDateTime(out, macSecondsLocal(created));
  modified = utcNow();
  putLongDateTime(out, macSecondsUtc(modified));
  out.putShort(xMin);
  out.putShort(yMin);
  out.putShort(xMax);
  out.putShort(yMax);
  out.putUShort(macStyle.toWord());
  out.putUShort(lowestRecPPEM);
  out.putShort(fontDirectionHint);
  out.putShort(indexToLocFormat);
  out.putShort(glyphDataFormat);
  state = kWritten;
}

}  // namespace ot
