/*
 * Decodes a FOND family resource into a list of fonts with their widths, kerning, boxes and names,
 * and sums up one of them for the loader. load() reads the fixed header first, then the
 * association table, whose entries the box, width and kerning tables fill by style. The
 * style-mapping table then appends PostScript outline files to the same list, and the names of the
 * association entries are set last. Each table is read through its own Bytes cursor, so a damaged
 * one is skipped without disturbing the others. fondData() relies on a finished load().
 */
#include "io/mac/fond.h"

#include "io/mac/macbytes.h"
#include "io/mac/outlinefile.h"
#include "io/mac/resourcefork.h"
#include "model/programlog.h"

namespace mac {

// The cast to a signed type carries the sign into the shift, while the fraction is always added.
// 0x1800 gives 1 + 0.5 = 1.5, and 0xF800 gives -1 + 0.5 = -0.5. The range is -8 to just below 8.
double fractionalValue(std::uint16_t stored) {
  const int whole = static_cast<std::int16_t>(stored) >> 12;  // high four bits, signed
  return whole + (stored & 0x0FFF) / 4096.0;
}

bool Fond::load(const Resource& resource, const ResourceFork* fork, const std::string& path) {
  const std::span<const std::uint8_t> bytes = fork ? fork->bytes(resource) : std::span<const std::uint8_t>();
  const std::string who = (path.empty() ? std::string() : path + ": ") + "FOND " + std::to_string(resource.id);
  auto skipped = [&](const std::string& what) { logLine("Warning: " + who + ": " + what + "; skipped"); };
  resourceName = resource.name;
  // The tables below append to these lists, so a second load on the same object would otherwise
  // mix two families.
  entries.clear();
  kerningTables.clear();
  glyphNames.clear();
  familyName.clear();
  Bytes in(bytes);
  flags = static_cast<std::uint16_t>(in.u16());
  familyId = static_cast<std::uint16_t>(in.u16());
  firstChar = static_cast<std::uint16_t>(in.u16());
  lastChar = static_cast<std::uint16_t>(in.u16());
  ascent = static_cast<std::uint16_t>(in.u16());
  descent = static_cast<std::uint16_t>(in.u16());
  leading = static_cast<std::uint16_t>(in.u16());
  widMax = static_cast<std::uint16_t>(in.u16());
  widthOffset = in.u32();
  kerningOffset = in.u32();
  styleOffset = in.u32();
  in.skip(2);
  for (std::uint16_t& p : properties) p = static_cast<std::uint16_t>(in.u16());
  in.skip(2 + 4);
  version = static_cast<std::uint16_t>(in.u16());
  // One test covers all the reads above, as a failed read stays recorded. The fixed part takes 52
  // bytes, including the skipped ones, so the association table starts at offset 52.
  if (in.failed()) {
    logLine("Error: " + who + " is too short for a family record; not read");
    return false;
  }
  if (leading == 0x1000) leading = 0;

  // Association table: size, style and resource ID of each font.
  const std::uint32_t count = (in.u16() + 1) & 0xFFFF;
  // The stored number is one less than the count and wraps at 16 bits: 2 means three entries, or
  // 18 bytes, and 0xFFFF means none. Testing the size first keeps a false count from reaching
  // resize().
  if (std::uint64_t(count) * 6 > in.left()) {
    skipped("its " + std::to_string(count) + " font entries run past the resource");
  } else {
    entries.resize(count);
    for (FontEntry& e : entries) {
      e.size = static_cast<std::uint16_t>(in.u16());
      e.style.fromWord(static_cast<std::uint16_t>(in.u16()));
      e.fontId = static_cast<std::uint16_t>(in.u16());
      if (fork) {
        // By type: a bitmap font sharing a TrueType font's ID must not hide it.
        if (fork->findById("sfnt", e.fontId))
          e.kind = FontEntry::kTrueType;
        else if (fork->findById("NFNT", e.fontId) || fork->findById("FONT", e.fontId))
          e.kind = FontEntry::kBitmap;
      }
    }
  }
  // Outline files are appended to `entries` later. This count keeps them out of the style search
  // and out of the naming loop at the end.
  const std::size_t associationCount = entries.size();
  // Gives the first entry of a style, so of several sizes in one style just the first receives the
  // tables. The pointer is valid until `entries` grows, which is why the tables using it are read
  // before the style mapping.
  auto findEntry = [&](const ku::MacStyle& style) -> FontEntry* {
    for (std::size_t i = 0; i < associationCount; ++i)
      if (entries[i].style == style) return &entries[i];
    return nullptr;
  };

  // Bounding boxes per style (families of version 2 and later): an offset
  // table follows the association table, unless another table starts there
  // instead (a style-mapping table right after the association table would
  // otherwise be read as boxes). Its one offset counts from its start.
  const std::size_t afterAssociation = in.pos();
  auto startsThere = [&](std::uint32_t offset) { return offset != 0 && offset <= afterAssociation; };
  if (associationCount > 0 && version >= 2 && afterAssociation < bytes.size() && !startsThere(widthOffset) &&
      !startsThere(kerningOffset) && !startsThere(styleOffset)) {
    Bytes t(bytes);
    t.seek(afterAssociation);
    t.skip(2);
    // The offset counts from the end of the association table: with one font that table ends at
    // 60, and an offset of 6 leads to 66. The sum is made in 64 bits so that it cannot wrap.
    const std::uint64_t at = std::uint64_t(afterAssociation) + t.u32();
    if (t.failed() || at >= bytes.size()) {
      skipped("its bounding-box table lies outside the resource");
    } else {
      t.seek(static_cast<std::size_t>(at));
      const std::uint32_t boxes = (t.u16() + 1) & 0xFFFF;
      if (t.failed() || std::uint64_t(boxes) * 10 > t.left()) {
        skipped("its bounding-box table runs past the resource");
      } else {
        for (std::uint32_t i = 0; i < boxes; ++i) {
          ku::MacStyle style;
          style.fromWord(static_cast<std::uint16_t>(t.u16()));
          const int a = t.s16(), b = t.s16(), c = t.s16(), d = t.s16();
          // The stored values are two corners, turned here into a corner and an extent: -200,
          // -300, 1000, 900 becomes x -200, y -300, width 1200, height 1200. A box whose style no
          // font has is dropped.
          if (FontEntry* e = findEntry(style)) e->box = FontEntry::Box{a, b, c - a, d - b};
        }
      }
    }
  }

  if (widthOffset) {
    Bytes t(bytes);
    // The widths go into a 256-element list indexed by character code, so a last character above
    // 255 would write past it. A reversed range would make the table size below wrap.
    if (lastChar > 255 || firstChar > lastChar) {
      skipped("its width table for characters " + std::to_string(firstChar) + "-" + std::to_string(lastChar));
    } else if (!t.seek(widthOffset)) {
      skipped("its width table lies outside the resource");
    } else {
      const std::uint32_t tables = (t.u16() + 1) & 0xFFFF;
      // A table is a style word, one width per character, the missing width and one word that is
      // skipped. Characters 32-126 give 2 + 2 * 97 = 196 bytes.
      const std::size_t perTable = 2 + 2 * (std::size_t(lastChar) - firstChar + 3);
      if (std::uint64_t(tables) * perTable > t.left()) {
        skipped("its width tables run past the resource");
      } else {
        for (std::uint32_t i = 0; i < tables; ++i) {
          ku::MacStyle style;
          style.fromWord(static_cast<std::uint16_t>(t.u16()));
          FontEntry* e = findEntry(style);
          if (!e) {
            // The style word is already read, so the rest of the table is stepped over to reach
            // the next one.
            t.skip(perTable - 2);
            continue;
          }
          e->widths.assign(256, 0);
          for (std::uint32_t c = firstChar; c <= lastChar; ++c) e->widths[c] = static_cast<Fractional>(t.u16());
          e->missingWidth = static_cast<Fractional>(t.u16());
          t.skip(2);
        }
      }
    }
  }

  if (kerningOffset) {
    Bytes t(bytes);
    if (!t.seek(kerningOffset)) {
      skipped("its kerning table lies outside the resource");
    } else {
      const std::uint32_t tables = (t.u16() + 1) & 0xFFFF;
      for (std::uint32_t i = 0; i < tables; ++i) {
        ku::MacStyle style;
        style.fromWord(static_cast<std::uint16_t>(t.u16()));
        const std::uint32_t n = t.u16();
        // Kerning tables differ in length, so each is tested on its own. After a bad one the start
        // of the next is unknown and the loop ends, keeping the tables already read.
        if (t.failed() || std::uint64_t(n) * 4 > t.left()) {
          skipped("a kerning table runs past the resource");
          break;
        }
        std::vector<KPair> pairs(n);
        for (KPair& pair : pairs) {
          pair.left = static_cast<std::uint8_t>(t.u8() + firstChar);
          pair.right = static_cast<std::uint8_t>(t.u8() + firstChar);
          pair.value = t.s16();
        }
        // The entry takes a copy, and this must come before the move in the next line empties
        // `pairs`.
        if (FontEntry* e = findEntry(style)) e->kerning = pairs;
        kerningTables.emplace_back(style, std::move(pairs));
      }
    }
  }

  // Counted from the start of the style-mapping table. It is set back to 0 when that table proves
  // damaged, so the glyph names are not looked for either.
  std::uint32_t glyphNameOffset = 0;
  if (styleOffset) {
    Bytes t(bytes);
    if (!t.seek(styleOffset)) {
      skipped("its style-mapping table lies outside the resource");
    } else {
      fontClass = static_cast<std::uint16_t>(t.u16());
      glyphNameOffset = t.u32();
      t.skip(4);
      std::uint8_t index[48] = {};
      bool any = false;
      for (std::uint8_t& k : index) {
        k = static_cast<std::uint8_t>(t.u8());
        any = any || k;
      }
      const std::uint32_t stringCount = t.u16();
      std::vector<std::string> strings;
      // Stopping at the first failure bounds the work by the resource's size, whatever count is
      // claimed.
      for (std::uint32_t i = 0; i < stringCount && !t.failed(); ++i) {
        std::string s = t.pstring();
        if (!t.failed()) strings.push_back(std::move(s));
      }
      if (t.failed()) {
        skipped("its style-mapping table runs past the resource");
        glyphNameOffset = 0;
      } else {
        // The strings are numbered from 1. String 1 is the family name, and a style that names
        // string 1 has no suffix.
        if (!strings.empty()) familyName = strings[0];
        // With no style mapped, the plain style gets string 1, so the family still yields one
        // outline file.
        if (!any) index[0] = 1;
        std::vector<bool> used(strings.size() + 1, false);
        for (int style = 0; style < 48; ++style) {
          const std::uint32_t k = index[style];
          if (k == 0) continue;
          if (k > strings.size()) {
            skipped("style " + std::to_string(style) + " names string " + std::to_string(k) + " of " +
                    std::to_string(strings.size()));
            continue;
          }
          // Styles that share a string share one outline file, which is listed once under the
          // lowest of them.
          if (used[k]) continue;
          used[k] = true;
          FontEntry e;
          e.kind = FontEntry::kOutlineFile;
          e.style.fromFondIndex(style);
          e.name = familyName;
          if (k >= 2) {
            bool bad = false;
            // The bytes of a suffix string are themselves string numbers. With string 1 "Foo",
            // string 2 holding the bytes 3 and 4, string 3 "Bold" and string 4 "Italic", a style
            // naming 2 becomes "Foo-BoldItalic".
            for (unsigned char piece : strings[k - 1]) {
              if (piece == 0 || piece > strings.size()) {
                bad = true;
                break;
              }
              std::string text = strings[piece - 1];
              // A piece such as "-Bold" (FontForge writes them) starts with
              // the separator that the name adds itself.
              if (e.styleSuffix.empty()) {
                std::size_t dash = 0;
                while (dash < text.size() && text[dash] == '-') ++dash;
                text.erase(0, dash);
              }
              e.styleSuffix += text;
            }
            if (bad) {
              skipped("the suffix of style " + std::to_string(style) + " names a string outside the list");
              continue;
            }
            if (!e.styleSuffix.empty()) e.name += "-" + e.styleSuffix;
          }
          abbreviateFileName(e.name, e.fileName);
          if (e.fileName.empty()) {
            skipped("the outline file name of " + e.name + " has no letters");
            continue;
          }
          entries.push_back(std::move(e));
        }
      }
    }
  }

  if (glyphNameOffset) {
    Bytes t(bytes);
    // The sum is tested in 64 bits before the 32-bit one is used, so two large offsets cannot wrap
    // round into the resource.
    if (std::uint64_t(styleOffset) + glyphNameOffset > bytes.size() || !t.seek(styleOffset + glyphNameOffset)) {
      skipped("its glyph-name table lies outside the resource");
    } else {
      const std::uint32_t n = t.u16();
      for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t code = t.u8();
        std::string name = t.pstring();
        if (t.failed()) break;
        // A code listed twice keeps its later name. Names read before a failure are kept.
        glyphNames[static_cast<int>(code)] = std::move(name);
      }
    }
  }

