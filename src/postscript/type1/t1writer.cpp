#include "postscript/type1/t1writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "model/encoding.h"
#include "model/glyphdata.h"
#include "model/numbers.h"
#include "model/workers.h"
#include "model/layer.h"
#include "model/namehelpers.h"
#include "model/programlog.h"
#include "model/shape.h"
#include "model/style.h"
#include "postscript/pslimits.h"
#include "postscript/psoutline.h"
#include "postscript/type1/t1text.h"

namespace t1 {

namespace {

// The OtherSubrs for hint replacement as published with the Type 1 format,
// one output line per entry.
const char* const kOtherSubrsProgram[] = {
    "% Copyright (c) 1987-1990 Adobe Systems Incorporated.",
    "% All Rights Reserved.",
    "% This code to be used for hint replacement only",
    "/OtherSubrs",
    "[ {} {} {}",
    "{",
    "systemdict /internaldict known not",
    "{pop 3}",
    "{1183615869 systemdict /internaldict get exec",
    "dup /startlock known",
    "{/startlock get exec}",
    "{dup /strtlck known",
    "{/strtlck get exec}",
    "{pop 3}",
    "ifelse}",
    "ifelse}",
    "ifelse",
    "} executeonly",
    "] noaccess def",
};

// What asctime prints, without its newline, for the time in UTC.
std::string creationDate(std::time_t time) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm tm{};
  gmtime_r(&time, &tm);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.3s %.3s%3d %.2d:%.2d:%.2d %d", kDays[tm.tm_wday % 7], kMonths[tm.tm_mon % 12],
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, 1900 + tm.tm_year);
  return buffer;
}

int clampInt(int value, int low, int high) { return std::min(std::max(value, low), high); }

// Decodes the text as UTF-8 when its first character is a well-formed UTF-8
// sequence (up to the first malformed one), otherwise byte by byte.
std::vector<uint32_t> decodeText(const std::string& text) {
  std::vector<uint32_t> out;
  auto sequence = [&](std::size_t i, uint32_t& code) -> int {
    unsigned char c = static_cast<unsigned char>(text[i]);
    int length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || i + length > text.size())
      return 0;
    code = length == 1 ? c : length == 2 ? (c & 0x1F) : length == 3 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k < length; ++k) {
      unsigned char d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xC0) != 0x80)
        return 0;
      code = (code << 6) | (d & 0x3F);
    }
    static const uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kMinimum[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
      return 0;
    return length;
  };
  uint32_t code = 0;
  if (!text.empty() && sequence(0, code) > 0) {
    for (std::size_t i = 0; i < text.size();) {
      int length = sequence(i, code);
      if (length == 0)
        break;
      out.push_back(code);
      i += length;
    }
  } else {
    for (char c : text)
      out.push_back(static_cast<unsigned char>(c));
  }
  return out;
}

// What a number written into a Type 1 charstring reads back as: a whole
// number within 32 bits as it stands, any other the nearest one (held at
// the ends). Only a value that is not a number or infinite has no reading:
// writing it is logged.
double readBack(double v) {
  // Most are whole already (a zero below zero reads back as zero).
  if (std::fabs(v) <= 2147483647.0 && v == static_cast<double>(static_cast<int32_t>(v)))
    return v + 0.0;
  return static_cast<double>(ku::roundToInt32(v));
}

