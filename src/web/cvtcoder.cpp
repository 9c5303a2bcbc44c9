#include "web/cvtcoder.h"

#include <cstdlib>
#include <string>

#include "model/programlog.h"
#include "otcore/exception.h"
#include "otcore/reader.h"
#include "web/eotexception.h"

namespace eot {

void CvtCoder::encode(std::span<const int16_t> values, std::vector<uint8_t>& out) const {
  if (values.size() > 0xFFFF)
    throw Exception(Exception::kTooLarge,
                    "cvt table too large: " + std::to_string(values.size()) + " values (at most 65535).");
  out.push_back(static_cast<uint8_t>(values.size() >> 8));
  out.push_back(static_cast<uint8_t>(values.size()));
  int16_t previous = 0;
  for (int16_t value : values) {
    const int16_t d = static_cast<int16_t>(value - previous);
    previous = value;
    const int m = std::abs(static_cast<int>(d));
    const int q = m / kStep;
    if (q > 8) {
      out.push_back(kWordCode);
      out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(d) >> 8));
      out.push_back(static_cast<uint8_t>(d));
    } else if (d >= 0 && q == 0) {
      out.push_back(static_cast<uint8_t>(m));
    } else {
      out.push_back(static_cast<uint8_t>(d >= 0 ? kPositiveLow - 1 + q : kNegativeLow + q));
      out.push_back(static_cast<uint8_t>(m - kStep * q));
    }
  }
}

bool CvtCoder::decode(std::span<const uint8_t> bytes, std::vector<uint8_t>& out) const {
  ot::Reader in(bytes);
  std::size_t count = 0, done = 0;
  std::vector<uint8_t> values;
  try {
    count = in.u16();
    values.reserve(2 * count);
    int16_t value = 0;
    for (; done < count; ++done) {
      const uint8_t code = in.u8();
      int d;
      if (code < kLowestCode)
        d = code;
      else if (code == kWordCode)
        d = in.s16();
      else if (code <= kNegativeHigh)
        d = -in.u8() - kStep * (code - kNegativeLow);
      else
        d = in.u8() + kStep * (code - (kPositiveLow - 1));
      value = static_cast<int16_t>(value + d);
      values.push_back(static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8));
      values.push_back(static_cast<uint8_t>(value));
    }
  } catch (const ot::Exception&) {
    logLine("EOT: the compact cvt table ends after " + std::to_string(done) + " of its " + std::to_string(count) +
            " values.");
    return false;
  }
  out.insert(out.end(), values.begin(), values.end());
  return true;
}

}  // namespace eot
