/*
 * Converts between packed 16-bit flag words and structs of named booleans. Writing ORs together
 * one-bit words and reading assigns the flags from the word's bits, so no flag keeps its earlier
 * value. Bits without a member are lost on a round trip. Mac styles have two layouts, the style
 * word and the FOND index, whose bit numbers differ from the third flag on, so the two must not be
 * mixed.
 */
#include "model/flagwords.h"

namespace ku {

namespace {

constexpr bool bit(std::uint16_t word, int n) { return (word >> n) & 1u; }
// A false flag gives 0 and so adds nothing to an OR; a true one at bit 5 gives 32.
constexpr std::uint16_t at(bool flag, int n) { return flag ? std::uint16_t(1u << n) : 0; }

}  // namespace

// The OR works on promoted ints, hence the cast back. Bits 0, 3 and 13 together give 1 + 8 + 8192
// = 8201.
std::uint16_t HeadFlags::toWord() const {
  return std::uint16_t(at(baselineAtZero, 0) | at(lsbAtZero, 1) |
                       at(sizeDependentInstructions, 2) | at(integerPpem, 3) |
                       at(instructionsAlterAdvance, 4) | at(verticalLayout, 5) |
                       at(linguisticLayout, 7) | at(metamorphosis, 8) | at(rightToLeft, 9) |
                       at(indicRearrangement, 10) | at(lossless, 11) | at(converted, 12) |
                       at(clearTypeOptimized, 13));
}

// Reading 0x4041 sets only baselineAtZero, and writing that back gives 0x0001.
void HeadFlags::fromWord(std::uint16_t word) {
  baselineAtZero = bit(word, 0);
  lsbAtZero = bit(word, 1);
  sizeDependentInstructions = bit(word, 2);
  integerPpem = bit(word, 3);
  instructionsAlterAdvance = bit(word, 4);
  verticalLayout = bit(word, 5);
  linguisticLayout = bit(word, 7);
  metamorphosis = bit(word, 8);
  rightToLeft = bit(word, 9);
  indicRearrangement = bit(word, 10);
  lossless = bit(word, 11);
  converted = bit(word, 12);
  clearTypeOptimized = bit(word, 13);
}

// The less-than operator compares these words, so extended, at 64, outweighs all the other styles
// together.
std::uint16_t MacStyle::toWord() const {
  return std::uint16_t(at(bold, 0) | at(italic, 1) | at(underline, 2) | at(outline, 3) |
                       at(shadow, 4) | at(condensed, 5) | at(extended, 6));
}

void MacStyle::fromWord(std::uint16_t word) {
  bold = bit(word, 0);
  italic = bit(word, 1);
  underline = bit(word, 2);
  outline = bit(word, 3);
  shadow = bit(word, 4);
  condensed = bit(word, 5);
  extended = bit(word, 6);
}

bool MacStyle::operator==(const MacStyle& o) const {
  return bold == o.bold && italic == o.italic && underline == o.underline &&
         outline == o.outline && shadow == o.shadow && condensed == o.condensed &&
         extended == o.extended;
}

void MacStyle::print(std::ostream& out) const {
  if (bold) out << "Bold ";
  if (italic) out << "Italic ";
  if (underline) out << "Underline ";
  if (outline) out << "Outline ";
  if (shadow) out << "Shadow ";
  if (condensed) out << "Condensed ";
  if (extended) out << "Extended ";
}

// Bold, condensed and extended together give 1 + 16 = 17, not 49. As bits 4 and 5 are never both
// set, the result stays at 47 or below.
int MacStyle::toFondIndex() const {
  return at(bold, 0) | at(italic, 1) | at(outline, 2) | at(shadow, 3) | at(condensed, 4) |
         at(extended && !condensed, 5);
}

// The range is not checked: 48 sets both condensed and extended, which toFondIndex turns into 16.
void MacStyle::fromFondIndex(int index) {
  std::uint16_t word = static_cast<std::uint16_t>(index);
  bold = bit(word, 0);
  italic = bit(word, 1);
  // The index has no bit for underline, so it is cleared rather than left from an earlier style.
  underline = false;
  outline = bit(word, 2);
  shadow = bit(word, 3);
  condensed = bit(word, 4);
  extended = bit(word, 5);
}

std::uint16_t GaspRecord::behavior() const {
  return std::uint16_t(at(gridFit, 0) | at(grey, 1) | at(symmetricGridFit, 2) |
                       at(symmetricSmoothing, 3));
}

// A word of 9 sets gridFit and symmetricSmoothing and clears the other two.
void GaspRecord::setBehavior(std::uint16_t word) {
  gridFit = bit(word, 0);
  grey = bit(word, 1);
  symmetricGridFit = bit(word, 2);
  symmetricSmoothing = bit(word, 3);
}

}  // namespace ku

namespace ot {

// Contradictory bits are kept as they are: 0x0060 sets both bold and regular.
FsSelection::FsSelection(std::uint16_t word)
    : italic((word >> 0) & 1u),
      underscore((word >> 1) & 1u),
      negative((word >> 2) & 1u),
      outlined((word >> 3) & 1u),
      strikeout((word >> 4) & 1u),
      bold((word >> 5) & 1u),
      regular((word >> 6) & 1u),
      useTypoMetrics((word >> 7) & 1u),
      wws((word >> 8) & 1u),
      oblique((word >> 9) & 1u) {}

std::uint16_t FsSelection::toWord() const {
  // The position in this array is the bit number, so the order must match the constructor's
  // shifts.
  const bool flags[10] = {italic, underscore, negative, outlined, strikeout,
                          bold,   regular,    useTypoMetrics, wws, oblique};
  std::uint16_t word = 0;
  for (int i = 0; i < 10; ++i)
    if (flags[i]) word = std::uint16_t(word | (1u << i));
  return word;
}

}  // namespace ot