// Whether the builder's run of the glyph's Type 1 charstring (its path
// left out by the outline) would give back exactly the outline's items and
// nothing else: no hint replacement, every coordinate whole and within
// what a Type 2 operand holds (so that neither road logs or clamps it), no
// move straight after another (the run makes them one), a run well within
// the builder's operator budget. Then the glyph's Type 2 path, its width
// and its stems as the run would find them go to `out`; `path` is working
// room, a Type 2 charstring.
bool type2Glyph(ps::PsOutline& outline, double width, ps::Charstring& path, CharString& out) {
  if (outline.baseGlyph)
    return false;
  for (const auto& [item, subroutine] : outline.replacementSubrs)
    if (subroutine >= 0)
      return false;
  const double sbx = outline.sbx;
  if (!std::isfinite(width) || !std::isfinite(sbx) || outline.sby != 0)
    return false;
  if (outline.hstems.size() + outline.vstems.size() > ps::kMaxHintMaskStems)
    return false;
  constexpr std::size_t kMostItems = 100000;
  std::vector<ps::Item>& items = outline.items;
  if (items.size() > kMostItems)
    return false;
  if (!items.empty()) {
    // Every point is rounded to whole units as it is collected, and each
    // item is the difference of two of them: whole numbers, unless one is
    // not a number or infinite, which then shows in their sum, the current
    // point. Within the box's bounds, every difference is within 16 bits.
    constexpr double kMost = 16383;
    const ku::Rect& box = outline.box;
    if (outline.precision != 0 || !std::isfinite(outline.current.x) || !std::isfinite(outline.current.y) ||
        !box.isValid() || !(box.x0 >= -kMost && box.x1 <= kMost && box.y0 >= -kMost && box.y1 <= kMost))
      return false;
    // The first move is written from the side bearing point, the left
    // of the box: a whole number within it too.
    if (!items.front().isMove)
      return false;
  }
  for (const ku::PsHint& stem : outline.hstems)
    if (!std::isfinite(stem.position) || !std::isfinite(stem.width))
      return false;
  for (const ku::PsHint& stem : outline.vstems)
    if (!std::isfinite(stem.position - sbx) || !std::isfinite(stem.width))
      return false;
  // Moves in a row are found as the path is written.
  path.bytes.clear();
  if (!items.empty() && !outline.writeWholeType2Path(path, items.data(), items.size()))
    return false;
  out.stems.clear();
  out.stems.reserve(outline.hstems.size() + outline.vstems.size());
  for (const ku::PsHint& stem : outline.hstems)
    out.stems.push_back(RunStem{true, readBack(stem.position), readBack(stem.width)});
  // Vertical stems are written from the side bearing, which the run adds
  // back as it read it.
  if (!outline.vstems.empty()) {
    const double sideBearing = readBack(sbx);
    for (const ku::PsHint& stem : outline.vstems)
      out.stems.push_back(RunStem{false, readBack(stem.position - sbx) + sideBearing, readBack(stem.width)});
  }
  out.type2 = true;
  out.width = readBack(width);
  out.bytes.assign(path.bytes.begin(), path.bytes.end());
  return true;
}

}  // namespace

T1Writer::T1Writer(const ku::Package& package, std::ostream* out)
    : out_(out), package_(package), font_(package.font.get()), style_(package.style.get()) {}

T1Writer::~T1Writer() = default;

std::string T1Writer::filterText(const std::string& text, bool stringMode) {
  std::vector<uint32_t> chars = decodeText(text);
  std::string out;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    uint32_t c = chars[i];
    if (c == '(' || c == ')') {
      if (stringMode)
        out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\\') {
      if (!stringMode) {
        out += '\\';
      } else if (i + 1 < chars.size() && (chars[i + 1] == 't' || chars[i + 1] == 'r' || chars[i + 1] == 'n')) {
        out += '\\';
        out += static_cast<char>(chars[++i]);
      } else {
        out += "\\\\";
      }
    } else if (c >= 0x20 && c <= 0x7E) {
      out += static_cast<char>(c);
    } else if (c == '\t' || c == '\n' || c == '\r') {
      if (stringMode)
        out += static_cast<char>(c);
    } else if (stringMode && c == 0xA9) {
      out += "\\(c\\)";
    } else if (stringMode && c == 0xAE) {
      out += "\\(R\\)";
    } else if (stringMode && c == 0x2122) {
      out += "\\(TM\\)";
    }
  }
  return out;
}

// --- byte layer ----------------------------------------------------------------

bool T1Writer::writeBytes(const uint8_t* bytes, std::size_t count) {
  out_->write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(count));
  return out_->good();
}

bool T1Writer::putBytes(const uint8_t* bytes, std::size_t count) {
  if (!out_ || !out_->good())
    return false;
  if (!encrypting_)
    return writeBytes(bytes, count);
  // The bytes go to the stream in one write, made in room the writer
  // keeps: a stream call per byte cost more than encrypting it, and a
  // buffer per call as much again.
  if (!hex_) {
    chunk_.resize(count);
    encrypt(bytes, count, chunk_.data(), eexecKey_);
    return writeBytes(chunk_.data(), count);
  }
  static const char kHex[] = "0123456789abcdef";
  // The hex text (two digits a byte, and a CR a line begun) first, the
  // cipher bytes after it.
  const std::size_t text = 2 * count + count / 36 + 1;
  chunk_.resize(text + count);
  uint8_t* const cipher = chunk_.data() + text;
  encrypt(bytes, count, cipher, eexecKey_);
  uint8_t* end = chunk_.data();
  for (std::size_t i = 0; i < count; ++i) {
    *end++ = kHex[cipher[i] >> 4];
    *end++ = kHex[cipher[i] & 15];
    if (++hexColumn_ == 36) {
      *end++ = '\r';
      hexColumn_ = 0;
    }
  }
  out_->write(reinterpret_cast<const char*>(chunk_.data()), static_cast<std::streamsize>(end - chunk_.data()));
  return out_->good();
}

