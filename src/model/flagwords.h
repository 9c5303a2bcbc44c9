#pragma once

#include <cstdint>
#include <ostream>

namespace ku {

// The 'head' table's flags word as named flags. Bits 6, 14 and 15 have no
// member: reading ignores them and writing leaves them 0.
struct HeadFlags {
  bool baselineAtZero = false;             // bit 0
  bool lsbAtZero = false;                  // bit 1
  bool sizeDependentInstructions = false;  // bit 2
  bool integerPpem = false;                // bit 3
  bool instructionsAlterAdvance = false;   // bit 4
  bool lossless = false;                   // bit 11
  bool converted = false;                  // bit 12
  bool clearTypeOptimized = false;         // bit 13
  bool verticalLayout = false;             // bit 5
  bool linguisticLayout = false;           // bit 7
  bool metamorphosis = false;              // bit 8
  bool rightToLeft = false;                // bit 9
  bool indicRearrangement = false;         // bit 10

  std::uint16_t toWord() const;
  void fromWord(std::uint16_t word);
};

// Mac style bits (head.macStyle, Mac family resources): member n is bit n-1.
struct MacStyle {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool outline = false;
  bool shadow = false;
  bool condensed = false;
  bool extended = false;

  std::uint16_t toWord() const;
  void fromWord(std::uint16_t word);  // bits 0-6; higher bits ignored

  bool operator==(const MacStyle& other) const;
  bool operator<(const MacStyle& other) const { return toWord() < other.toWord(); }

  // "Bold Italic " style: each set member's word and a blank, in member order.
  void print(std::ostream& out) const;

  // Index 0-47 of a FOND style-mapping table: bold, italic, outline, shadow,
  // condensed, extended at bits 0-5; extended counts only when not condensed
  // and underline has no place in it.
  int toFondIndex() const;
  void fromFondIndex(int index);
};

// One range of the 'gasp' table. The members' declared order differs from
// their bit order (grey is bit 1, grid-fit bit 0).
struct GaspRecord {
  bool grey = true;
  bool gridFit = false;
  bool symmetricGridFit = false;
  bool symmetricSmoothing = false;
  std::uint16_t maxPpem = 0;

  GaspRecord() = default;
  std::uint16_t behavior() const;
  void setBehavior(std::uint16_t word);  // bits 0-3; maxPpem unchanged
};

}  // namespace ku

namespace ot {

// The OS/2 fsSelection word, bits 0-9 as flags; other bits are dropped.
struct FsSelection {
  bool italic = false;          // bit 0
  bool underscore = false;      // bit 1
  bool negative = false;        // bit 2
  bool outlined = false;        // bit 3
  bool strikeout = false;       // bit 4
  bool bold = false;            // bit 5
  bool regular = false;         // bit 6
  bool useTypoMetrics = false;  // bit 7
  bool wws = false;             // bit 8
  bool oblique = false;         // bit 9

  FsSelection() = default;
  explicit FsSelection(std::uint16_t word);
  std::uint16_t toWord() const;
};

}  // namespace ot
