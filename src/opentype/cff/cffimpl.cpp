#include "opentype/cff/cffimpl.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "model/glyph.h"
#include "model/object.h"
#include "model/programlog.h"
#include "opentype/cff/cffdata.h"
#include "opentype/core/exception.h"
#include "opentype/sfnt/fontfile.h"
#include "opentype/core/stream.h"
#include "opentype/cff/t2interpreter.h"
#include "opentype/cff/tcff.h"
#include "postscript/charstringreader.h"

namespace ot {

namespace {

// DICT operators the reader honours (escapes as 1000 + second byte).
enum : int {
  kVersion = 0, kNotice = 1, kFullName = 2, kFamilyName = 3, kWeight = 4, kFontBBox = 5,
  kBlueValues = 6, kOtherBlues = 7, kFamilyBlues = 8, kFamilyOtherBlues = 9, kStdHW = 10, kStdVW = 11,
  kUniqueID = 13, kXUID = 14, kCharset = 15, kEncoding = 16, kCharStrings = 17, kPrivate = 18,
  kSubrs = 19, kDefaultWidthX = 20, kNominalWidthX = 21,
  kIsFixedPitch = 1001, kItalicAngle = 1002, kUnderlinePosition = 1003, kUnderlineThickness = 1004,
  kFontMatrix = 1007, kBlueScale = 1009, kBlueShift = 1010, kBlueFuzz = 1011, kStemSnapH = 1012,
  kStemSnapV = 1013, kForceBold = 1014, kForceBoldThreshold = 1015, kLenIV = 1016, kPostScript = 1021,
  kMultipleMaster = 1024, kBlendAxisTypes = 1026, kROS = 1030, kFDArray = 1036, kFDSelect = 1037,
};

void exactly(const OperandStack& st, int n) {
  if (st.count > n) throw Exception(Exception::kStackOverflow);
  if (st.count < n) throw Exception(Exception::kStackUnderflow);
}

// A real truncated toward zero, kept inside 32 bits.
int32_t truncated(double v) {
  if (!(v == v)) return 0;
  v = std::trunc(v);
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// Runs `handle` for every key of the DICT bytes; a tokenizer result other
// than an operator or the end marker is Exception 43.
template <class F>
void forEachKey(const uint8_t* bytes, std::size_t size, F&& handle) {
  CharstringReader reader;
  reader.data = bytes;
  reader.position = 0;
  reader.limit = bytes ? static_cast<uint32_t>(size) : 0;
  for (;;) {
    int op = reader.nextDictOperator();
    if (op == CharstringReader::kEndOfData) return;
    if (op < 0) throw Exception(Exception::kBadDictToken);
    handle(op, reader.stack);
  }
}

// Blue arrays are delta-coded pairs of edges. The first pair of BlueValues
// is the baseline zone when its top edge is at most 20 units; other-blue
// arrays hold bottom zones only. Either way the zone's width is its
// height, top - bottom.
void addZones(std::vector<ku::Zone>& zones, const OperandStack& st, bool otherBlues) {
  if (st.count % 2 != 0) throw Exception(Exception::kStackUnderflow);
  double running = 0;
  for (int k = 0; k + 1 < st.count; k += 2) {
    double bottom = running + st.realAt(k);
    double top = bottom + st.realAt(k + 1);
    running = top;
    ku::Zone zone;
    zone.width = top - bottom;
    zone.top = !(otherBlues || (k == 0 && top <= 20));
    zone.position = zone.top ? bottom : top;
    zones.push_back(zone);
  }
}

void addStems(std::vector<ku::Stem>& stems, const OperandStack& st) {
  double sum = 0;
  for (int k = 0; k < st.count; ++k) {
    sum += st.realAt(k);
    ku::Stem stem;
    stem.width = sum;
    stems.push_back(stem);
  }
}

uint32_t unsignedOperand(OperandStack& st) { return static_cast<uint32_t>(st.popInt()); }

}  // namespace

CffImpl::CffImpl(tCff* table, FontFile* fontFile) : fontFile(fontFile), table(table) {}

std::string CffImpl::getString(unsigned sid) const {
  if (sid < kCffStandardStringCount) return cffStandardStrings[sid];
  unsigned i = sid - kCffStandardStringCount;
  if (i >= strings.count()) return std::string();
  return strings.element(i);
}

void CffImpl::readTopDict(const uint8_t* bytes, std::size_t size, CffTopDict& top) {
  tCff& t = *table;
  forEachKey(bytes, size, [&](int op, OperandStack& st) {
    switch (op) {
      case kVersion: t.names.byKeyword["version"] = getString(unsignedOperand(st)); break;
      case kNotice: t.names.byKeyword["copyright"] = getString(unsignedOperand(st)); break;
      case kFullName: t.names.fullName = getString(unsignedOperand(st)); break;
      case kFamilyName:
        t.names.family = getString(unsignedOperand(st));
        t.names.legacyFamily = t.names.family;
        break;
      case kWeight: t.names.weight = getString(unsignedOperand(st)); break;
      case kFontBBox: exactly(st, 4); break;
      case kUniqueID: t.names.byKeyword["ps_uid"] = std::to_string(unsignedOperand(st)); break;
      case kXUID:
        t.xuid.assign(st.integers, st.integers + st.count);
        break;
      case kCharset: top.charset = unsignedOperand(st); break;
      case kEncoding: top.encoding = unsignedOperand(st); break;
      case kCharStrings: top.charStrings = unsignedOperand(st); break;
      case kPrivate:
        top.privateOffset = unsignedOperand(st);
        top.privateSize = unsignedOperand(st);
        top.hasPrivate = true;
        break;
      case kIsFixedPitch: t.flags.monospaced = st.popInt() != 0; break;
      case kItalicAngle: t.metrics.italicAngle = st.popReal(); break;
      case kUnderlinePosition: t.metrics.underlinePosition = st.popReal(); break;
      case kUnderlineThickness: t.metrics.underlineThickness = st.popReal(); break;
      case kFontMatrix: {
        exactly(st, 6);
        double c = st.realAt(2), d = st.realAt(3);
        // Only the shear is kept: outlines stay in font units.
        if (d != 0) {
          t.metrics.matrix = ku::Matrix();
          t.metrics.matrix.c = c / d;
        }
        break;
      }
      case kPostScript: getString(unsignedOperand(st)); break;
      case kMultipleMaster:
      case kBlendAxisTypes:
        throw Exception(Exception::kBadOperator);
      case kROS: t.cidKeyed = true; break;
      case kFDArray: top.fdArray = unsignedOperand(st); break;
      case kFDSelect: top.fdSelect = unsignedOperand(st); break;
      default: break;
    }
  });
}

void CffImpl::readFontDict(const uint8_t* bytes, std::size_t size, CffTopDict& fd) {
  forEachKey(bytes, size, [&](int op, OperandStack& st) {
    if (op != kPrivate) return;
    exactly(st, 2);
    fd.privateOffset = unsignedOperand(st);
    fd.privateSize = unsignedOperand(st);
    fd.hasPrivate = true;
  });
}

void CffImpl::readPrivateDict(const uint8_t* bytes, std::size_t size, CffPrivateDict& values) {
  ku::FontHinting& h = table->hinting;
  forEachKey(bytes, size, [&](int op, OperandStack& st) {
    switch (op) {
      case kBlueValues: addZones(h.blueZones, st, false); break;
      case kOtherBlues: addZones(h.blueZones, st, true); break;
      case kFamilyBlues: addZones(h.familyZones, st, false); break;
      case kFamilyOtherBlues: addZones(h.familyZones, st, true); break;
      case kStdHW: h.stdHW = st.popReal(); break;
      case kStdVW: h.stdVW = st.popReal(); break;
      case kSubrs:
        values.subrs = st.popInt();
        values.hasSubrs = true;
        break;
      case kDefaultWidthX:
        values.defaultWidth = st.popReal();
        values.hasDefaultWidth = true;
        break;
      case kNominalWidthX:
        values.nominalWidth = st.popReal();
        values.hasNominalWidth = true;
        break;
      case kBlueScale: h.blueScale = st.popReal(); break;
      case kBlueShift: h.blueShift = truncated(st.popReal()); break;
      case kBlueFuzz: h.blueFuzz = truncated(st.popReal()); break;
      case kStemSnapH: addStems(h.psHorizontalStems, st); break;
      case kStemSnapV: addStems(h.psVerticalStems, st); break;
      case kForceBold: h.forceBold = st.popInt() != 0; break;
      case kForceBoldThreshold: h.forceBoldThreshold = st.popReal(); break;
      case kLenIV: st.popInt(); break;
      default: break;
    }
  });
}

void CffImpl::get(Stream* stream) {
  Stream* source = stream ? stream : (fontFile ? fontFile->input.get() : nullptr);
  if (!source || !source->inputUsable()) throw Exception(Exception::kReadFailed);
  Stream& in = *source;
  tCff& t = *table;

  // Every offset inside the CFF data is checked against the table's own
  // length before it is used: the data must not reach into other tables or
  // make the reader reserve more than the table holds.
  const uint64_t start = t.offset;
  const uint64_t length = t.length;
  const uint32_t end = static_cast<uint32_t>(std::min<uint64_t>(start + length, 0xFFFFFFFFu));
  auto need = [&](uint64_t at, uint64_t n) {
    if (n > length || at > length - n) throw Exception(Exception::kReadFailed);
  };
  auto seekTo = [&](uint64_t at) {
    need(at, 0);
    in.seekg(static_cast<std::streamoff>(start + at));
  };
  auto indexAt = [&](uint64_t at, bool load) {
    need(at, 0);
    return CffIndex(&in, static_cast<uint32_t>(start + at), load, end);
  };

  // 1-5. Header and the four INDEXes that follow it.
  need(0, 4);
  seekTo(0);
  t.majorVersion = in.getByte();
  t.minorVersion = in.getByte();
  uint8_t headerSize = in.getByte();
  t.headerOffSize = in.getByte();
  in.requireInput();
  seekTo(headerSize);
  CffIndex nameIndex;
  nameIndex.get(&in, true, end);
  if (nameIndex.count() == 0) throw Exception(Exception::kEmptyNameIndex);
  CffIndex topIndex;
  topIndex.get(&in, true, end);
  if (topIndex.count() == 0 || topIndex.elementLength(0) == 0) throw Exception(Exception::kEmptyTopDict);
  strings.get(&in, true, end);
  CffIndex globalSubroutines;
  globalSubroutines.get(&in, true, end);

  // 6. Top DICT.
  CffTopDict top;
  readTopDict(topIndex.data.data() + topIndex.offsets[0], topIndex.elementLength(0), top);

  // 7. Font DICTs. Each font DICT is mapped to its own Private DICT entry,
  // so one without a Private key cannot shift the others' subroutines.
  struct PrivateEntry {
    uint32_t size;
    uint32_t offset;
  };
  std::vector<PrivateEntry> privates;
  std::vector<int> fdPrivate;  // font DICT -> private entry, -1 for none
  if (top.hasPrivate) privates.push_back({top.privateSize, top.privateOffset});
  fdPrivate.push_back(privates.empty() ? -1 : 0);
  if (top.fdArray != 0) {
    CffIndex fdIndex = indexAt(top.fdArray, true);
    privates.clear();
    fdPrivate.clear();
    for (unsigned i = 0; i < fdIndex.count(); ++i) {
      CffTopDict fd;
      readFontDict(fdIndex.data.data() + fdIndex.offsets[i], fdIndex.elementLength(i), fd);
      if (fd.hasPrivate) {
        fdPrivate.push_back(static_cast<int>(privates.size()));
        privates.push_back({fd.privateSize, fd.privateOffset});
      } else {
        fdPrivate.push_back(-1);
      }
    }
  }

  // 8. Underline position to the centre of the line.
  t.metrics.underlinePosition += t.metrics.underlineThickness / 2;

  // 9-10. Private DICTs and their local subroutines.
  std::vector<CffPrivateDict> privateValues(privates.size());
  std::vector<CffIndex> localSubroutines(privates.size());
  {
    std::vector<uint8_t> bytes;
    for (std::size_t i = 0; i < privates.size(); ++i) {
      need(privates[i].offset, privates[i].size);
      seekTo(privates[i].offset);
      bytes.resize(privates[i].size);
      in.read(bytes.data(), bytes.size());
      readPrivateDict(bytes.data(), bytes.size(), privateValues[i]);
    }
    for (std::size_t i = 0; i < privates.size(); ++i) {
      if (!privateValues[i].hasSubrs) continue;
      int64_t at = int64_t(privates[i].offset) + privateValues[i].subrs;
      if (at < 0) throw Exception(Exception::kReadFailed);
      localSubroutines[i] = indexAt(static_cast<uint64_t>(at), true);
    }
  }

  // 11. CharStrings: offsets only; each glyph's bytes are read when it is
  // drawn.
  if (top.charStrings == 0) throw Exception(Exception::kNoCharStrings);
  CffIndex charStrings = indexAt(top.charStrings, false);
  const unsigned n = charStrings.count();

  // 12. FDSelect.
  std::vector<uint8_t> fdOfGlyph(n, 0);
  if (top.fdSelect != 0) {
    need(top.fdSelect, 1);
    seekTo(top.fdSelect);
    uint8_t format = in.getByte();
    if (format == 0) {
      need(uint64_t(top.fdSelect) + 1, n);
      in.read(fdOfGlyph.data(), n);
    } else if (format == 3) {
      need(uint64_t(top.fdSelect) + 1, 2);
      unsigned ranges = in.getUShort();
      need(uint64_t(top.fdSelect) + 3, uint64_t(ranges) * 3 + 2);
      unsigned first = in.getUShort();
      for (unsigned r = 0; r < ranges; ++r) {
        uint8_t fd = in.getByte();
        unsigned next = in.getUShort();  // the next range's first glyph, or the sentinel
        for (unsigned g = first; g < next && g < n; ++g) fdOfGlyph[g] = fd;
        first = next;
      }
    }
    in.requireInput();
  }

  // 13. Charset: one string id (a CID in a CID-keyed font) per glyph.
  std::vector<uint16_t> charset(n, 0);
  unsigned charsetCount = 0;
  if (top.charset <= 2) {
    unsigned size = top.charset == 0   ? kCffIsoAdobeCharsetSize
                    : top.charset == 1 ? kCffExpertCharsetSize
                                       : kCffExpertSubsetCharsetSize;
    charsetCount = std::min(n, size);
    for (unsigned g = 0; g < charsetCount; ++g)
      charset[g] = top.charset == 0   ? static_cast<uint16_t>(g)
                   : top.charset == 1 ? cffExpertCharset[g]
                                      : cffExpertSubsetCharset[g];
  } else {
    need(top.charset, 1);
    seekTo(top.charset);
    uint8_t format = in.getByte();
    charsetCount = n;
    uint64_t at = uint64_t(top.charset) + 1;
    if (n > 1 && format == 0) {
      need(at, uint64_t(n - 1) * 2);
      for (unsigned g = 1; g < n; ++g) charset[g] = in.getUShort();
    } else if (format == 1 || format == 2) {
      unsigned recordSize = format == 1 ? 3 : 4;
      for (unsigned g = 1; g < n; at += recordSize) {
        need(at, recordSize);
        uint16_t first = in.getUShort();
        unsigned left = format == 1 ? in.getByte() : in.getUShort();
        for (unsigned k = 0; k <= left && g < n; ++k) charset[g++] = static_cast<uint16_t>(first + k);
      }
    }
    in.requireInput();
    if (n > 0) charset[0] = 0;
  }

  // 14. Custom encoding (0 and 1 name the Standard and Expert encodings).
  if (top.encoding > 1) {
    need(top.encoding, 2);
    seekTo(top.encoding);
    uint8_t format = in.getByte();
    unsigned count = in.getByte();
    uint64_t at = uint64_t(top.encoding) + 2;
    std::vector<std::pair<unsigned, unsigned>> codes;  // (code, glyph)
    if (count != 0) {
      if (format & 1) {
        need(at, uint64_t(count) * 2);
        at += uint64_t(count) * 2;
        unsigned glyph = 1;
        for (unsigned r = 0; r < count; ++r) {
          unsigned first = in.getByte();
          unsigned left = in.getByte();
          for (unsigned k = 0; k <= left && codes.size() < 256; ++k) codes.emplace_back(first + k, glyph++);
        }
      } else {
        need(at, count);
        at += count;
        for (unsigned k = 0; k < count; ++k) codes.emplace_back(in.getByte(), k + 1);
      }
    }
    t.encoding.clear();
    for (auto [code, glyph] : codes)
      if (code <= 255 && glyph < n) t.encoding[code] = getString(charset[glyph]);
    if (format & 0x80) {
      need(at, 1);
      unsigned supplements = in.getByte();
      need(at + 1, uint64_t(supplements) * 3);
      for (unsigned k = 0; k < supplements; ++k) {
        unsigned code = in.getByte();
        unsigned sid = in.getUShort();
        if (sid != 0) t.encoding[code] = getString(sid);
      }
    }
    in.requireInput();
  }

  // 15. Glyphs.
  for (ku::Glyph* g : t.glyphs)
    if (g) g->remove();
  t.glyphs.clear();
  t.glyphs.reserve(n);
  std::vector<uint8_t> buffer;
  buffer.reserve(32767);
  unsigned missingFontDicts = 0;
  for (unsigned i = 0; i < n; ++i) {
    // A font DICT index beyond the FDArray falls back to font DICT 0.
    unsigned fd = fdOfGlyph[i];
    if (fd >= fdPrivate.size()) {
      ++missingFontDicts;
      fd = 0;
    }
    int entry = fd < fdPrivate.size() ? fdPrivate[fd] : -1;
    const CffPrivateDict* values = entry >= 0 ? &privateValues[entry] : nullptr;

    ku::Ref<ku::Glyph> glyph = ku::Ref<ku::Glyph>::adopt(new ku::Glyph);
    glyph->advance.x = values ? values->defaultWidth : 0;
    if (!t.cidKeyed)
      glyph->name = getString(charset[i]);
    else if (i == 0)
      glyph->name = ".notdef";
    else if (i < charsetCount)
      glyph->name = "cid" + std::to_string(charset[i]);
    else
      glyph->name = "__" + std::to_string(i);

    // An empty charstring still holds its glyph index: cmap, hmtx and the
    // layout tables count glyphs by position, so the glyph stays, empty.
    uint32_t size = charStrings.elementLength(i);
    if (size > 0) {
      in.seekg(static_cast<std::streamoff>(uint64_t(charStrings.dataPosition) + charStrings.offsets[i]));
      buffer.resize(size);
      in.read(buffer.data(), size);
      CharstringReader reader;
      reader.data = buffer.data();
      reader.position = 0;
      reader.limit = size;
      CharstringInterpreter interpreter(&reader, glyph.get(), &globalSubroutines,
                                        entry >= 0 ? &localSubroutines[entry] : nullptr);
      interpreter.nominalWidth = values ? values->nominalWidth : 0;
      try {
        if (!interpreter.run()) throw Exception(Exception::kCharstringFailed);
      } catch (const Exception& e) {
        e.print();
      }
    }
    t.glyphs.push_back(glyph.release());
    if (!t.metrics.matrix.isIdentity()) t.glyphs.back()->transform(t.metrics.matrix);
  }
  if (missingFontDicts > 0)
    logLine("CFF: " + std::to_string(missingFontDicts) + " glyph(s) select a font DICT the FDArray does not have (it has " +
        std::to_string(fdPrivate.size()) + "); font DICT 0 is used instead");

  // 16. The shear belongs to the outlines only.
  t.metrics.matrix = ku::Matrix();
}

}  // namespace ot