void T1Writer::beginSegment(uint8_t type) {
  const uint8_t header[6] = {0x80, type, 0, 0, 0, 0};
  putBytes(header, type == 3 ? 2 : 6);
  if (type != 3 && out_->good())
    pendingLength_ = out_->tellp() - std::streamoff(4);
}

// The segment length counts the bytes after the header up to here; positions
// are taken relative to the header, so the stream need not start at 0.
void T1Writer::patchSegmentLength() {
  if (!out_->good() || pendingLength_ < 0)
    return;
  std::streampos here = out_->tellp();
  uint32_t length = static_cast<uint32_t>(here - pendingLength_ - std::streamoff(4));
  const uint8_t bytes[4] = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                            static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24)};
  out_->seekp(pendingLength_);
  putBytes(bytes, 4);
  out_->seekp(here);
  pendingLength_ = -1;
}

void T1Writer::startEncryption() {
  if (!ascii_) {
    patchSegmentLength();
    beginSegment(2);
  }
  hexColumn_ = 0;
  encrypting_ = true;
  const uint8_t lead[4] = {'1', '2', '3', '4'};
  putBytes(lead, 4);
}

void T1Writer::endEncryption() {
  encrypting_ = false;
  if (ascii_) {
    // Ends the last hex line.
    putRaw("\r");
  } else {
    patchSegmentLength();
    beginSegment(1);
  }
}

// --- text helpers --------------------------------------------------------------

void T1Writer::putText(const std::string& text, bool stringMode) { putRaw(filterText(text, stringMode)); }

