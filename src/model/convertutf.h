#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Conversions between UTF-8, UTF-16 and UTF-32 text.
//
// Every conversion appends to `out` and stops at the first problem it cannot
// mend, leaving what it converted before it in `out`; `consumed` (optional)
// receives the number of input units read up to that point, so the caller can
// cut the input there.
//
// Problems and their handling:
// - ill-formed UTF-8 (a stray continuation byte, a bad lead byte, a missing
//   continuation, an overlong form, a five- or six-byte form): sourceIllegal
//   in both modes;
// - a well-formed code that is no Unicode scalar value (an encoded surrogate,
//   a UTF-32 or decoded value above U+10FFFF): sourceIllegal when strict,
//   U+FFFD when lenient;
// - an unpaired UTF-16 surrogate inside the text: sourceIllegal when strict;
//   when lenient it is passed on unchanged (in UTF-8 as its own three-byte
//   sequence);
// - input that ends inside a character (a high surrogate as the last unit, a
//   UTF-8 sequence cut short): sourceExhausted in both modes, the partial
//   character left out.
namespace ku {

enum class ConversionResult { ok, sourceExhausted, sourceIllegal };
enum class ConversionMode { strict, lenient };

constexpr char32_t kReplacementCharacter = 0xFFFD;
constexpr char32_t kMaxCodePoint = 0x10FFFF;

ConversionResult utf8ToUtf16(std::string_view in, std::u16string& out, ConversionMode mode,
                             std::size_t* consumed = nullptr);
ConversionResult utf8ToUtf32(std::string_view in, std::u32string& out, ConversionMode mode,
                             std::size_t* consumed = nullptr);
ConversionResult utf16ToUtf8(std::u16string_view in, std::string& out, ConversionMode mode,
                             std::size_t* consumed = nullptr);
ConversionResult utf16ToUtf32(std::u16string_view in, std::u32string& out, ConversionMode mode,
                              std::size_t* consumed = nullptr);
ConversionResult utf32ToUtf8(std::u32string_view in, std::string& out, ConversionMode mode,
                             std::size_t* consumed = nullptr);
ConversionResult utf32ToUtf16(std::u32string_view in, std::u16string& out, ConversionMode mode,
                              std::size_t* consumed = nullptr);

// Length in bytes of the UTF-8 sequence the text begins with, or 0 when it
// does not begin with one that the mode accepts (an empty text gives 0). In
// lenient mode encoded surrogates and four-byte values above U+10FFFF count
// as well-formed (they convert to U+FFFD).
std::size_t firstUtf8Sequence(std::string_view text, ConversionMode mode);

// The whole text is well-formed UTF-8 of Unicode scalar values.
bool isLegalUtf8(std::string_view text);

}  // namespace ku
