#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <ostream>
#include <string>
#include <vector>

namespace ku {
class Glyph;
}

namespace ot_layout {

// The run-wide registry of layout glyph ids. Every glyph name gets one id,
// handed out from 1 and never reused or reset, so layout data read from one
// font still names the same glyphs when copied to another. Id 0 means none.
// There is exactly one registry per process; the class only has static
// members.
//
// It takes no lock: one thread at a time uses it. In the window that is the
// worker reading a file while a reading batch runs (the window's own thread
// then only paints, and painting and shaping never ask it), and the
// window's thread otherwise. Work spread over the pool's threads asks it
// from one of them at most (a font's glyph order, beside its glyph maps).
// A second thread registering while another looks up would corrupt it:
// new work that needs glyph ids off those threads gets them before it
// starts, or a lock comes first.
class GlyphNamesEngine {
public:
  // Gives every name of the list that is not yet known a new id. A null
  // entry is skipped but still takes its list position; an unnamed glyph is
  // registered as "_<position>" (and, since the lookup uses its own empty
  // name, gets a fresh id each time its list is registered).
  static void addGlyphs(const std::list<ku::Glyph*>& glyphs);
  static void addGlyphs(const std::vector<ku::Glyph*>& glyphs);
  // The same for a vector, also giving the id of each position's name in
  // `ids` (0 for a null entry), as getGlyphId would give it after the whole
  // vector is registered. False, with `ids` left empty, when the vector has
  // an unnamed glyph (those are registered under a name they do not carry).
  static bool addGlyphs(const std::vector<ku::Glyph*>& glyphs, std::vector<std::uint32_t>& ids);

  // The id of a registered name; 0 when unknown. Never registers.
  static std::uint32_t getGlyphId(const std::string& name);
  // The registered name of an id; an empty string when unknown.
  static const std::string& getGlyphName(std::uint32_t id);
  // Whether feature-file text can carry the name of a registered id.
  static bool hasFeaName(std::uint32_t id);
};

// A copy of the name registered for a layout glyph id; empty when unknown.
std::string glyphNameById(std::uint32_t id);

}  // namespace ot_layout

namespace ot_layout {
// Longest glyph name feature-file text carries.
inline constexpr std::size_t kMaxFeaGlyphName = 63;
// What stands for a glyph whose name feature-file text cannot carry: one
// control character, which the whole-layout writer finds and turns the
// statement into a comment.
inline constexpr char kBadFeaGlyphName = '\x01';
// Whether a name can be written after a backslash in feature-file text:
// 1 to 63 letters, digits and "._+*:^~!-", not starting with a digit or
// hyphen.
bool isFeaGlyphName(const std::string& name);
// The feature-file spelling of a glyph: a backslash and its registered
// name, kBadFeaGlyphName for a name that is unknown or cannot be written.
void printGlyphName(std::ostream& out, std::uint32_t id);
}  // namespace ot_layout
