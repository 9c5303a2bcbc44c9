#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ps {

// Finds charstring fragments that several Type 2 charstrings share and
// moves them into subroutines, so that the charstrings call them.
//
// Fragments are runs of tokens (numbers and operators), so a subroutine
// may start or end in the middle of an operand list, as the format allows:
// the operands it leaves on the stack serve the operator that follows the
// call. A hint mask keeps its mask bytes (equal bytes give equal mask
// lengths, so the stem count of every caller parses them alike); a call is
// placed only where the stack has room for its number, counting the
// operands every caller of a subroutine leaves before its first operator.
// A glyph's closing endchar may end a subroutine (which then has no return);
// endchar with a width or accent operands stays in the glyph with them.
// Subroutines call shorter subroutines
// found inside their own bodies, at most `kMaxNesting` deep.
// Repeats are found with a suffix array over the tokens of all glyphs;
// each glyph and each subroutine body then picks the cheapest covering by
// dynamic programming, rounds repeat until the kept set of subroutines is
// stable; a round covers again only what the last one changed. The
// passes over all tokens, the rounds' coverings of glyphs and bodies and
// the output are spread over threads where they are large enough to pay
// for them, but every result is independent of the thread count. The
// subroutines are numbered so that the most used
// get the shortest biased numbers; when global subroutines are allowed,
// they are spread over the local and the global INDEX so that the two
// biases give more of the short numbers.
class Subroutinizer {
public:
  // The deepest chain of subroutine calls a charstring may start.
  static constexpr int kMaxNesting = 10;

  explicit Subroutinizer(std::size_t maxSubroutines = 16384) : maxSubroutines_(maxSubroutines) {}

  // Rewrites `charstrings` in place and fills `subroutines` (each ends with
  // return or endchar); all subroutines are local. False, with nothing changed, when a
  // charstring cannot be parsed or nothing pays for itself.
  bool run(std::vector<std::vector<uint8_t>>& charstrings, std::vector<std::vector<uint8_t>>& subroutines);
  // The same, with some subroutines placed in `globalSubroutines` where
  // their numbers come out shorter. For fonts whose glyphs share one
  // Private DICT. The cap counts both together.
  bool run(std::vector<std::vector<uint8_t>>& charstrings, std::vector<std::vector<uint8_t>>& subroutines,
           std::vector<std::vector<uint8_t>>& globalSubroutines);

  // The bias a reader adds to a subroutine number for this many subroutines.
  static int32_t bias(std::size_t count);

  // The suffix array of `s` (values below `alphabet`): the start of every
  // suffix, in sorted order, a suffix that is a prefix of another first.
  // Linear in the length; what the repeats are found with.
  static std::vector<int32_t> suffixArray(const std::vector<uint32_t>& s, uint32_t alphabet);
  // The same for symbols in glyphs, each glyph (starting at `glyphStarts`)
  // ending with a symbol found nowhere else, as the repeats are found in.
  // Where the text is large enough for several threads, groups of glyphs
  // are sorted apart and merged: `groups` gets how many (1: the whole text
  // at once), `fellBack` whether the merge read too far and the whole text
  // was sorted at once after all. The array is the same either way.
  // `prefixes` gets, for each entry, how many symbols its suffix shares
  // with the one before it (0 for the first): what the repeats are read
  // from, worked out along the merge where there is one.
  static std::vector<int32_t> glyphSuffixArray(const std::vector<uint32_t>& s, const std::vector<uint32_t>& glyphStarts,
                                               uint32_t alphabet, unsigned* groups = nullptr, bool* fellBack = nullptr,
                                               std::vector<uint32_t>* prefixes = nullptr);

  // Whether a round keeps the coverings of the glyphs and bodies in which
  // no candidate changed (the default). Off, every round covers everything
  // again; the bytes are the same, which is what turning it off checks.
  void setReuseCoverings(bool on) { reuseCoverings_ = on; }

  // The most threads one step of the last run was spread over (1: it all
  // ran on the calling thread).
  unsigned threadsUsed() const { return threadsUsed_; }

private:
  bool subroutinize(std::vector<std::vector<uint8_t>>& charstrings, std::vector<std::vector<uint8_t>>& subroutines,
                    std::vector<std::vector<uint8_t>>* globalSubroutines);

  std::size_t maxSubroutines_;
  bool reuseCoverings_ = true;
  unsigned threadsUsed_ = 1;
};

}  // namespace ps
