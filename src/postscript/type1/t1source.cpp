/*
 * Turns the bytes of a Type 1 font program into tokens, numbers, strings, arrays and binary runs.
 * The constructor unwraps PFB segments into one buffer; from there bytes pass through rawByte and
 * readByte, which undoes the hex and eexec layers, up to nextToken and the typed readers built on
 * it. readBytes takes counted binary data, copying it in one block unless it is hex. The readers
 * share one position, one running decryption key and a single pushed-back character, so encrypted
 * bytes must be consumed strictly in order. startEexec has to run at the point where the encrypted
 * part begins.
 */
#include "model/gccwarnings.h"
#include "model/namehelpers.h"
#include "postscript/type1/t1source.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

#include "postscript/type1/t1crypt.h"
#include "postscript/type1/t1exception.h"

namespace t1 {

namespace {

bool isHexDigit(int c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Every other byte below 0x80 counts as the digit 0.
int hexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

// The casts to uint8_t keep bytes of 0x80 and up from being sign-extended. The caller makes sure
// four bytes exist at `at`. Bytes 10 27 00 00 (hex) give 0x2710, or 10000.
uint32_t littleEndian32(const std::string& s, std::size_t at) {
  return static_cast<uint8_t>(s[at]) | static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24;
}

int32_t saturate(long long v) {
  return static_cast<int32_t>(std::clamp<long long>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// Digits of `text` in `base` up to the first byte that is not one, like the
// C conversions; saturated instead of overflowing.
long long digitsValue(std::string_view text, int base) {
  long long value = 0;
  for (char c : text) {
    int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'z') ? c - 'a' + 10 : (c >= 'A' && c <= 'Z') ? c - 'A' + 10 : 99;
    if (d >= base) break;
    value = value * base + d;
    // Stopping here leaves room for one more multiply and add in the bases used, 8, 10 and 16. The
    // unfinished value is already far above the int32 range, so saturate still clamps it
    // correctly.
    if (value > std::numeric_limits<int64_t>::max() / 64) break;
  }
  return value;
}

}  // namespace

// Each charstring starts from a fresh key, independent of the eexec key. The vector keeps its
// length, so leading padding bytes are still there for the caller to drop.
void decryptCharstring(std::vector<uint8_t>& bytes) {
  uint16_t key = kCharstringKey;
  for (uint8_t& b : bytes) b = decryptByte(b, key);
}

ProgramSource::ProgramSource(std::string file) {
  pfb_ = file.size() >= 2 && static_cast<uint8_t>(file[0]) == 0x80 && static_cast<uint8_t>(file[1]) == 0x01;
  if (!pfb_) {
    data_ = std::move(file);
    return;
  }
  // The segments' payloads joined; a segment cut short by the end of the
  // file keeps what is there.
  std::size_t at = 0;
  while (at + 2 <= file.size() && static_cast<uint8_t>(file[at]) == 0x80) {
    uint8_t type = static_cast<uint8_t>(file[at + 1]);
    if (type == 3 || at + 6 > file.size()) break;
    std::size_t length = std::min<std::size_t>(littleEndian32(file, at + 2), file.size() - at - 6);
    std::size_t start = data_.size();
    data_.append(file, at + 6, length);
    // Records where binary data lies in the joined buffer as [start, end). Adjacent binary
    // segments merge: after 100 bytes of text, segments of 50 and 30 bytes become the one range
    // 100 to 180, so decryption does not stop between them.
    if (type == 2) {
      if (!binarySegments_.empty() && binarySegments_.back().second == start)
        binarySegments_.back().second = data_.size();
      else
        binarySegments_.emplace_back(start, data_.size());
    }
    at += 6 + length;
  }
}

// Callers must have checked atEnd first, as the index is not tested here.
uint8_t ProgramSource::rawByte() {
  uint8_t b = static_cast<uint8_t>(data_[position_++]);
  // The eexec part of a PFB ends with its binary segments.
  if (eexec_ && pfb_ && !hex_ && position_ == segmentEnd_) eexec_ = false;
  return b;
}

uint8_t ProgramSource::readByte() {
  if (atEnd()) return 0;
  if (!eexec_) return rawByte();
  if (!hex_) return decryptByte(rawByte(), key_);
  int digits[2];
  for (int& d : digits) {
    uint8_t c = 0;
    // Blanks and line breaks may stand before either digit of a pair. The digits 4 and F make 4 *
    // 16 + 15 = 79, which is then decrypted.
    do {
      if (atEnd()) return 0;
      c = rawByte();
    } while (c <= 0x20);
    if (c >= 0x80) throw Exception(Exception::kBadHexDigit);
    d = hexValue(c);
  }
  return decryptByte(static_cast<uint8_t>(digits[0] * 16 + digits[1]), key_);
}

// For hex data this is an upper bound, since skipped white space is counted as if it were digits.
std::size_t ProgramSource::bytesLeft() const {
  std::size_t left = data_.size() - std::min(position_, data_.size());
  return eexec_ && hex_ ? left / 2 : left;
}

bool ProgramSource::readBytes(std::vector<uint8_t>& out, std::size_t count) {
  out.clear();
  // Checked before reserving, so a bogus count in the font cannot ask for a huge allocation.
  if (count > bytesLeft()) return false;
  out.reserve(count);
  if (eexec_ && hex_) {
    for (std::size_t i = 0; i < count; ++i) {
      if (atEnd()) return false;
      out.push_back(readByte());
    }
    return true;
  }
  out.assign(data_.begin() + static_cast<std::ptrdiff_t>(position_),
             data_.begin() + static_cast<std::ptrdiff_t>(position_ + count));
  position_ += count;
  if (eexec_) {
    for (uint8_t& b : out) b = decryptByte(b, key_);
    // The block copy bypasses rawByte, so the end of the binary segment has to be noticed here as
    // well.
    if (pfb_ && position_ >= segmentEnd_) eexec_ = false;
  }
  return true;
}

bool ProgramSource::nextToken(std::string& token) {
  token.clear();
  if (hasPushback_) {
    hasPushback_ = false;
    // A pushed-back delimiter is a whole token, except the slash, which begins a name and is
    // joined with the characters that follow.
    if (pushback_ != '/') {
      token = pushback_;
      return true;
    }
    KESTREL_GCC_FALSE_POSITIVE_BEGIN("-Wrestrict")  // see model/gccwarnings.h
    token = "/";
    KESTREL_GCC_FALSE_POSITIVE_END
  }
  uint8_t c = 0;
  do {
    if (atEnd()) return false;
    c = readByte();
  } while (c < 0x21 || c >= 0x80);
  if (std::strchr("{}[]()<>", c)) {
    token += static_cast<char>(c);
    return true;
  }
  token += static_cast<char>(c);
  // A comment comes back as one token running to the end of its line, so words inside it cannot
  // match a keyword.
  if (c == '%') {
    while (!atEnd()) {
      c = readByte();
      if (c == '\r' || c == '\n') break;
      token += static_cast<char>(c);
    }
    return true;
  }
  while (!atEnd()) {
    c = readByte();
    // Exactly one white-space byte is consumed after a token, which leaves binary data following a
    // word and a single blank at the current position. Zero must be tested before strchr, which
    // would match it against the terminator.
    if (c == '\r' || c == '\n' || c == '\t' || c == ' ' || c == 0) break;
    if (std::strchr("{}[]()<>/", c)) {
      putBack(static_cast<char>(c));
      break;
    }
    token += static_cast<char>(c);
  }
  return true;
}

// The character is stored already decrypted; stepping the position back instead would leave the
// key one byte ahead.
void ProgramSource::putBack(char c) {
  hasPushback_ = true;
  pushback_ = c;
}

int32_t ProgramSource::parseInt(std::string_view token) {
  std::size_t hash = token.find('#');
  // Radix numbers: 16#FF gives 255 and 8#17 gives 15.
  if (hash != std::string_view::npos) {
    long long base = digitsValue(token.substr(0, hash), 10);
    std::string_view digits = token.substr(hash + 1);
    while (!digits.empty() && digits.front() == '0') digits.remove_prefix(1);
    int b = base == 16 ? 16 : base == 8 ? 8 : 10;
    return saturate(digitsValue(digits, b));
  }
  bool negative = false;
  if (!token.empty() && (token[0] == '-' || token[0] == '+')) {
    negative = token[0] == '-';
    token.remove_prefix(1);
  }
  long long v = digitsValue(token, 10);
  return saturate(negative ? -v : v);
}

double ProgramSource::parseReal(std::string_view token) {
  if (token.find('#') != std::string_view::npos) return parseInt(token);
  // from_chars does not accept a leading plus sign. It ignores trailing characters, so 12abc reads
  // as 12, while text without a number yields 0.
  if (!token.empty() && token[0] == '+') token.remove_prefix(1);
  double value = 0;
  auto result = std::from_chars(token.data(), token.data() + token.size(), value);
  if (result.ec != std::errc()) return 0;
  return value;
}

int32_t ProgramSource::readInt() {
  std::string token;
  return nextToken(token) ? parseInt(token) : 0;
}

double ProgramSource::readReal() {
  std::string token;
  return nextToken(token) ? parseReal(token) : 0;
}

bool ProgramSource::readBool() {
  std::string token;
  if (!nextToken(token)) throw Exception(Exception::kBadBool);
  if (ku::equalNoCase(token, "true")) return true;
  if (ku::equalNoCase(token, "false")) return false;
  throw Exception(Exception::kBadBool);
}

bool ProgramSource::readString(std::string& out) {
  std::string token;
  do {
    if (!nextToken(token)) {
      out.clear();
      return false;
    }
  } while (token[0] != '(');
  out.clear();
  int depth = 1;
  int pending = -1;  // a byte read ahead after an octal escape
  while (pending >= 0 || !atEnd()) {
    int c = pending >= 0 ? pending : readByte();
    pending = -1;
    if (c == '\\') {
      if (atEnd()) break;
      int e = readByte();
      if (e >= '0' && e <= '9') {
        int value = 0, digits = 0;
        // Takes up to three digits: \101 gives 1 * 64 + 0 * 8 + 1 = 65, the letter A. In \12x the
        // x ends the escape early and goes to `pending`, so it is handled like an ordinary
        // character, even when it is a closing parenthesis.
        while (digits < 3 && e >= '0' && e <= '9') {
          if (e <= '7') value = value * 8 + (e - '0');
          ++digits;
          if (digits == 3 || atEnd()) {
            e = -1;
            break;
          }
          e = readByte();
        }
        out += static_cast<char>(value & 0xFF);
        if (e >= 0 && !(e >= '0' && e <= '9')) pending = e;
        continue;
      }
      // An escaped parenthesis is added here without touching `depth`, so it need not be balanced.
      out += e == 't' ? '\t' : e == 'r' ? '\r' : e == 'n' ? '\n' : static_cast<char>(e);
      continue;
    }
    if (c < 0x20 || c >= 0x80) c = ' ';
    if (c == '(') ++depth;
    if (c == ')' && --depth == 0) break;
    out += static_cast<char>(c);
  }
  return true;
}

// Flattens nested arrays into one value list, treating brackets and braces alike. For [[1 2][3]]
// the values are 1 2 3, the outer level counts 2 elements and the inner level keeps the larger of
// 2 and 1. Values past kMaxValues are dropped but still counted. False means no array started or
// the input ended inside it.
bool ProgramSource::readArray(NumberArray& out) {
  out = NumberArray();
  std::string token;
  if (!nextToken(token) || (token[0] != '[' && token[0] != '{')) return false;
  // Elements read so far on each open level.
  std::vector<int> running{0};
  while (!running.empty()) {
    if (!nextToken(token)) return false;
    char c = token[0];
    if (c == '[' || c == '{') {
      ++running.back();
      running.push_back(0);
      if (running.size() > NumberArray::kMaxLevels) out.tooDeep = true;
    } else if (c == ']' || c == '}') {
      std::size_t level = running.size() - 1;
      if (level < NumberArray::kMaxLevels) out.counts[level] = std::max(out.counts[level], running.back());
      running.pop_back();
    } else {
      ++running.back();
      if (out.values.size() < NumberArray::kMaxValues) out.values.push_back(parseReal(token));
    }
  }
  return true;
}

// A match counts only outside braces, so the same word inside a procedure body is passed over.
bool ProgramSource::skipTo(std::string_view word) {
  std::string token;
  int depth = 0;
  while (nextToken(token)) {
    if (token[0] == '{') ++depth;
    else if (token[0] == '}' && depth > 0) --depth;
    if (depth == 0 && token == word) return true;
  }
  return false;
}

bool ProgramSource::skipDefinition() {
  std::string token;
  int depth = 0;
  while (nextToken(token)) {
    if (token[0] == '{') ++depth;
    else if (token[0] == '}' && depth > 0) --depth;
    // A def inside braces belongs to a nested procedure and is skipped; ndWord ends the definition
    // at any depth.
    if ((depth == 0 && ku::equalNoCase(token, "def")) || ku::equalNoCase(token, ndWord)) return true;
  }
  return false;
}

bool ProgramSource::skipOtherSubrs() {
  std::string token;
  if (!nextToken(token) || token[0] != '[') return false;
  int brackets = 1, braces = 0;
  while (brackets > 0 || braces > 0) {
    if (!nextToken(token)) return false;
    switch (token[0]) {
      case '[': ++brackets; break;
      case ']': --brackets; break;
      case '{': ++braces; break;
      case '}': --braces; break;
      default: break;
    }
  }
  // Also consumes the token after the array, and fails if there is none.
  return nextToken(token);
}

void ProgramSource::startEexec() {
  hasPushback_ = false;
  if (pfb_) {
    // The binary segment that follows starts the encrypted part.
    while (!atEnd()) {
      auto segment = std::find_if(binarySegments_.begin(), binarySegments_.end(),
                                  [&](const auto& s) { return s.first == position_; });
      if (segment != binarySegments_.end()) {
        segmentEnd_ = segment->second;
        eexec_ = true;
        hex_ = false;
        key_ = kEexecKey;
        // The first four decrypted bytes are random filler. They go through readByte, not a
        // position jump, because the key must advance over them.
        for (int i = 0; i < 4 && !atEnd(); ++i) readByte();
        return;
      }
      uint8_t c = static_cast<uint8_t>(data_[position_]);
      // A printable character before any binary segment means the encrypted part is not in one;
      // the detection below then decides its form.
      if (c >= 0x21 && c < 0x80) break;
      ++position_;
    }
  }
  while (!atEnd() && (data_[position_] == '\r' || data_[position_] == '\n')) ++position_;
  if (atEnd()) return;
  hex_ = position_ + 4 <= data_.size();
  // Binary eexec data has a non-hex character among its first four bytes, so four hex digits mark
  // the hex form.
  for (std::size_t i = 0; hex_ && i < 4; ++i) hex_ = isHexDigit(static_cast<uint8_t>(data_[position_ + i]));
  segmentEnd_ = data_.size();
  eexec_ = true;
  key_ = kEexecKey;
  std::string lead;
  for (int i = 0; i < 4 && !atEnd(); ++i) lead += static_cast<char>(readByte());
  if (ku::equalNoCase(lead, "adbe")) {
    // Clear text marked as such: the rest of the line is dropped and the
    // program goes on unencrypted.
    eexec_ = false;
    hex_ = false;
    // With both flags cleared, readByte returns plain bytes; the control character ending the line
    // is consumed too.
    while (!atEnd() && readByte() >= 0x20) {
    }
  }
}

void ProgramSource::endEexec() {
  // In a PFB, rawByte and readBytes end decryption at the end of the binary segment. Other files
  // carry no such length, so the caller must say when the part is over.
  if (pfb_) return;
  eexec_ = false;
  hex_ = false;
}

}  // namespace t1
