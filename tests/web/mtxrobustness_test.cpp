// Damaged MicroType Express data, in process. LZCOMP blocks (from a
// published font and made here), whole containers, push data and compact cvt
// tables get seeded, reproducible damage: bit flips, overwritten, inserted
// and deleted bytes, cuts, a changed length field or run-length flag. Each
// damaged input is decoded; nothing may crash or read outside its input
// (the sanitizer build checks that), a refusal is always eot::Exception
// kReadFailed (or ot::Exception kReadFailed where the Reader runs out) with
// a message, and an expansion that succeeds delivers exactly the length its
// stream announced.
//
// The suite runs one round: 3 000 damaged LZCOMP blocks, 300 containers and
// 3 000 glyph programs and cvt tables.
// Longer runs for hunting faults (not part of the suite):
//   KESTREL_MTX_ROUNDS=20 KESTREL_MTX_SEED=1000 kestrel_web_tests --gtest_filter='MtxRobustness.*'
// multiplies the case counts and shifts the seeds.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "eotfixture.h"
#include "testsupport.h"
#include "otcore/exception.h"
#include "otcore/reader.h"
#include "web/ctfdecoder.h"
#include "web/ctfencoder.h"
#include "web/ctfnumbers.h"
#include "web/cvtcoder.h"
#include "web/eotexception.h"
#include "web/lzcomp.h"
#include "web/mtxcontainer.h"
#include "web/weblimits.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using Bytes = std::vector<uint8_t>;

long envNumber(const char* name, long fallback) {
  const char* text = std::getenv(name);
  return text ? std::strtol(text, nullptr, 10) : fallback;
}

int rounds() { return static_cast<int>(std::max(1L, envNumber("KESTREL_MTX_ROUNDS", 1))); }
uint32_t seedShift() { return static_cast<uint32_t>(envNumber("KESTREL_MTX_SEED", 0)); }

// One seeded piece of damage to `bytes`.
Bytes damage(Bytes bytes, std::mt19937& random) {
  auto pick = [&](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(random() % n); };
  switch (random() % 8) {
    case 0:
    case 1:  // a few bit flips
      for (int i = 1 + int(random() % 8); i > 0 && !bytes.empty(); --i)
        bytes[pick(bytes.size())] ^= uint8_t(1u << (random() % 8));
      break;
    case 2:  // overwritten bytes
      for (int i = 1 + int(random() % 4); i > 0 && !bytes.empty(); --i) bytes[pick(bytes.size())] = uint8_t(random());
      break;
    case 3:  // cut
      bytes.resize(pick(bytes.size() + 1));
      break;
    case 4:  // inserted bytes
      bytes.insert(bytes.begin() + pick(bytes.size() + 1), 1 + random() % 3, uint8_t(random()));
      break;
    case 5:  // deleted bytes
      if (!bytes.empty()) {
        const std::size_t at = pick(bytes.size());
        bytes.erase(bytes.begin() + at, bytes.begin() + std::min(bytes.size(), at + 1 + random() % 3));
      }
      break;
    case 6:  // the flag bit and the 24-bit length after it
      if (bytes.size() >= 4) {
        const uint32_t length = random() % 2 ? 0xFFFFFF : random() & 0xFFFFFF;
        const uint32_t head = ((random() % 2) << 31) | (length << 7) | (bytes[3] & 0x7F);
        for (int i = 0; i < 4; ++i) bytes[i] = uint8_t(head >> (24 - 8 * i));
      }
      break;
    default:  // the flag bit alone
      if (!bytes.empty()) bytes[0] ^= 0x80;
      break;
  }
  return bytes;
}

uint32_t announcedLength(const Bytes& stream) {
  if (stream.size() < 4) return 0;
  return ((uint32_t(stream[0]) << 24 | uint32_t(stream[1]) << 16 | uint32_t(stream[2]) << 8 | stream[3]) >> 7) &
         0xFFFFFF;
}

// Expands a damaged stream and checks the verdict; false ends the run.
bool expandChecked(const Bytes& stream, const std::string& what) {
  Bytes out;
  try {
    eot::Lzcomp().expand(stream, out);
  } catch (const eot::Exception& e) {
    EXPECT_EQ(e.code, eot::Exception::kReadFailed) << what;
    EXPECT_FALSE(e.message.empty()) << what;
    return e.code == eot::Exception::kReadFailed;
  }
  if (stream[0] & 0x80) {
    EXPECT_LE(out.size(), eot::kMaxRunLengthOutput) << what;
    return out.size() <= eot::kMaxRunLengthOutput;
  }
  EXPECT_EQ(out.size(), announcedLength(stream)) << what;
  return out.size() == announcedLength(stream);
}

struct Blocks {
  Bytes fontData;              // the published container
  std::vector<Bytes> small;    // blocks of up to a few kilobytes
  Bytes large;                 // the published rest block
};

