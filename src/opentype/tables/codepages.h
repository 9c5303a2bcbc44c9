#pragma once

#include <cstdint>
#include <functional>

namespace ot {

// The single-byte code pages the engine knows, as byte-to-Unicode tables,
// and the names of the OS/2 code-page-range bits.
//
// A table is 257 ints: the code-page-range bit it stands for (kNoCodePageBit
// when it has none), then the code point of every byte 0-255 (-1 where the
// byte is unmapped). Indexes 0-27; kMacRomanCodePage is the one the name
// and cmap tables use for Macintosh strings.
inline constexpr int kCodePageCount = 28;
inline constexpr int kNoCodePageBit = 65535;
inline constexpr int kMacRomanCodePage = 9;
inline constexpr int kSymbolCodePage = 27;

// The table of `index`, or null outside 0-27.
const int* codePageTable(int index);
// The name of the code-page-range bit that table `index` stands for
// ("1252 Latin 1", ...); null outside 0-27 and for tables without a bit.
const char* codePageName(int index);
// The name of code-page-range bit `bit` (0-63), or null for an undefined bit.
const char* codePageBitName(int bit);
// The table's code point for `byte`; -1 when unmapped, when the byte is not
// 0-255 or when the table is null.
int codePageToUnicode(const int* table, int byte);
// The lowest byte whose entry is `codePoint`; 0xFFFF when there is none or
// the table is null.
int codePageFromUnicode(const int* table, int codePoint);
// Whether a font mapping the code points `mapped` accepts holds the
// characters that define code-page-range bit `bit`; false for a bit whose
// characters the engine does not know.
bool mapsCodePageCharacters(int bit, const std::function<bool(std::uint32_t)>& mapped);

}  // namespace ot
