#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "postscript/pslimits.h"

// The lexical layer of the Type 1 reader: the bytes of a font program in
// any packaging (PFB segments, or text with a binary or hexadecimal eexec
// part), the eexec decryption, PostScript tokens and the values the
// dictionary walk asks for. The whole program is held in memory, so every
// count read from the file can be checked against the bytes left.
namespace t1 {

// Charstring decryption of one Subrs or CharStrings entry.
void decryptCharstring(std::vector<uint8_t>& bytes);

// Numbers of a PostScript array, possibly nested, in reading order.
struct NumberArray {
  // At most this many numbers are kept and this many levels counted.
  static constexpr std::size_t kMaxValues = ps::kType1ArrayValues;
  static constexpr int kMaxLevels = ps::kType1ArrayLevels;

  std::vector<double> values;
  // counts[0]: elements of the outer array; counts[k]: the longest array
  // on nesting level k.
  int counts[kMaxLevels] = {};
  // Deeper than kMaxLevels.
  bool tooDeep = false;
};

class ProgramSource {
public:
  // The bytes of a font program as read from a file: PFB when they begin
  // with 0x80 0x01, text otherwise.
  explicit ProgramSource(std::string file);

  bool isPfb() const { return pfb_; }
  // No byte is left (or the PFB framing ended).
  bool atEnd() const { return position_ >= data_.size(); }
  bool encrypted() const { return eexec_; }

  // Next byte of the program, decrypted in the eexec part; 0 at the end.
  uint8_t readByte();
  // `count` bytes through the eexec layer; false (nothing read) when fewer
  // are left.
  bool readBytes(std::vector<uint8_t>& out, std::size_t count);
  // Bytes left before the end (hex digits count half).
  std::size_t bytesLeft() const;

  // Next token: a delimiter, a comment (with its "%"), a name or a number;
  // false when none is left.
  bool nextToken(std::string& token);
  int32_t readInt();
  double readReal();
  // Throws t1::Exception 4005 for a token that is neither true nor false.
  bool readBool();
  bool readString(std::string& out);
  bool readArray(NumberArray& out);
  // Tokens up to `word` at brace depth 0; false when it never comes.
  bool skipTo(std::string_view word);
  // Tokens up to "def" at brace depth 0 or the ND word.
  bool skipDefinition();
  bool skipOtherSubrs();
  // At the keyword "eexec": starts the encrypted part; in text whose
  // encrypted part begins "adbe" the program goes on as plain text.
  void startEexec();
  // At "closefile" in text input: the encrypted part ends.
  void endEexec();

  std::string ndWord = "|-";

  // Token texts as numbers: decimal, or base#digits for bases 8 and 16
  // (others read the digits as decimal). A leading 0 is no octal prefix.
  static int32_t parseInt(std::string_view token);
  static double parseReal(std::string_view token);

private:
  uint8_t rawByte();
  void enterSegment();
  void putBack(char c);

  std::string data_;
  std::size_t position_ = 0;
  bool pfb_ = false;
  // PFB: payload start of every binary segment, and the payload end of the
  // segments, so that the eexec part ends with its segment.
  std::vector<std::pair<std::size_t, std::size_t>> binarySegments_;
  std::size_t segmentEnd_ = 0;
  bool eexec_ = false;
  bool hex_ = false;
  uint16_t key_ = 0;
  bool hasPushback_ = false;
  char pushback_ = 0;
};

}  // namespace t1
