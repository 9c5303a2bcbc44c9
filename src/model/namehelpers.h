#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

namespace ku {

// Makes `name` unique among the keys of `used` by appending a counter of at
// least three digits ("a" -> "a001"). The counter belongs to the caller and is
// shared across calls, so names made for one font never repeat a suffix. A
// name that is not a key is left unchanged; the map is not changed.
void makeUniqueName(const std::map<std::string, int>& used, std::string& name,
                    unsigned& counter);
// The same rule for a set of taken names that grows as names are handed
// out: makes `name` unique as above and adds it to `used`, so that each name
// costs one lookup when it is free (naming a CJK font's glyphs hands out tens
// of thousands of them).
void takeUniqueName(std::unordered_set<std::string>& used, std::string& name, unsigned& counter);

// OpenType name IDs 0-22 and the keywords style names are stored under
// ("copyright", "family", ..., "wws_subfamily").
// Name IDs from 256 on name font-specific strings (feature, axis and
// instance names); their keywords are "name_256" and so on.
inline constexpr int kFirstFontSpecificNameId = 256;
int nameIdFromKeyword(const std::string& keyword);  // -1 when unknown
std::string nameIdKeyword(int nameId);              // "" outside 0..22 and 256..32767

// Style-word recognition: the position of the first table word found in the
// text (case-sensitive), or -1; `length` and `value` get the word's length and
// its table value (slope class, weight class, width class 1-9), both 0 when
// nothing is found. Compound words win over their parts ("Ultra Condensed"
// over "Condensed", "SemiBold" over "Bold").
int findSlopeWord(const std::string& text, int& length, int& value);
int findWeightWord(const std::string& text, int& length, int& value);
int findWidthWord(const std::string& text, int& length, int& value);

// The style-link name of the bold and italic flags, as name ID 2 carries it:
// "Regular", "Bold", "Italic" or "Bold Italic".
const char* styleLinkName(bool bold, bool italic);

// Width class 1-9 to its name, plain or monospaced ("Mono Cond"); "" otherwise.
std::string widthName(int widthClass, bool monospaced);
// Weight class to the name of its band ("Thin" up to 150, "ExtraBlack" above 925).
std::string weightName(int weightClass);

// Glyph names for a log line: the first kNamesInALine quoted, then
// "and N more".
inline constexpr std::size_t kNamesInALine = 20;
std::string quotedNames(const std::vector<std::string>& names);

// Byte-wise helpers over the C library's tolower.
std::string toLower(const std::string& text);
// The longest PostScript font name every road writes: CFF readers and
// older interpreters refuse longer ones, so the sfnt name, the Type 1
// FontName, the metrics files and the file named after it share one limit.
inline constexpr std::size_t kMaxPostScriptNameLength = 63;
// A PostScript font name as CFF readers and name ID 6 take it: printable
// ASCII without the PostScript delimiters, at most kMaxPostScriptNameLength
// characters; "Untitled" when nothing is left.
std::string cleanPostScriptName(const std::string& name);
// What cleanPostScriptName changes in a name, as a log line says it ("is too
// long (87 characters, at most 63)", "holds characters a PostScript name
// cannot", or both); empty when it changes nothing.
std::string postScriptNameChange(const std::string& name);
// How a name shows a character: itself, a blank for a control character
// that stands for white space (tab, line feed ..., NEL), or 0 for one a name
// never shows, decided by its Unicode properties: the other controls (Cc),
// the format characters (Cf: bidi marks, embeddings and isolates, the soft
// hyphen, word joiner, byte order mark, tag characters ...), the line and
// paragraph separators (Zl, Zp) and every default-ignorable code point (the
// Hangul fillers, variation selectors ...). They reorder, split or hide what
// is shown (a name that seems to say one thing and says another, a name that
// shows as nothing, a metrics file's line cut in two) and are never part of
// a font's name. The one rule for every place that cleans a name.
char32_t shownNameCharacter(char32_t c);
// The UTF-8 text as a name shows it (see shownNameCharacter); bytes that are
// not UTF-8 are kept as they are.
std::string cleanNameText(const std::string& text);
// A name read from a font as the list shows it and every output carries
// it: cleanNameText, and empty when what is left holds dots alone between
// blanks ("." and a DEL, " .. ", blanks alone): such a name says nothing
// and would name a hidden file. Blanks are white space as Unicode has it
// (the space separators and the white-space controls).
std::string cleanFontName(const std::string& name);
// Cuts `text` to at most `limit` bytes without splitting a UTF-8 character.
void cutUtf8(std::string& text, std::size_t limit);
bool equalNoCase(const std::string& a, const std::string& b);
// Compares at most n bytes of each (all of them for n < 0); the cut lengths
// must be equal. False when either pointer is null.
bool equalNoCaseN(const char* a, const char* b, int n);
bool sameBytes(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b);

}  // namespace ku