const Blocks& blocks() {
  static const Blocks b = [] {
    Blocks out;
    out.fontData = eotfixture::fontData(eotfixture::readFile(eotfixture::kGlyphicons)).bytes;
    eot::MtxContainer c;
    if (!c.read(out.fontData)) return out;
    out.large = c.restBytes;
    out.small.push_back(c.dataBytes);
    out.small.push_back(c.codeBytes);
    Bytes rest;
    c.expandRest(rest);
    // Slices of the font compressed here: tables, glyph outlines, names.
    eot::Lzcomp coder;
    for (std::size_t at : {0, 1000, 5000, 20000, 30000})
      for (std::size_t length : {64, 700, 3000}) {
        Bytes stream;
        const std::size_t end = std::min(rest.size(), at + length);
        coder.compress(std::span<const uint8_t>(rest).subspan(at, end - at), stream);
        out.small.push_back(stream);
      }
    return out;
  }();
  return b;
}

}  // namespace

TEST(MtxRobustness, DamagedLzcompBlocks) {
  const Blocks& b = blocks();
  ASSERT_FALSE(b.large.empty()) << eotfixture::kGlyphicons;
  const int cases = 3000 * rounds();
  for (int i = 0; i < cases; ++i) {
    std::mt19937 random(seedShift() + static_cast<uint32_t>(i));
    // One case in a hundred damages the 19721-byte block of the real font;
    // the rest damage small blocks, so the run stays short under sanitizers.
    const Bytes& source = i % 100 == 0 ? b.large : b.small[random() % b.small.size()];
    Bytes stream = damage(source, random);
    if (random() % 4 == 0) stream = damage(stream, random);
    if (stream.empty()) continue;
    ASSERT_TRUE(expandChecked(stream, "case " + std::to_string(i)));
  }
}

TEST(MtxRobustness, DamagedContainers) {
  const Blocks& b = blocks();
  ASSERT_FALSE(b.fontData.empty());
  // Damage near the header and the small data and code blocks at the end
  // keeps each case short; the rest block is cut or left as it is.
  const int cases = 300 * rounds();
  for (int i = 0; i < cases; ++i) {
    std::mt19937 random(seedShift() + 77777 + static_cast<uint32_t>(i));
    Bytes data = b.fontData;
    const std::size_t at = random() % 2 ? random() % 10 : data.size() - 1 - random() % 46;
    data[at] ^= uint8_t(1u << (random() % 8));
    if (random() % 3 == 0) data.resize(random() % data.size());
    eot::MtxContainer c;
    if (!c.read(data)) continue;
    for (auto expand : {&eot::MtxContainer::expandData, &eot::MtxContainer::expandCode}) {
      Bytes out;
      try {
        (c.*expand)(out);
      } catch (const eot::Exception& e) {
        ASSERT_EQ(e.code, eot::Exception::kReadFailed) << "case " << i;
      }
    }
  }
}

TEST(MtxRobustness, DamagedProgramsAndCvt) {
  // Push data, code and compact cvt bytes from random programs, damaged.
  const int cases = 3000 * rounds();
  eot::CvtCoder cvt;
  testsupport::LogCapture log;  // refused cvt tables log a line each
  for (int i = 0; i < cases; ++i) {
    std::mt19937 random(seedShift() + 555555 + static_cast<uint32_t>(i));
    eot::CtfEncoder encoder;
    std::vector<std::pair<uint16_t, uint16_t>> counts;
    for (int g = 0; g < 4; ++g) {
      Bytes program;
      for (int k = int(random() % 6); k > 0; --k) {
        const int n = 1 + int(random() % 12);
        const bool words = random() % 2;
        program.push_back(n > 8 ? (words ? 0x41 : 0x40) : uint8_t((words ? 0xB8 : 0xB0) + n - 1));
        if (n > 8) program.push_back(uint8_t(n));
        for (int v = 0; v < n * (words ? 2 : 1); ++v)
          program.push_back(uint8_t(random() % 4 ? random() % 3 : random()));
      }
      for (int k = int(random() % 4); k > 0; --k) program.push_back(uint8_t(random()));
      encoder.splitPushData(program);
    }
    ot::Reader countReader(encoder.glyphStream());
    while (!countReader.atEnd()) {
      const uint16_t pushCount = eot::get255UShort(countReader);
      counts.emplace_back(pushCount, eot::get255UShort(countReader));
    }
    const Bytes data = damage(encoder.dataStream(), random);
    const Bytes code = damage(encoder.codeStream(), random);
    eot::CtfDecoder decoder(data, code);
    for (auto [pushCount, codeSize] : counts) {
      Bytes out;
      try {
        decoder.buildInstructions(out, pushCount + (random() % 8 == 0 ? random() % 70000 : 0), codeSize);
      } catch (const eot::Exception& e) {
        ASSERT_EQ(e.code, eot::Exception::kReadFailed) << "case " << i;
        break;
      } catch (const ot::Exception& e) {
        ASSERT_EQ(e.code, ot::Exception::kReadFailed) << "case " << i;
        break;
      }
      ASSERT_LE(decoder.dataPosition(), data.size());
      ASSERT_LE(decoder.codePosition(), code.size());
    }

    std::vector<int16_t> values(random() % 50);
    for (auto& v : values) v = int16_t(random());
    Bytes table;
    cvt.encode(values, table);
    table = damage(table, random);
    Bytes out;
    if (cvt.decode(table, out)) {
      ot::Reader r(table);
      ASSERT_EQ(out.size(), table.size() >= 2 ? 2u * r.u16() : 0u) << "case " << i;
    }
  }
}

}}  // namespace KESTREL_UNITY_ID
