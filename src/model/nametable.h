#pragma once

#include <atomic>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

namespace ku {

// One entry of the glyph-name table. An alias is an alternate spelling: it is
// found by name but never given out for its code point.
struct NametableRecord {
  std::string name;
  std::int32_t code = 0;
  bool alias = false;
};

// Table between Unicode code points and glyph names, read from the
// "standard.nam" list of the resources folder. One process-wide instance
// (Nametable::global()) is loaded once at start-up; until then, or when the
// file is missing or damaged, it is empty and every lookup takes its fallback.
//
// load reads the file's bytes and checks its header; the entries are cut
// and sorted when the table is first asked anything (any thread may ask).
// Most conversions never ask: their glyphs come named.
class Nametable {
public:
  Nametable();
  // A copy holds the entries themselves, sorted.
  Nametable(const Nametable& other);
  Nametable(Nametable&& other) noexcept;
  Nametable& operator=(const Nametable& other);
  Nametable& operator=(Nametable&& other) noexcept;
  ~Nametable();

  // Replaces the content from a name-table file. False, with the table left
  // empty, when the stream is not good or the header line is wrong; bad entry
  // lines are skipped silently.
  bool load(std::istream& in);

  // Code point of a primary or alternate name; -1 when unknown.
  std::int32_t getUnicode(const std::string& name) const;
  // The primary name of a code point; "uniXXXX" below 0x10000 and "uXXXXX"
  // above when the table has none. A negative value is no code point and has
  // no name (empty string).
  std::string getName(std::int32_t code) const;

  bool empty() const {
    settle();
    return records_.empty();
  }
  const std::vector<NametableRecord>& records() const {
    settle();
    return records_;
  }

  // The process-wide table, empty until the application loads it. It lives
  // until the process ends.
  static Nametable& global();

  // Longest line read, and longest name kept (longer names skip the line).
  static constexpr std::size_t kMaxLine = 2046;
  static constexpr std::size_t kMaxName = 511;

private:
  void clear();
  // Cuts and sorts the entries of the bytes load kept, once.
  void settle() const {
    if (!settled_.load(std::memory_order_acquire)) settleNow();
  }
  void settleNow() const;
  void parse() const;
  // The slot where the search for `name` in byName_ starts.
  std::size_t nameSlot(const std::string& name) const;

  // The code points below 0x10000 that have a primary name, sorted, each
  // with the 1-based position of its record.
  struct CodeEntry {
    std::int32_t code;
    std::int32_t position;
  };
  // Filled by settle; until then the bytes load read wait in text_, the
  // entry lines in [textAt_, textEnd_), a null byte after them.
  mutable std::vector<CodeEntry> codes_;
  mutable std::vector<NametableRecord> records_;  // sorted by name
  // The records by name: open addressing over a power-of-two number of
  // slots, each 0 or a record's 1-based position.
  mutable std::vector<std::uint32_t> byName_;
  mutable std::unique_ptr<char[]> text_;
  mutable std::size_t textAt_ = 0, textEnd_ = 0;
  mutable std::atomic<bool> settled_{true};
};

// The name the global table gives a code point.
std::string unicodeGlyphName(std::int32_t code);

// The code point a glyph name stands for by itself, as the glyph-list rules
// read it: "uniXXXX" (exactly four upper-case hexadecimal digits) or
// "uXXXX" to "uXXXXXX" (four to six), outside the surrogates and at most
// U+10FFFF. -1 for any other name (a ligature's "uni00660069" too: it
// stands for two characters, not one).
std::int32_t codePointOfUniName(const std::string& name);

// The code point of a glyph name: the table's entry (`table`), else the
// "uniXXXX"/"uXXXXX" reading; -1 when neither gives one.
std::int32_t codePointOfGlyphName(const Nametable& table, const std::string& name);

// "cid" and digits: the name the import gives a glyph of a CID-keyed font,
// which has no glyph names. No renderer maps such a name to a character.
bool isCidGlyphName(const std::string& name);

}  // namespace ku