  // This waits until the style-mapping table has supplied the family name; without one the
  // resource's own name serves. Of the style, bold and italic alone add to the suffix, giving
  // "Foo-BoldItalic" for both.
  for (std::size_t i = 0; i < associationCount; ++i) {
    FontEntry& e = entries[i];
    e.name = familyName.empty() ? resourceName : familyName;
    e.styleSuffix.clear();
    if (e.style.bold) e.styleSuffix = "Bold";
    if (e.style.italic) e.styleSuffix += "Italic";
    if (!e.styleSuffix.empty()) e.name += "-" + e.styleSuffix;
  }
  return true;
}

void Fond::fondData(FondData& data, const FontEntry& entry) const {
  // Kerning the caller has already put in `data` is kept. Otherwise it comes from a bitmap or
  // TrueType entry of the same style, because load() gives outline entries none and fills just the
  // first entry of a style.
  if (data.kerning.empty())
    for (const FontEntry& e : entries)
      if (e.style == entry.style && e.kind != FontEntry::kOutlineFile && !e.kerning.empty()) {
        data.kerning = e.kerning;
        break;
      }
  if (data.kerning.empty())
    for (const auto& [style, pairs] : kerningTables)
      if (style == entry.style && !pairs.empty()) {
        data.kerning = pairs;
        break;
      }
  data.style = entry.style;
  data.fontName = entry.name;
  data.styleSuffix = entry.styleSuffix;
  data.fileName = entry.fileName;
  // This stays empty when the style-mapping table gave no name, whereas fontName has already
  // fallen back to the resource's name.
  data.familyName = familyName;
  data.glyphNames = glyphNames;
  data.resourceName = resourceName;
  data.fontId = entry.fontId;
  data.ascent = fractionalValue(ascent);
  data.descent = fractionalValue(descent);
  data.leading = fractionalValue(leading);
}

}  // namespace mac