void T1Writer::putRaw(const std::string& text) {
  putBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void T1Writer::putInteger(double value, bool endOfLine) {
  putRaw(std::to_string(roundToInt(value)) + (endOfLine ? "\r" : " "));
}

void T1Writer::putNumber(const std::string& formatted, double value, bool endOfLine) {
  if (value == roundHalfAway(value)) {
    putInteger(value, endOfLine);
    return;
  }
  putRaw(formatted + (endOfLine ? "\r" : " "));
}

void T1Writer::putStringEntry(const std::string& keyword, const std::string& text) {
  if (text.empty())
    return;
  putRaw(keyword + " (");
  putText(text, true);
  putRaw(") readonly def\r");
}

void T1Writer::putArrayEntry(const std::string& keyword, const std::vector<double>& values) {
  if (values.empty())
    return;
  std::string line = keyword + " [ ";
  for (double v : values)
    line += std::to_string(roundToInt(v * scale_)) + " ";
  putRaw(line + "] ND\r");
}

void T1Writer::putEncoding() {
  putRaw("/Encoding ");
  // Feeding the CFF builder, the font keeps its character map: the
  // builder does not read the program's encoding, which need not be
  // worked out.
  if (charStringSink_) {
    putRaw("StandardEncoding def\r");
    return;
  }
  encoding_ = chooseType1Encoding(*font_, *style_, *names_);
  const Type1Encoding& encoding = encoding_;
  names_->logLostCodePoints(font_->glyphs, *style_, encoding);
  if (encoding.kind != 2) {
    putRaw("StandardEncoding def\r");
    return;
  }
  putRaw("256 array\r");
  putRaw("0 1 255 {1 index exch /.notdef put } for\r");
  for (const auto& [code, name] : encoding.codes)
    putRaw("dup " + std::to_string(code) + " /" + name + " put\r");
  putRaw("readonly def\r");
}

void T1Writer::resetCharstring() {
  charstring_.bytes.clear();
  charstring_.type2 = false;
  charstring_.dict = false;
  charstring_.precision = 0;
  charstring_.putLeadingBytes(leadBytes_);
}

void T1Writer::putEncryptedEntry(std::string_view lead, std::string_view key, const std::vector<uint8_t>& plain,
                                 std::string_view end) {
  // The entry is put together in room the writer keeps and goes through
  // the eexec layer in one call: a glyph's pieces one by one cost a string
  // and a stream call each.
  std::vector<uint8_t>& entry = entry_;
  entry.clear();
  // Copied in: a range insert's general path cost more than these few
  // bytes.
  auto append = [&entry](std::string_view text) {
    const std::size_t at = entry.size();
    entry.resize(at + text.size());
    std::memcpy(entry.data() + at, text.data(), text.size());
  };
  append(lead);
  append(key);
  char count[24];
  const auto counted = std::to_chars(count, count + sizeof count, plain.size());
  entry.push_back(' ');
  append(std::string_view(count, static_cast<std::size_t>(counted.ptr - count)));
  append(" RD ");
  const std::size_t at = entry.size();
  entry.resize(at + plain.size());
  uint16_t charstringKey = kCharstringKey;
  if (!encrypting_ || hex_) {
    encrypt(plain.data(), plain.size(), entry.data() + at, charstringKey);
    append(end);
    putBytes(entry.data(), entry.size());
    return;
  }
  // The binary eexec part, the form of every .pfb: the charstring takes
  // both encryptions in one pass, the text around it the eexec one in
  // place, and the entry goes out as it then stands.
  if (!out_ || !out_->good())
    return;
  encrypt(entry.data(), at, entry.data(), eexecKey_);
  encryptTwice(plain.data(), plain.size(), entry.data() + at, charstringKey, eexecKey_);
  append(end);
  encrypt(entry.data() + at + plain.size(), end.size(), entry.data() + at + plain.size(), eexecKey_);
  writeBytes(entry.data(), entry.size());
}

std::vector<CharString> T1Writer::encodeCharStrings(const std::vector<const ku::Glyph*>& glyphs,
                                                   const std::vector<char>& reverse,
                                                   const std::vector<signed char>& known,
                                                   std::vector<std::vector<uint8_t>>&& ready) {
  const ku::GlyphSet set(&copiesByName_);
  std::vector<CharString> plain(glyphs.size());
  for (std::size_t i = 0; i < ready.size() && i < plain.size(); ++i)
    plain[i].bytes = std::move(ready[i]);
  // Each worker encodes with its own outline, set up like the writer's, into
  // its own charstring, whose room serves glyph after glyph: each glyph's
  // bytes are then one block of their own size.
  struct Room {
    std::unique_ptr<ps::PsOutline> outline;
    ps::Charstring charstring;
    ps::Charstring path;
  };
  std::vector<Room> rooms(ku::workersFor(glyphs.size()));
  ku::forEachItem(glyphs.size(), [&](std::size_t i, unsigned slot) {
    if (!plain[i].bytes.empty())
      return;
    Room& room = rooms[slot];
    if (!room.outline) {
      room.outline = std::make_unique<ps::PsOutline>(encoder_.outline());
      room.outline->leaveType1Path = type2Paths_;
      // Unpacked copies stay where they are until the batch is written.
      room.outline->rememberParts = !packCopies_;
      room.path.type2 = true;
      room.path.precision = 1;
    }
    ps::PsOutline& outline = *room.outline;
    outline.reset();
    outline.fixDirection = encoder_.outline().fixDirection || reverse[i];
    outline.knownReversal = known[i];
    ps::Charstring& charstring = room.charstring;
    charstring.bytes.clear();
    if (type2Paths_) {
      // The operators come without the path: either the glyph goes as
      // Type 2, and its Type 1 bytes are never made, or they are made now
      // with the path put in before the endchar.
      outline.generate(glyphs[i], &set);
      if (type2Glyph(outline, glyphs[i]->advance.x * outline.matrix.a, room.path, plain[i])) {
        releaseOutline(glyphs[i]);
        return;
      }
      charstring.putLeadingBytes(leadBytes_);
      const std::vector<ps::Operator>& operators = outline.operators;
      if (outline.items.empty()) {
        charstring.putOperators(operators.data(), operators.size(), charstring.type2);
      } else {
        // The operators end with the endchar.
        charstring.putOperators(operators.data(), operators.size() - 1, charstring.type2);
        outline.leaveType1Path = false;
        outline.writeType1Path(charstring);
        outline.leaveType1Path = true;
        charstring.putOperator(14);
      }
    } else {
      charstring.putLeadingBytes(leadBytes_);
      outline.generate(glyphs[i], &set, charstring);
    }
    plain[i].bytes.assign(charstring.bytes.begin(), charstring.bytes.end());
    releaseOutline(glyphs[i]);
  });
  return plain;
}

void T1Writer::logLeftOut(const Notice& notice) const {
  const ku::Style::Names& names = style_->names;
  std::vector<std::string> items;
  // The program holds the copyright (name ID 0), the family (1), the full
  // name (4), the version (5), the PostScript name (6) and the trademark (7)
  // with the licence words its Notice takes; the subfamily goes into Weight.
  std::string ids;
  auto nameId = [&](int id) { ids += (ids.empty() ? "" : ", ") + std::to_string(id); };
  for (int id : {3, 8, 9, 10, 11, 12, 13, 14, 18, 19, 20, 21, 22, 25}) {
    if (names.getName(id).empty()) continue;
    if ((id == 13 && notice.licence) || (id == 14 && notice.licenceUrl)) continue;
    nameId(id);
  }
  // A typographic family or subfamily the source states apart from its
  // legacy names: the program keeps one family name.
  for (int id : {16, 17})
    if (names.sourcePlatforms.count(id) &&
        (id == 16 ? names.legacyFamily != names.family : names.legacyStyle != names.style))
      nameId(id);
  if (!ids.empty()) items.push_back("name ID(s) " + ids);
  if (const std::string vendor = names.getName(std::string("vendor_code"));
      vendor.find_first_not_of(" \0", 0, 2) != std::string::npos)
    items.push_back("the vendor code \"" + vendor + "\"");
  if (const std::string panose = names.getName(std::string("panose"));
      panose.find_first_not_of("0 ") != std::string::npos)
    items.push_back("the PANOSE classification");
  // A Type 1 source's line gap is the one its reader made, and it gets the
  // same again. The creation date is an OpenType font's (its head table's)
  // or a UFO's: a program states only when it was written.
  const bool fromType1 =
      font_->sourceKind == ku::Font::kSourceType1 || font_->sourceKind == ku::Font::kSourceType1Resource;
  const bool dated = font_->sourceKind == ku::Font::kSourceTrueType ||
                     font_->sourceKind == ku::Font::kSourceOpenTypeCff ||
                     font_->sourceKind == ku::Font::kSourceSfntResource ||
                     font_->sourceKind == ku::Font::kSourceEot || font_->sourceKind == ku::Font::kSourceUfo;
  if (dated && (font_->created.tm_year != 0 || font_->created.tm_mday != 0))
    items.push_back("the creation date");
  if (style_->metrics.lineGap != 0 && !fromType1)
    items.push_back("the line gap of " + std::to_string(roundToInt(style_->metrics.lineGap)) + " units");
  if (items.empty()) return;
  std::string line = "Type 1 output: left out, as a Type 1 font has no place for them: ";
  for (std::size_t i = 0; i < items.size(); ++i)
    line += (i == 0 ? "" : "; ") + items[i];
  logLine(line);
}

bool T1Writer::reportProgress(std::size_t index, std::size_t count) {
  if (!progress_ || index % 100 != 0 || count == 0)
    return false;
  return progress_(0, static_cast<int>(index * 100 / count));
}

// --- the program -----------------------------------------------------------------

bool T1Writer::write(const ku::Options::Type1& options) {
  if (!out_ || !out_->good() || !font_ || !style_)
    return false;
  options_ = &options;
  // Every outline is written: those still to be made are made on the
  // workers now, or for a big font packed, to be unpacked a few at a time
  // in the writer's copies.
  if (font_->glyphs.size() > ku::kPackedOutlineGlyphs)
    ku::packNativeOutlines(font_->glyphs);
  else
    ku::makeNativeOutlines(font_->glyphs);
  packCopies_ = font_->glyphs.size() > ku::kPackedOutlineGlyphs;
  ascii_ = options.ascii;
  hex_ = options.hexEexec;
  leadBytes_ = options.shortLeadIn ? 1 : 4;
  eexecKey_ = kEexecKey;
  encrypting_ = false;
  encoder_.setFlags(options.type2, options.flex, options.decompose);
  const double unitsPerEm = style_->metrics.unitsPerEm > 0 ? style_->metrics.unitsPerEm : 1000;
  if (options.scaleTo1000 && unitsPerEm != 1000) {
    matrix_ = ku::Matrix::scaling(1000 / unitsPerEm, 1000 / unitsPerEm);
    encoder_.setMatrix(matrix_);
  }
  scale_ = matrix_.a;
  encoder_.setFixDirection(options.fixDirection);
  // Feeding the CFF builder, the names go into an OpenType font: its road
  // says what it changes, not the Type 1 output's.
  names_ = std::make_unique<GlyphNames>(font_->glyphs, *style_, charStringSink_ == nullptr, charStringSink_ == nullptr);
  if (!ascii_)
    beginSegment(1);

  // Header and FontInfo.
  const ku::Style::Names& names = style_->names;
  const std::string fontName = ku::cleanPostScriptName(names.postScriptName);
  if (charStringSink_ == nullptr && !names.postScriptName.empty() && fontName != names.postScriptName)
    logLine("Type 1 output: the PostScript name " + ku::postScriptNameChange(names.postScriptName) +
            "; written as \"" + fontName + "\"");
  putRaw("%!PS-AdobeFont-1.0: " + fontName + " " + filterText(names.version, false) + "\r");
  putRaw("%%CreationDate: " + creationDate(creationTime_ >= 0 ? creationTime_ : std::time(nullptr)) + "\r");
  putRaw("%%VMusage: 120000 150000\r");
  putRaw("11 dict begin\r");
  putRaw("/FontInfo 15 dict dup begin\r");
  const std::string copyright = names.getName("copyright");
  const std::string trademark = names.getName("trademark");
  putStringEntry("/version", names.version);
  putStringEntry("/Copyright", copyright);
  const std::string lead = !trademark.empty() ? trademark : options.writeNotice ? copyright : std::string();
  // A program for the CFF builder, written to the sinks or for Type 2,
  // becomes another format, which holds what a Type 1 file cannot.
  if (forCffBuilder_ || charStringSink_ != nullptr || options.type2) {
    putStringEntry("/Notice", lead);
  } else {
    const Notice notice = noticeText(names, lead);
    putStringEntry("/Notice", notice.text);
    logLeftOut(notice);
  }
  putStringEntry("/FamilyName", names.family);
  putStringEntry("/FullName", style_->fullName());
  const ku::Style::Metrics& metrics = style_->metrics;
  putRaw("/ItalicAngle ");
  putNumber(formatFixed(metrics.italicAngle, 2), metrics.italicAngle, false);
  putRaw("def\r");
  putRaw(std::string("/isFixedPitch ") + (style_->flags.monospaced ? "true" : "false") + " def\r");
  int underlinePosition =
      clampInt(roundToInt((metrics.underlinePosition - metrics.underlineThickness * 0.5) * scale_), -2000, 2000);
  int underlineThickness = clampInt(roundToInt(metrics.underlineThickness * scale_), -2000, 2000);
  putRaw("/UnderlinePosition " + std::to_string(underlinePosition) + " def\r");
  putRaw("/UnderlineThickness " + std::to_string(underlineThickness) + " def\r");
  putStringEntry("/Weight", names.weight);
  putRaw("end readonly def\r");

  // Font dictionary.
  putRaw("/FontName /" + fontName + " def\r");
  putEncoding();
  putRaw("/PaintType 0 def\r");
  putRaw("/FontType 1 def\r");
  putRaw("/FontMatrix [ ");
  const double s = options.scaleTo1000 ? 0.001 : 1 / unitsPerEm;
  const int digits = options.type2 ? 7 : 10;
  for (double v : {s, metrics.matrix.b, metrics.matrix.c, s})
    putNumber(formatGeneral(v, digits), v, false);
  putRaw("0 0 ] readonly def\r");
  const int uniqueId = std::atoi(names.getName("ps_uid").c_str());
  if (uniqueId != 0)
    putRaw("/UniqueID " + std::to_string(uniqueId) + " def\r");
  const std::vector<int32_t>& xuid = style_->flags.xuid;
  if (std::any_of(xuid.begin(), xuid.end(), [](int32_t v) { return v != 0; })) {
    std::string line = "/XUID [ ";
    for (int32_t v : xuid)
      line += std::to_string(v) + " ";
    putRaw(line + "] def\r");
  }
  fontBox_ = font_->boundingBox(matrix_, &measured_);
  ku::Rect box = fontBox_.isValid() ? fontBox_ : ku::Rect(0, 0, 0, 0);
  // Damaged outlines can reach any size, infinity or NaN: the box is held
  // to what a PostScript integer holds before it becomes one.
  std::size_t clamped = 0;
  putRaw("/FontBBox {" + integerBoxText(box, clamped) + "} readonly def\r");
  if (clamped)
    logLine("Type 1 output: " + std::to_string(clamped) +
            " edge(s) of the font box outside 32 bits were held at the nearest end");
  putRaw("currentdict end\r");
  putRaw("currentfile eexec\r");

  // Private dictionary.
  startEncryption();
  putRaw("dup /Private 18 dict dup begin\r");
  putRaw("/RD { string currentfile exch readstring pop } executeonly def\r");
  putRaw("/ND { noaccess def } executeonly def\r");
  putRaw("/NP { noaccess put } executeonly def\r");
  if (!prepareGlyphs())
    return false;
  std::vector<double> values;
  hinting_.blueValues(values);
  putArrayEntry("/BlueValues", values);
  hinting_.otherBlues(values);
  putArrayEntry("/OtherBlues", values);
  hinting_.familyBlues(values);
  putArrayEntry("/FamilyBlues", values);
  hinting_.familyOtherBlues(values);
  putArrayEntry("/FamilyOtherBlues", values);
  if (hinting_.blueScale > 0 && hinting_.blueScale < 1) {
    putRaw("/BlueScale ");
    putNumber(formatGeneral(hinting_.blueScale, 15), hinting_.blueScale, false);
    putRaw("def\r");
  }
  putRaw("/BlueShift " + std::to_string(clampInt(hinting_.blueShift, 0, 100)) + " def\r");
  putRaw("/BlueFuzz " + std::to_string(clampInt(hinting_.blueFuzz, 0, 100)) + " def\r");
  putRaw("/MinFeature { 16 16 } ND\r");
  std::vector<double> snapH, snapV;
  ku::FontHinting::stemSnap(snapH, hinting_.psHorizontalStems);
  ku::FontHinting::stemSnap(snapV, hinting_.psVerticalStems);
  if (!snapH.empty())
    putRaw("/StdHW [ " + std::to_string(clampInt(roundToInt(scale_ * snapH.front()), 0, 1000)) + " ] ND\r");
  if (!snapV.empty())
    putRaw("/StdVW [ " + std::to_string(clampInt(roundToInt(scale_ * snapV.front()), 0, 1000)) + " ] ND\r");
  putRaw(std::string("/ForceBold ") + (hinting_.forceBold ? "true" : "false") + " def\r");
  putRaw("/password 5839 def\r");
  if (uniqueId != 0)
    putRaw("/UniqueID " + std::to_string(uniqueId) + " def\r");
  if (snapH.size() >= 2)
    putArrayEntry("/StemSnapH", snapH);
  if (snapV.size() >= 2)
    putArrayEntry("/StemSnapV", snapV);
  if (options.flex)
    logLine("Type 1 output: the Flex OtherSubrs are not available; the hint-replacement ones are written");
  for (const char* line : kOtherSubrsProgram)
    putRaw(std::string(line) + "\r");

  // Subrs.
  makeStandardSubroutines();
  makeHintSubroutines();
  putRaw("/Subrs " + std::to_string(subroutines_.size()) + " array\r");
  for (std::size_t i = 0; i < subroutines_.size(); ++i) {
    if (subroutineSink_) {
      subroutineSink_->push_back(Subroutine{static_cast<int32_t>(i), std::move(subroutines_[i])});
      continue;
    }
    putEncryptedEntry("dup ", std::to_string(i), subroutines_[i], " NP\r");
  }
  if (subroutineSink_)
    std::vector<std::vector<uint8_t>>().swap(subroutines_);
  putRaw("ND\r");

  // CharStrings: .notdef first. A glyph whose charstring was written with
  // its hint subroutines may have let its copy go already.
  preEncoded_.resize(copies_.size());
  auto written = [this](std::size_t i) {
    return (copies_[i] || !preEncoded_[i].empty()) && !names_->at(i).empty();
  };
  std::size_t notdef = copies_.size();
  std::size_t count = 0;
  for (std::size_t i = 0; i < copies_.size(); ++i) {
    if (!written(i))
      continue;
    ++count;
    if (notdef == copies_.size() && names_->at(i) == ".notdef")
      notdef = i;
  }
  ku::Ref<ku::Glyph> newNotdef;
  if (notdef == copies_.size()) {
    newNotdef = ku::Ref<ku::Glyph>::adopt(new ku::Glyph);
    newNotdef->name = ".notdef";
    newNotdef->advance.x = unitsPerEm / 2;
    ++count;
  }
  // A glyph written a second time under another name follows itself.
  const std::vector<std::pair<std::size_t, std::string>>& aliases = names_->aliases();
  for (const auto& alias : aliases)
    if (alias.first < copies_.size() && written(alias.first)) ++count;
  putRaw("2 index /CharStrings " + std::to_string(count) + " dict dup begin\r");
  // In program order: each glyph's place among the copies (none for a
  // .notdef made here), written name, reversal and charstring so far.
  std::vector<std::size_t> places;
  std::vector<std::string> glyphNames;
  std::vector<char> reverse;
  std::vector<signed char> known;
  std::vector<std::vector<uint8_t>> ready;
  places.reserve(count);
  glyphNames.reserve(count);
  reverse.reserve(count);
  known.reserve(count);
  ready.reserve(count);
  places.push_back(newNotdef ? copies_.size() : notdef);
  glyphNames.emplace_back(".notdef");
  reverse.push_back(newNotdef ? 0 : reverseInEncoder_[notdef]);
  known.push_back(newNotdef ? -1 : knownReversal_[notdef]);
  ready.push_back(newNotdef ? std::vector<uint8_t>() : std::move(preEncoded_[notdef]));
  for (std::size_t i = 0; i < copies_.size(); ++i) {
    if (i != notdef && written(i)) {
      places.push_back(i);
      glyphNames.push_back(names_->at(i));
      reverse.push_back(reverseInEncoder_[i]);
      known.push_back(knownReversal_[i]);
      ready.push_back(std::move(preEncoded_[i]));
    }
  }
  std::vector<std::vector<uint8_t>>().swap(preEncoded_);
  // A batch at a time: once its charstrings are out, the copies of the
  // batch go (but those other glyphs draw as components), so a big font's
  // copies and charstrings are never all held together.
  for (std::size_t first = 0; first < places.size(); first += glyphsTogether_) {
    const std::size_t end = std::min(places.size(), first + glyphsTogether_);
    std::vector<const ku::Glyph*> glyphs;
    glyphs.reserve(end - first);
    for (std::size_t k = first; k < end; ++k)
      glyphs.push_back(places[k] < copies_.size() ? copies_[places[k]].get() : newNotdef.get());
    std::vector<CharString> plain = encodeCharStrings(
        glyphs,
        std::vector<char>(reverse.begin() + static_cast<std::ptrdiff_t>(first),
                          reverse.begin() + static_cast<std::ptrdiff_t>(end)),
        std::vector<signed char>(known.begin() + static_cast<std::ptrdiff_t>(first),
                                 known.begin() + static_cast<std::ptrdiff_t>(end)),
        std::vector<std::vector<uint8_t>>(std::make_move_iterator(ready.begin() + static_cast<std::ptrdiff_t>(first)),
                                          std::make_move_iterator(ready.begin() + static_cast<std::ptrdiff_t>(end))));
    for (std::size_t k = first; k < end; ++k) {
      std::vector<uint8_t>& bytes = plain[k - first].bytes;
      if (charStringSink_) {
        plain[k - first].name = std::move(glyphNames[k]);
        charStringSink_->push_back(std::move(plain[k - first]));
      } else {
        putEncryptedEntry("/", glyphNames[k], bytes, " ND\r");
        if (!aliases.empty() && places[k] < copies_.size()) {
          auto alias = std::lower_bound(aliases.begin(), aliases.end(), std::make_pair(places[k], std::string()));
          for (; alias != aliases.end() && alias->first == places[k]; ++alias)
            putEncryptedEntry("/", alias->second, bytes, " ND\r");
        }
      }
      // After the last batch the copies go with the writer, all at once:
      // letting each go here would only look it up in the maps first.
      if (places[k] >= copies_.size() || end == places.size())
        continue;
      ku::Ref<ku::Glyph>& copy = copies_[places[k]];
      if (!copy || componentNames_.count(copy->name))
        continue;
      if (auto named = copiesByName_.find(copy->name); named != copiesByName_.end() && named->second == copy.get())
        copiesByName_.erase(named);
      hintSubroutines_.erase(copy.get());
      copy = nullptr;
    }
  }

  // Trailer.
  putRaw("end\rend\rreadonly put\rput\rdup /FontName get exch definefont pop\rmark currentfile closefile\r");
  endEncryption();
  for (int line = 0; line < 8; ++line)
    putRaw(std::string(64, '0') + "\r");
  putRaw("cleartomark\r");
  if (!ascii_) {
    patchSegmentLength();
    beginSegment(3);
  }
  out_->flush();
  if (!out_->good()) {
    logLine("Error: writing the Type 1 font program failed");
    return false;
  }
  return true;
}

}  // namespace t1
