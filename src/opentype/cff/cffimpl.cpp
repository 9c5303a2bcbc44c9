#include "opentype/cff/cffimpl.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "model/glyph.h"
#include "model/object.h"
#include "model/programlog.h"
#include "model/workers.h"
#include "opentype/cff/t2interpreter.h"
#include "opentype/cff/tcff.h"
#include "otcore/exception.h"
#include "otcore/reader.h"
#include "otcore/stream.h"
#include "opentype/sfnt/fontfile.h"
#include "postscript/cffdata.h"
#include "postscript/cffdict.h"
#include "postscript/charstringreader.h"

namespace ot {

namespace {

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

CffImpl::~CffImpl() = default;

std::string CffImpl::getString(unsigned sid) const {
  if (sid < kCffStandardStringCount) return cffStandardStrings[sid];
  unsigned i = sid - kCffStandardStringCount;
  if (i >= strings.count()) return std::string();
  return strings.element(i);
}

void CffImpl::readTopDict(std::span<const uint8_t> bytes, CffTopDict& top) {
  tCff& t = *table;
  ps::dict::forEachKey(bytes, [&](int op, OperandStack& st) {
    using namespace ps::dict;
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

void CffImpl::readFontDict(std::span<const uint8_t> bytes, CffTopDict& fd) {
  ps::dict::forEachKey(bytes, [&](int op, OperandStack& st) {
    if (op != ps::dict::kPrivate) return;
    exactly(st, 2);
    fd.privateOffset = unsignedOperand(st);
    fd.privateSize = unsignedOperand(st);
    fd.hasPrivate = true;
  });
}

void CffImpl::readPrivateDict(std::span<const uint8_t> bytes, CffPrivateDict& values) {
  ku::FontHinting& h = table->hinting;
  ps::dict::forEachKey(bytes, [&](int op, OperandStack& st) {
    using namespace ps::dict;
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

// The working state of one read: the table's bytes and what the steps
// hand on to each other. Nothing of it outlives the read but what lands in
// the table.
struct CffImpl::Reading {
  struct PrivateEntry {
    uint32_t size;
    uint32_t offset;
  };

  std::vector<uint8_t> bytes;  // the whole table
  Reader table;                // the window every CFF offset is taken in
  CffTopDict top;
  CffIndex globalSubroutines;
  std::vector<PrivateEntry> privates;
  std::vector<int> fdPrivate;  // font DICT -> private entry, -1 for none
  std::vector<CffPrivateDict> privateValues;  // one per private entry
  std::vector<CffIndex> localSubroutines;     // one per private entry
  CffIndex charStrings;                       // offsets only
  unsigned glyphCount = 0;
  std::vector<uint8_t> fdOfGlyph;  // font DICT index per glyph
  std::vector<uint16_t> charset;   // string id (CID in a CID-keyed font) per glyph
  unsigned charsetCount = 0;       // how many charset entries were set
};

void CffImpl::get(Stream* stream) {
  tCff& t = *table;

  // The table is read in one piece and every structure inside it through
  // a window checked against its parent: no offset in the CFF data can
  // reach into other tables or make the reader reserve more than the
  // table holds.
  // The bytes come through fetch, as every table's do: from the stream
  // given, else those the font file holds for the table (which need not
  // lie in its input as they are: a WOFF file stores them compressed).
  Reading r;
  const TableBytes fetched = t.fetch(stream);
  const std::span<const uint8_t> held = fetched.reader().bytes();
  r.bytes.assign(held.begin(), held.end());
  r.table = Reader(r.bytes);

  readIndexes(r);
  readFontDicts(r);
  // The underline position to the centre of the line.
  t.metrics.underlinePosition += t.metrics.underlineThickness / 2;
  readPrivateDicts(r);
  readCharStrings(r);
  readFdSelect(r);
  readCharset(r);
  readEncoding(r);
  readGlyphs(r);
  // The shear belongs to the outlines only.
  t.metrics.matrix = ku::Matrix();
}

// Header, the Name, Top DICT, String and Global Subr INDEXes that follow
// it, and the Top DICT.
void CffImpl::readIndexes(Reading& r) {
  tCff& t = *table;
  Reader in = r.table;
  in.need(4);
  t.majorVersion = in.u8();
  t.minorVersion = in.u8();
  const uint8_t headerSize = in.u8();
  t.headerOffSize = in.u8();
  in.seek(headerSize);
  CffIndex names;  // required, though its names are not used
  names.get(in, false);
  if (names.count() == 0) throw Exception(Exception::kEmptyNameIndex);
  CffIndex topDicts;
  topDicts.get(in, true);
  if (topDicts.count() == 0 || topDicts.elementLength(0) == 0) throw Exception(Exception::kEmptyTopDict);
  strings.get(in, true);
  r.globalSubroutines.get(in, true);
  readTopDict(topDicts.elementBytes(0), r.top);
}

// The font DICTs of a CID-keyed font. Each font DICT is mapped to its own
// Private DICT entry, so one without a Private key cannot shift the
// others' subroutines.
void CffImpl::readFontDicts(Reading& r) {
  if (r.top.hasPrivate) r.privates.push_back({r.top.privateSize, r.top.privateOffset});
  r.fdPrivate.push_back(r.privates.empty() ? -1 : 0);
  if (r.top.fdArray == 0) return;
  Reader in = r.table.at(r.top.fdArray);
  CffIndex fontDicts;
  fontDicts.get(in, true);
  r.privates.clear();
  r.fdPrivate.clear();
  for (unsigned i = 0; i < fontDicts.count(); ++i) {
    CffTopDict fd;
    readFontDict(fontDicts.elementBytes(i), fd);
    if (fd.hasPrivate) {
      r.fdPrivate.push_back(static_cast<int>(r.privates.size()));
      r.privates.push_back({fd.privateSize, fd.privateOffset});
    } else {
      r.fdPrivate.push_back(-1);
    }
  }
}

// Every Private DICT, then the local subroutines of those that have them.
void CffImpl::readPrivateDicts(Reading& r) {
  r.privateValues.assign(r.privates.size(), CffPrivateDict());
  r.localSubroutines.assign(r.privates.size(), CffIndex());
  for (std::size_t i = 0; i < r.privates.size(); ++i)
    readPrivateDict(r.table.sub(r.privates[i].offset, r.privates[i].size).bytes(), r.privateValues[i]);
  for (std::size_t i = 0; i < r.privates.size(); ++i) {
    if (!r.privateValues[i].hasSubrs) continue;
    const int64_t at = int64_t(r.privates[i].offset) + r.privateValues[i].subrs;
    if (at < 0) r.table.fail();
    Reader in = r.table.at(static_cast<std::size_t>(at));
    r.localSubroutines[i].get(in, true);
  }
}

// The CharStrings INDEX, offsets only: each glyph's bytes are taken from
// the table when it is drawn.
void CffImpl::readCharStrings(Reading& r) {
  if (r.top.charStrings == 0) throw Exception(Exception::kNoCharStrings);
  Reader in = r.table.at(r.top.charStrings);
  r.charStrings.get(in, false);
  r.glyphCount = r.charStrings.count();
}

// The font DICT of every glyph (0 without FDSelect or in an unknown format).
void CffImpl::readFdSelect(Reading& r) {
  const unsigned n = r.glyphCount;
  r.fdOfGlyph.assign(n, 0);
  if (r.top.fdSelect == 0) return;
  Reader in = r.table.at(r.top.fdSelect);
  const uint8_t format = in.u8();
  if (format == 0) {
    std::span<const uint8_t> fds = in.take(n);
    std::copy(fds.begin(), fds.end(), r.fdOfGlyph.begin());
  } else if (format == 3) {
    const unsigned ranges = in.u16();
    in.need(std::size_t(ranges) * 3 + 2);
    unsigned first = in.u16();
    for (unsigned k = 0; k < ranges; ++k) {
      const uint8_t fd = in.u8();
      const unsigned next = in.u16();  // the next range's first glyph, or the sentinel
      for (unsigned g = first; g < next && g < n; ++g) r.fdOfGlyph[g] = fd;
      first = next;
    }
  }
}

// One string id (a CID in a CID-keyed font) per glyph: a predefined
// charset for offsets 0 to 2, else the table's own.
void CffImpl::readCharset(Reading& r) {
  const unsigned n = r.glyphCount;
  const uint32_t offset = r.top.charset;
  std::vector<uint16_t>& charset = r.charset;
  charset.assign(n, 0);
  if (offset <= 2) {
    const unsigned size = offset == 0   ? kCffIsoAdobeCharsetSize
                          : offset == 1 ? kCffExpertCharsetSize
                                        : kCffExpertSubsetCharsetSize;
    r.charsetCount = std::min(n, size);
    for (unsigned g = 0; g < r.charsetCount; ++g)
      charset[g] = offset == 0   ? static_cast<uint16_t>(g)
                   : offset == 1 ? cffExpertCharset[g]
                                 : cffExpertSubsetCharset[g];
    return;
  }
  Reader in = r.table.at(offset);
  const uint8_t format = in.u8();
  r.charsetCount = n;
  if (n > 1 && format == 0) {
    in.need(std::size_t(n - 1) * 2);
    for (unsigned g = 1; g < n; ++g) charset[g] = in.u16();
  } else if (format == 1 || format == 2) {
    const unsigned recordSize = format == 1 ? 3 : 4;
    for (unsigned g = 1; g < n;) {
      in.need(recordSize);
      const uint16_t first = in.u16();
      const unsigned left = format == 1 ? in.u8() : in.u16();
      for (unsigned k = 0; k <= left && g < n; ++k) charset[g++] = static_cast<uint16_t>(first + k);
    }
  }
  if (n > 0) charset[0] = 0;
}

// A custom encoding (offsets 0 and 1 name the Standard and Expert
// encodings, which leave the table's map as it is).
void CffImpl::readEncoding(Reading& r) {
  if (r.top.encoding <= 1) return;
  tCff& t = *table;
  Reader in = r.table.at(r.top.encoding);
  in.need(2);
  const uint8_t format = in.u8();
  const unsigned count = in.u8();
  std::vector<std::pair<unsigned, unsigned>> codes;  // (code, glyph)
  if (count != 0) {
    if (format & 1) {
      in.need(std::size_t(count) * 2);
      unsigned glyph = 1;
      for (unsigned k = 0; k < count; ++k) {
        const unsigned first = in.u8();
        const unsigned left = in.u8();
        for (unsigned c = 0; c <= left && codes.size() < 256; ++c) codes.emplace_back(first + c, glyph++);
      }
    } else {
      in.need(count);
      for (unsigned k = 0; k < count; ++k) codes.emplace_back(in.u8(), k + 1);
    }
  }
  t.encoding.clear();
  for (auto [code, glyph] : codes)
    if (code <= 255 && glyph < r.glyphCount) t.encoding[code] = getString(r.charset[glyph]);
  if (format & 0x80) {
    const unsigned supplements = in.u8();
    in.need(std::size_t(supplements) * 3);
    for (unsigned k = 0; k < supplements; ++k) {
      const unsigned code = in.u8();
      const unsigned sid = in.u16();
      if (sid != 0) t.encoding[code] = getString(sid);
    }
  }
}

// One glyph per charstring, drawn by the Type 2 interpreter. A glyph whose
// program fails keeps what was drawn before the failure, with a log line.
void CffImpl::readGlyphs(Reading& r) {
  tCff& t = *table;
  const unsigned n = r.glyphCount;
  for (ku::Glyph* g : t.glyphs)
    if (g) g->remove();
  t.glyphs.clear();
  // A font DICT index beyond the FDArray falls back to font DICT 0.
  unsigned missingFontDicts = 0;
  for (unsigned i = 0; i < n; ++i)
    if (r.fdOfGlyph[i] >= r.fdPrivate.size()) ++missingFontDicts;

  // Each glyph's charstring is run on its own: the glyphs are spread over
  // the workers, each made into its own slot, and the log lines of failed
  // charstrings come out in glyph order.
  std::vector<ku::Ref<ku::Glyph>> made(n);
  ku::forEachItem(n, [&](std::size_t item, unsigned) {
    const auto i = static_cast<unsigned>(item);
    const unsigned fd = r.fdOfGlyph[i] < r.fdPrivate.size() ? r.fdOfGlyph[i] : 0;
    const int entry = fd < r.fdPrivate.size() ? r.fdPrivate[fd] : -1;
    const CffPrivateDict* values = entry >= 0 ? &r.privateValues[entry] : nullptr;

    ku::Ref<ku::Glyph> glyph = ku::Ref<ku::Glyph>::adopt(new ku::Glyph);
    glyph->advance.x = values ? values->defaultWidth : 0;
    if (!t.cidKeyed)
      glyph->name = getString(r.charset[i]);
    else if (i == 0)
      glyph->name = ".notdef";
    else if (i < r.charsetCount)
      glyph->name = "cid" + std::to_string(r.charset[i]);
    else
      glyph->name = "__" + std::to_string(i);

    // An empty charstring still holds its glyph index: cmap, hmtx and the
    // layout tables count glyphs by position, so the glyph stays, empty.
    const std::span<const uint8_t> program = r.charStrings.elementIn(r.table, i);
    if (!program.empty()) {
      CharstringReader reader;
      reader.data = program.data();
      reader.position = 0;
      reader.limit = static_cast<uint32_t>(program.size());
      CharstringInterpreter interpreter(&reader, glyph.get(), &r.globalSubroutines,
                                        entry >= 0 ? &r.localSubroutines[entry] : nullptr);
      interpreter.nominalWidth = values ? values->nominalWidth : 0;
      interpreter.randomSeed = i;
      try {
        if (!interpreter.run()) throw Exception(Exception::kCharstringFailed);
      } catch (const Exception& e) {
        e.print("drawing glyph \"" + glyph->name + "\"");
      }
    }
    if (!t.metrics.matrix.isIdentity()) glyph->transform(t.metrics.matrix);
    // Big fonts are read whole but drawn a few glyphs at a time: their
    // outlines wait packed until then. Smaller ones stay unpacked, as
    // writers would otherwise unpack and pack them again on every pass.
    if (n > ku::kPackedOutlineGlyphs)
      if (ku::KumoData* kumo = glyph->findKumoData()) kumo->compact();
    made[i] = std::move(glyph);
  });
  t.glyphs.reserve(n);
  for (ku::Ref<ku::Glyph>& glyph : made) t.glyphs.push_back(glyph.release());
  if (missingFontDicts > 0)
    logLine("CFF: " + std::to_string(missingFontDicts) + " glyph(s) select a font DICT the FDArray does not have (it has " +
            std::to_string(r.fdPrivate.size()) + "); font DICT 0 is used instead");
}

}  // namespace ot
