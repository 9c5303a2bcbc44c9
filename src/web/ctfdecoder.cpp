#include "web/ctfdecoder.h"

#include <limits>
#include <string>

#include "opentype/core/reader.h"
#include "web/ctfnumbers.h"
#include "web/eotexception.h"
#include "web/weblimits.h"

namespace eot {

namespace {

bool needsWord(int16_t value) { return static_cast<uint16_t>(value) > 255; }

std::size_t headerSize(std::size_t count) { return count >= 9 ? 2 : 1; }

}  // namespace

void appendPushInstructions(std::span<const int16_t> values, std::vector<uint8_t>& out) {
  const std::size_t n = values.size();
  if (n == 0) return;
  // Shortest split into runs, from the end: cost[i] is the fewest bytes for
  // the values i .. n - 1, next[i] where the first run of that split ends.
  // Ties go to the longer run, so values that fit one instruction get one.
  std::vector<std::size_t> cost(n + 1, 0), next(n + 1, n);
  for (std::size_t i = n; i-- > 0;) {
    cost[i] = std::numeric_limits<std::size_t>::max();
    bool words = false;
    for (std::size_t j = i + 1; j <= n && j - i <= kMaxPushRun; ++j) {
      words = words || needsWord(values[j - 1]);
      const std::size_t count = j - i;
      const std::size_t c = headerSize(count) + count * (words ? 2 : 1) + cost[j];
      if (c <= cost[i]) {
        cost[i] = c;
        next[i] = j;
      }
    }
  }
  for (std::size_t i = 0; i < n; i = next[i]) {
    const std::size_t count = next[i] - i;
    bool words = false;
    for (std::size_t k = i; k < next[i]; ++k) words = words || needsWord(values[k]);
    if (count >= 9) {
      out.push_back(words ? 0x41 : 0x40);  // NPUSHW / NPUSHB
      out.push_back(static_cast<uint8_t>(count));
    } else {
      out.push_back(static_cast<uint8_t>((words ? 0xB8 : 0xB0) + count - 1));  // PUSHW[k] / PUSHB[k]
    }
    for (std::size_t k = i; k < next[i]; ++k) {
      const uint16_t v = static_cast<uint16_t>(values[k]);
      if (words) out.push_back(static_cast<uint8_t>(v >> 8));
      out.push_back(static_cast<uint8_t>(v));
    }
  }
}

void CtfDecoder::decodePushData(uint32_t pushCount, std::vector<int16_t>& values) {
  ot::Reader in = ot::Reader(data_).at(dataPosition_);
  eot::decodePushData(in, pushCount, values);
  dataPosition_ = in.pos();
}

void CtfDecoder::buildInstructions(std::vector<uint8_t>& out, uint32_t pushCount, uint32_t codeSize) {
  std::vector<int16_t> values;
  const std::size_t dataStart = dataPosition_;
  if (pushCount > 0) decodePushData(pushCount, values);
  if (codeSize > code_.size() - codePosition_) {
    dataPosition_ = dataStart;
    throw Exception(Exception::kReadFailed, "Corrupt MicroType Express data: a glyph program needs " +
                                                std::to_string(codeSize) + " code bytes, the code block has " +
                                                std::to_string(code_.size() - codePosition_) + " left.");
  }
  appendPushInstructions(values, out);
  out.insert(out.end(), code_.begin() + codePosition_, code_.begin() + codePosition_ + codeSize);
  codePosition_ += codeSize;
}

}  // namespace eot
