/*
 * Converts layered colour glyphs between the COLR and CPAL tables and the numeric values of the
 * font's glyph list. Reading COLR looks up the font's CPAL table and resolves each layer's palette
 * index against the first palette, so CPAL has to be read before it. In the other direction
 * tColr::recalc builds base glyphs and layers from the glyph list and registers their colours
 * through tCpal::colorIndex, which may lengthen the palette. CPAL must therefore be written after
 * COLR has been recalculated.
 */
#include "opentype/tables/tcolr.h"

#include <algorithm>
#include <string>

#include "model/glyph.h"
#include "model/programlog.h"
#include "otcore/exception.h"
#include "opentype/sfnt/fontfile.h"

namespace ot {

namespace {

constexpr uint16_t kTextColor = 0xFFFF;
// 2 bytes version, 2 base glyph count, 4 + 4 for the two offsets, 2 layer count.
constexpr std::size_t kHeaderBytes = 14;

// A numeric glyph value truncated to an integer; 0 when absent.
int glyphNumber(const ku::Glyph& glyph, const char* key) {
  const auto it = glyph.numbers.find(key);
  if (it == glyph.numbers.end()) return 0;
  const double v = it->second;
  // The range is tested before the cast because converting a double that int cannot hold is
  // undefined. NaN fails both comparisons and gives 0 too; 2.9 gives 2.
  return v > -2147483648.0 && v < 2147483648.0 ? static_cast<int>(v) : 0;
}

}  // namespace

// --- COLR ----------------------------------------------------------------------

tColr::tColr(const Tag& tag, FontFile* fontFile) : Table(tag, fontFile) { init(); }

void tColr::init() {
  glyphs.clear();
  layerCount = 0;
  state = kNew;
}

// Everything is collected in a local vector and moved into `glyphs` at the end, so an exception on
// the way leaves the earlier contents in place.
void tColr::get(Stream* stream) {
  if (!fontFile) throw Exception(Exception::kNoFontFile);
  auto& cpal = fontFile->require<tCpal>("CPAL", Exception::kNoPalette);
  const std::vector<COLRcolor> empty;
  // Without a palette the lookup runs against an empty one: every layer then counts as text colour
  // or as outside.
  const std::vector<COLRcolor>& palette = cpal.palettes.empty() ? empty : cpal.palettes.front();
  const TableBytes bytes = fetch(stream);
  Reader in = bytes.reader();

  in.u16();  // version: any value is read
  const uint16_t numBaseGlyphRecords = in.u16();
  const uint32_t baseGlyphRecordsOffset = in.u32();
  const uint32_t layerRecordsOffset = in.u32();
  const uint16_t numLayerRecords = in.u16();
  const Reader bases = in.sub(baseGlyphRecordsOffset, std::size_t(numBaseGlyphRecords) * 6);
  // This view takes no length from numLayerRecords; each base glyph cuts its own slice from it
  // below.
  const Reader layers = in.sub(layerRecordsOffset).withError(Exception::kReadFailed);

  std::vector<COLRglyph> read;
  read.reserve(numBaseGlyphRecords);
  unsigned textColor = 0, outside = 0;
  Reader base = bases;
  for (uint16_t i = 0; i < numBaseGlyphRecords; ++i) {
    COLRglyph glyph;
    glyph.glyphId = base.u16();
    const uint16_t firstLayerIndex = base.u16();
    const uint16_t numLayers = base.u16();
    // Four bytes per layer: first layer 3 with 2 layers is the slice of 8 bytes at offset 12. Base
    // glyphs may name overlapping slices.
    Reader layer = layers.sub(std::size_t(firstLayerIndex) * 4, std::size_t(numLayers) * 4);
    glyph.components.reserve(numLayers);
    for (uint16_t j = 0; j < numLayers; ++j) {
      COLRcomponent c;
      c.glyphId = layer.u16();
      const uint16_t paletteIndex = layer.u16();
      // The index is kept as read even when no palette colour matches, since put writes the index
      // and not the colour.
      c.paletteIndex = paletteIndex;
      if (paletteIndex < palette.size()) {
        c.color = palette[paletteIndex];
      } else if (paletteIndex == kTextColor) {
        // The text colour: black is what a renderer shows by default.
        c.color = COLRcolor{0, 0, 0, 255};
        ++textColor;
      } else {
        ++outside;  // transparent
      }
      glyph.components.push_back(c);
    }
    read.push_back(std::move(glyph));
  }
  if (textColor > 0)
    logLine("'COLR' table: " + std::to_string(textColor) + " layer(s) in the text colour are imported in black");
  if (outside > 0)
    logLine("'COLR' table: " + std::to_string(outside) +
                " layer(s) name a colour outside the palette and are imported transparent");
  glyphs = std::move(read);
  layerCount = numLayerRecords;
  state = kRead;
}

void tColr::put(Stream* stream) {
  Stream& out = outputStream(stream);
  out.putUShort(0);
  out.putUShort(static_cast<uint16_t>(glyphs.size()));
  out.putULong(kHeaderBytes);
  // Layer records follow the 6-byte base records directly: with 2 base glyphs they start at 14 +
  // 12 = 26.
  out.putULong(static_cast<uint32_t>(kHeaderBytes + 6 * glyphs.size()));
  out.putUShort(static_cast<uint16_t>(layerCount));
  // Running index of the next layer record. Glyphs with 3 and 2 layers get 0 and 3, which holds
  // only while the second loop writes the layers in the same glyph order.
  std::size_t first = 0;
  for (const COLRglyph& g : glyphs) {
    out.putUShort(static_cast<uint16_t>(g.glyphId));
    out.putUShort(static_cast<uint16_t>(first));
    out.putUShort(static_cast<uint16_t>(g.components.size()));
    first += g.components.size();
  }
  for (const COLRglyph& g : glyphs)
    for (const COLRcomponent& c : g.components) {
      out.putUShort(static_cast<uint16_t>(c.glyphId));
      out.putUShort(static_cast<uint16_t>(c.paletteIndex));
    }
  state = kWritten;
}

// A glyph's position in the list becomes its glyph ID, so the list must be in its final order
// before this runs.
void tColr::recalc() {
  if (!fontFile) throw Exception(Exception::kNoFontFile);
  auto* cpal = fontFile->getTableAs<tCpal>("CPAL");
  if (!cpal) cpal = dynamic_cast<tCpal*>(fontFile->newTable(Tag("CPAL")));
  if (!cpal) throw Exception(Exception::kNoFontFile);
  std::vector<ku::Glyph*>* list = fontFile->glyphList();
  if (!list) throw Exception(Exception::kNoGlyphList);

  glyphs.clear();
  layerCount = 0;
  for (std::size_t i = 0; i < list->size(); ++i) {
    const ku::Glyph* glyph = (*list)[i];
    // The presence of "color_index" alone marks a base glyph; with a count of zero or less it
    // still gets a record, without layers.
    if (!glyph || !glyph->numbers.count("color_index")) continue;
    COLRglyph base;
    base.glyphId = static_cast<int>(i);
    const int first = glyphNumber(*glyph, "color_index");
    const int n = glyphNumber(*glyph, "color_count");
    for (int j = 0; j < n; ++j) {
      // Added in 64 bits, as first may be near the int limit: 2147483647 + 1 would overflow an
      // int.
      const long long k = static_cast<long long>(first) + j;
      if (k < 0 || static_cast<std::size_t>(k) >= list->size()) throw Exception(Exception::kGlyphIndexRange);
      const ku::Glyph* layer = (*list)[static_cast<std::size_t>(k)];
      // A null entry is passed over, so the base glyph may end up with fewer layers than
      // "color_count".
      if (!layer) continue;
      COLRcolor color;
      color.red = static_cast<uint8_t>(glyphNumber(*layer, "color_r"));
      color.green = static_cast<uint8_t>(glyphNumber(*layer, "color_g"));
      color.blue = static_cast<uint8_t>(glyphNumber(*layer, "color_b"));
      // A value the glyph lacks reads as 0, so a layer without "color_a" gets alpha 0.
      color.alpha = static_cast<uint8_t>(glyphNumber(*layer, "color_a"));
      COLRcomponent c;
      c.glyphId = static_cast<int>(k);
      c.paletteIndex = cpal->colorIndex(color);
      base.components.push_back(c);
      ++layerCount;
    }
    glyphs.push_back(std::move(base));
  }
  // The 16-bit fields: more layers or colours cannot be written.
  if (layerCount > 0xFFFF || glyphs.size() > 0xFFFF || (!cpal->palettes.empty() && cpal->palettes[0].size() > 0xFFFF))
    throw Exception(Exception::kGlyphIndexRange);
  state = kRecalculated;
}

// --- CPAL ----------------------------------------------------------------------

tCpal::tCpal(const Tag& tag, FontFile* fontFile) : Table(tag, fontFile) { init(); }

void tCpal::init() {
  palettes.clear();
  state = kNew;
}

void tCpal::get(Stream* stream) {
  if (!fontFile) throw Exception(Exception::kNoFontFile);
  const TableBytes bytes = fetch(stream);
  Reader in = bytes.reader();
  in.u16();  // version: any value is read
  const uint16_t numPaletteEntries = in.u16();
  const uint16_t numPalettes = in.u16();
  const uint16_t numColorRecords = in.u16();
  const uint32_t offsetFirstColorRecord = in.u32();
  // Asks for the bytes of all palette indices before the vector is sized by that count.
  in.need(std::size_t(numPalettes) * 2);
  std::vector<uint16_t> indices(numPalettes);
  for (uint16_t& index : indices) index = in.u16();
  Reader records = in.sub(offsetFirstColorRecord, std::size_t(numColorRecords) * 4);
  std::vector<COLRcolor> colors(numColorRecords);
  for (COLRcolor& c : colors) {
    // Colour records are stored blue first; put keeps the same order.
    c.blue = records.u8();
    c.green = records.u8();
    c.red = records.u8();
    c.alpha = records.u8();
  }
  std::vector<std::vector<COLRcolor>> read;
  read.reserve(numPalettes);
  for (uint16_t first : indices) {
    std::vector<COLRcolor> palette;
    // Palettes are windows into one shared array and may overlap. The window is cut at the array's
    // end: with 10 colours, first 8 and 4 entries, the palette gets 2 colours, and a start past
    // the end gives an empty one.
    for (std::size_t k = first; k < colors.size() && k < std::size_t(first) + numPaletteEntries; ++k)
      palette.push_back(colors[k]);
    read.push_back(std::move(palette));
  }
  palettes = std::move(read);
  state = kRead;
}

// Writes the first palette only, so the entry count and the colour record count are the same
// number.
void tCpal::put(Stream* stream) {
  Stream& out = outputStream(stream);
  if (palettes.empty()) throw Exception(Exception::kNoPalette);
  const std::vector<COLRcolor>& palette = palettes.front();
  const auto n = static_cast<uint16_t>(palette.size());
  out.putUShort(0);
  out.putUShort(n);
  out.putUShort(1);
  out.putUShort(n);
  // 12 header bytes plus the single 2-byte palette index that follows.
  out.putULong(14);
  out.putUShort(0);
  for (const COLRcolor& c : palette) {
    out.putByte(c.blue);
    out.putByte(c.green);
    out.putByte(c.red);
    out.putByte(c.alpha);
  }
  state = kWritten;
}

// Nothing to compute here: the colours arrive through colorIndex while tColr::recalc runs.
void tCpal::recalc() { state = kRecalculated; }

// Returns the position of `color` in the first palette, appending it when absent. Entries are
// never moved or removed here, so indices handed out earlier stay valid: in a palette of two
// colours the second gives 1, and a new colour gives 2.
int tCpal::colorIndex(const COLRcolor& color) {
  if (palettes.empty()) palettes.emplace_back();
  std::vector<COLRcolor>& palette = palettes.front();
  const auto found = std::find(palette.begin(), palette.end(), color);
  if (found != palette.end()) return static_cast<int>(found - palette.begin());
  palette.push_back(color);
  return static_cast<int>(palette.size() - 1);
}

}  // namespace ot
