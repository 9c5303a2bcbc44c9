#include "web/eotmtxwriter.h"

#include <map>
#include <string>

#include "model/heap.h"
#include "model/namehelpers.h"
#include "otcore/exception.h"
#include "otcore/reader.h"
#include "opentype/tables/thead.h"
#include "opentype/tables/tname.h"
#include "web/ctfdecoder.h"
#include "web/ctfencoder.h"
#include "web/cvtcoder.h"
#include "web/eotexception.h"
#include "web/eotsfnt.h"
#include "web/mtxcontainer.h"
#include "web/weblimits.h"

namespace eot {

namespace {

constexpr std::size_t kIndexToLocFormatOffset = 50;
constexpr std::size_t kNumGlyphsOffset = 4;
// The largest offset a short loca entry holds (the offset halved in 16 bits).
constexpr std::size_t kShortLocaLimit = 2 * 0xFFFF;
// What a decoder's glyph records may add to those our decoder rebuilds,
// per glyph. A decoder rebuilds the glyf table from the compact records,
// one flag byte per point (the repeat counts of the source's flags are
// gone: a font of 130912 bytes of glyph data came back from libeot longer
// than a short loca reaches), and lays it out in the loca format head
// names. Measured on 131 Debian TrueType fonts: libeot pads each record to
// 2 bytes where ours pads to 4, so its table came out shorter in every
// font; before padding its records were longer by up to 9 bytes in one
// glyph (eight push values under NPUSHB, a push instruction of its own for
// each change between byte and word values) and by at most 0.83 bytes per
// glyph over a whole font. Two bytes per glyph is more than twice that.
constexpr std::size_t kRebuiltSlackPerGlyph = 2;

const ot::CompiledTable* findCompiled(const std::vector<ot::CompiledTable>& tables, const char* tag) {
  for (const ot::CompiledTable& t : tables)
    if (t.tag == ot::Tag(tag)) return &t;
  return nullptr;
}

bool headNamesLongLoca(std::span<const uint8_t> head) {
  const ot::Reader in(head);
  return in.hasAt(kIndexToLocFormatOffset, 2) && in.u16At(kIndexToLocFormatOffset) != 0;
}

void setLongLoca(std::vector<uint8_t>& head) {
  if (head.size() < kIndexToLocFormatOffset + 2) return;
  head[kIndexToLocFormatOffset] = 0;
  head[kIndexToLocFormatOffset + 1] = 1;
}

// Whether the glyf table a decoder rebuilds from the encoder's compact
// records stays within the short loca format, with kRebuiltSlackPerGlyph
// to spare for each glyph.
bool rebuiltFitsShortLoca(CtfEncoder& encoder, std::size_t numGlyphs) {
  std::size_t size = 0;
  CtfDecoder decoder(encoder.dataStream(), encoder.codeStream());
  if (!decoder.rebuiltSize(encoder.glyphStream(), uint16_t(numGlyphs), size)) return false;
  return size + kRebuiltSlackPerGlyph * numGlyphs <= kShortLocaLimit;
}

}  // namespace

bool locaOffsets(std::span<const uint8_t> loca, std::span<const uint8_t> head, uint16_t numGlyphs,
                 std::vector<uint32_t>& offsets) {
  ot::Reader headIn(head);
  if (!headIn.hasAt(kIndexToLocFormatOffset, 2)) return false;
  const bool isLong = headIn.u16At(kIndexToLocFormatOffset) != 0;
  ot::Reader in(loca);
  const std::size_t count = std::size_t(numGlyphs) + 1;
  if (!in.has(count * (isLong ? 4 : 2))) return false;
  offsets.resize(count);
  for (uint32_t& o : offsets) o = isLong ? in.u32() : 2u * in.u16();
  return true;
}

void MtxWriter::adjustNames(ot::FontFile& font) {
  auto* name = font.getTableAs<ot::tName>("name", true);
  if (!name) return;
  // The full name stays the source's: the EOT header carries it too, and
  // a rebuilt one ("Light Italic" read as "Italic") would disagree with it.
  // A text many records share is cut once, and stays shared.
  std::map<const void*, ku::SharedValue<std::string>> cutTexts;
  for (ot::NameRecord& record : name->records) {
    record.bytes.clear();
    if (record.text.size() <= kMaxNameBytes) continue;
    auto [cut, added] = cutTexts.try_emplace(record.text.identity());
    if (added) {
      std::string text = record.text;
      ku::cutUtf8(text, kMaxNameBytes);
      cut->second = std::move(text);
    }
    record.text = cut->second;
  }
  // Written again from the texts, not copied from an earlier write.
  name->state = ot::Table::kRead;
}

void MtxWriter::buildBlocks(const std::vector<ot::CompiledTable>& compiled, std::vector<uint8_t>& data,
                            std::vector<uint8_t>& code) {
  CtfEncoder encoder(progress_);
  std::vector<ot::CompiledTable> rest;
  bool cff = false;
  for (const ot::CompiledTable& t : compiled) {
    if (t.tag == ot::Tag("VDMX") || t.tag == ot::Tag("hdmx") || t.tag == ot::Tag("glyf") ||
        t.tag == ot::Tag("loca") || t.tag == ot::Tag("cvt "))
      continue;
    if (t.tag == ot::Tag("CFF ")) cff = true;
    rest.push_back(t);
  }
  if (const ot::CompiledTable* glyf = findCompiled(compiled, "glyf")) {
    const ot::CompiledTable* loca = findCompiled(compiled, "loca");
    const ot::CompiledTable* head = findCompiled(compiled, "head");
    const ot::CompiledTable* maxp = findCompiled(compiled, "maxp");
    std::vector<uint32_t> offsets;
    if (!loca || !head || !maxp || maxp->bytes.size() < kNumGlyphsOffset + 2 ||
        !locaOffsets(loca->bytes, head->bytes, ot::Reader(maxp->bytes).u16At(kNumGlyphsOffset), offsets))
      throw Exception(Exception::kWrongFont, "wrong otf file");
    encoder.encodeGlyphs(glyf->bytes, offsets);
    if (!offsets.empty() && !headNamesLongLoca(head->bytes) && !rebuiltFitsShortLoca(encoder, offsets.size() - 1))
      for (ot::CompiledTable& t : rest)
        if (t.tag == ot::Tag("head")) setLongLoca(t.bytes);
    // Moved, not copied: a glyph's points take a byte or more each in
    // this form, however few bytes they took in 'glyf'.
    rest.push_back({"glyf", std::move(encoder.glyphStream()), 0});
    rest.push_back({"loca", {}, 0});
  }
  if (const ot::CompiledTable* cvt = findCompiled(compiled, "cvt ")) {
    std::vector<int16_t> values(cvt->bytes.size() / 2);
    ot::Reader in(cvt->bytes);
    for (int16_t& v : values) v = in.s16();
    std::vector<uint8_t> coded;
    CvtCoder().encode(values, coded);
    rest.push_back({"cvt ", std::move(coded), 0});
  }
  // With room for the compressor's preload, which it puts in front of the
  // rest font to code it in place.
  rest_ = assembleSfnt(std::move(rest), kMtxTableOrder, cff ? kSfntOtto : kSfntTrueType, kPreloadSize);
  data = std::move(encoder.dataStream());
  code = std::move(encoder.codeStream());
}

void MtxWriter::write(ot::FontFile& font, std::vector<uint8_t>& out) {
  adjustNames(font);
  std::vector<uint8_t> data, code;
  {
    // The compiled tables are done with once the blocks are built: the
    // compression, the peak, goes on without them.
    const std::vector<ot::CompiledTable> compiled = font.compileTables();
    buildBlocks(compiled, data, code);
  }
  // What that let go of (the glyph stream, now within the rest font, and
  // the compiled tables) goes back to the system before the compressor
  // takes the room of its tables.
  ku::returnFreedMemory();
  // The compression of a large font's blocks takes seconds: a stop asked
  // meanwhile is heard.
  std::function<bool()> stopCheck;
  if (progress_) stopCheck = [this] { return progress_(kCompressionStage, 100); };
  MtxContainer::writeInPlace(rest_, data, code, out, stopCheck);
}

}  // namespace eot
