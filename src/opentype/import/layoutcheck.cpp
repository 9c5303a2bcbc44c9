/*
 * Walks the raw bytes of a font table and reports the first inconsistency it meets as text, or an
 * empty string when the walk gets to its end. The two functions at the bottom pick a walker by
 * tag; the walkers open nested structures through at(), read them inside within(), and stop by
 * throwing Damage, which those two functions catch. Offsets count from the start of the structure
 * that holds them, so a walker keeps that structure's Reader unmoved and advances a copy. Order
 * matters inside a walker: counts found in one list bound the indexes checked in a later one.
 */
#include "opentype/import/layoutcheck.h"

#include <algorithm>
#include <vector>

#include "otcore/exception.h"

namespace ot {

namespace {

// What is wrong, with where; thrown inside the check and turned into the
// result at its entry point.
struct Damage {
  // Damage has no base class, so the Exception handler in within() lets it pass. With nested steps
  // the innermost text therefore survives instead of being replaced by an outer name.
  std::string what;
};

[[noreturn]] void damaged(const std::string& what) { throw Damage{what}; }

// Runs `step`; a read outside its window becomes damage named `where`.
template <class F>
void within(const std::string& where, F&& step) {
  try {
    step();
  } catch (const Exception&) {
    damaged(where + " runs beyond the table");
  }
}

// The window at `offset` of `parent`, which must hold at least `minimum`
// bytes.
Reader at(const Reader& parent, std::size_t offset, std::size_t minimum, const std::string& what) {
  // Offset 0 gets no special treatment here, so callers with an optional offset must test it for 0
  // first. The minimum covers just the fixed head; longer reads depend on the within() around
  // them.
  if (!parent.hasAt(offset, minimum)) damaged(what + " offset beyond the table");
  return parent.sub(offset);
}

// Tests the format and that the array fits, not the glyph indexes, since no glyph count is at
// hand; checkedCoverage() is the stricter form. Format 1 takes 2 bytes per glyph and format 2
// takes 6 per range, so three ranges need 4 + 18 = 22 bytes.
void checkCoverage(const Reader& coverage, const std::string& what) {
  within(what, [&] {
    Reader r = coverage;
    const uint16_t format = r.u16();
    if (format == 1)
      r.skip(std::size_t(r.u16()) * 2);
    else if (format == 2)
      r.skip(std::size_t(r.u16()) * 6);
    else
      damaged(what + ": unknown format " + std::to_string(format));
  });
}

// A class definition whose classes are at most `maxClass`.
void checkClassDef(const Reader& classDef, const std::string& what, uint16_t maxClass = 0xFFFF) {
  within(what, [&] {
    Reader r = classDef;
    const uint16_t format = r.u16();
    // With the default limit of 0xFFFF no 16-bit class can exceed the maximum, so the call then
    // checks structure alone.
    auto checkClass = [&](uint16_t value) {
      if (value > maxClass) damaged(what + ": class " + std::to_string(value) + " beyond " + std::to_string(maxClass));
    };
    if (format == 1) {
      // Format 1 begins with its start glyph, which is passed over; one class per glyph follows
      // the count.
      r.skip(2);
      const uint16_t count = r.u16();
      for (uint16_t i = 0; i < count; ++i) checkClass(r.u16());
    } else if (format == 2) {
      const uint16_t ranges = r.u16();
      for (uint16_t i = 0; i < ranges; ++i) {
        // Passes over the first and last glyph of the range to get to its class.
        r.skip(4);
        checkClass(r.u16());
      }
    } else {
      damaged(what + ": unknown format " + std::to_string(format));
    }
  });
}

// The coverage tables at the head of a subtable: the first offset of every
// format but the contextual ones of format 3 (which list theirs later), and
// for mark attachment the second one too.
void checkSubtableCoverages(bool gpos, uint16_t type, const Reader& subtable, const std::string& name) {
  // The contextual lookup types have different numbers in the two tables: 7 and 8 in GPOS, 5 and 6
  // in GSUB.
  const bool contextual = gpos ? (type == 7 || type == 8) : (type == 5 || type == 6);
  Reader r = subtable;
  // This read stands outside the within() below, so the caller must pass a subtable of at least 2
  // bytes, as at() ensures.
  const uint16_t format = r.u16();
  if (contextual && format == 3) return;
  within(name, [&] {
    checkCoverage(at(subtable, r.u16(), 2, name + " coverage"), name + " coverage");
    // GPOS types 4 to 6 attach marks and hold the mark coverage followed by that of the glyphs
    // attached to. The `gpos` test is needed because the same numbers mean other lookups in GSUB.
    if (gpos && type >= 4 && type <= 6)
      checkCoverage(at(subtable, r.u16(), 2, name + " coverage"), name + " second coverage");
  });
}

// GSUB and GPOS: the script, feature and lookup lists and every lookup.
void checkGsubGpos(const Tag& tag, const Reader& table) {
  const bool gpos = tag == Tag("GPOS");
  const uint16_t extensionType = gpos ? 9 : 7;
  // In GPOS the extension type 9 is also the last type, while GSUB has type 8 after its extension
  // type 7. The two limits are therefore kept apart.
  const uint16_t lastType = gpos ? 9 : 8;
  uint16_t scriptListOffset = 0, featureListOffset = 0, lookupListOffset = 0;
  uint16_t minor = 0;
  uint32_t variationsOffset = 0;
  within("header", [&] {
    Reader r = table;
    const uint16_t major = r.u16();
    minor = r.u16();
    if (major != 1) damaged("unknown version " + std::to_string(major) + "." + std::to_string(minor));
    scriptListOffset = r.u16();
    featureListOffset = r.u16();
    lookupListOffset = r.u16();
    // Version 1.0 has no such field; the offset then stays 0 and the check after the header is
    // skipped.
    if (minor >= 1) variationsOffset = r.u32();
  });
  // Just the place and the 8-byte head are checked; the records inside are not walked.
  if (variationsOffset) at(table, variationsOffset, 8, "feature variations");
  // A list that starts inside the header would read the header's own
  // fields as its entries; sanitizers refuse such a table, so a copy of it
  // would make the whole output font unusable.
  const std::size_t headerSize = minor >= 1 ? 14 : 10;
  // An offset of 0 means the list is absent and passes. With minor version 0, offset 10 is the
  // first one allowed; with minor version 1 the same 10 would point at the variations offset, so
  // 14 is the first.
  for (const auto& [offset, what] : {std::pair{scriptListOffset, "script list"},
                                     std::pair{featureListOffset, "feature list"},
                                     std::pair{lookupListOffset, "lookup list"}})
    if (offset != 0 && offset < headerSize) damaged(std::string(what) + " offset inside the header");

  // Lookups are walked before features, and features before scripts, because each count bounds the
  // indexes of the next list. Without a lookup list the count stays 0, so a feature naming any
  // lookup is damage.
  std::size_t lookupCount = 0;
  if (lookupListOffset) {
    Reader list = at(table, lookupListOffset, 2, "lookup list");
    within("lookup list", [&] {
      Reader r = list;
      lookupCount = r.u16();
      // Proves the whole offset array is present, because the loop below reads it outside this
      // within(). Lookup 3, for example, has its offset at byte 2 + 3 * 2 = 8.
      r.need(lookupCount * 2);
    });
    for (std::size_t i = 0; i < lookupCount; ++i) {
      const std::string name = "lookup " + std::to_string(i);
      Reader lookup = at(list, list.u16At(2 + i * 2), 6, name);
      within(name, [&] {
        Reader r = lookup;
        const uint16_t type = r.u16();
        const uint16_t flag = r.u16();
        const uint16_t subtableCount = r.u16();
        if (type == 0 || type > lastType) damaged(name + ": unknown type " + std::to_string(type));
        // The subtable offsets get a window and cursor of their own, so that `r` can move past
        // them and test the field behind them before the loop starts.
        Reader offsets = r.sub(r.pos(), std::size_t(subtableCount) * 2);
        r.skip(offsets.size());
        // The flag bit 0x0010 says that a 16-bit set index follows the offsets. Its presence is
        // checked, but not its value, which refers to GDEF.
        if (flag & 0x0010) r.skip(2);  // mark filtering set
        for (uint16_t s = 0; s < subtableCount; ++s) {
          const std::string subName = name + ", subtable " + std::to_string(s);
          Reader subtable = at(lookup, offsets.u16(), 2, subName);
          uint16_t subtableType = type;
          // An extension subtable wraps one of another type: format, real type, then a 32-bit
          // offset. The type and window are replaced by the wrapped ones, so the coverage check
          // below sees the real subtable.
          if (type == extensionType) {
            Reader e = subtable;
            if (e.u16() != 1) damaged(subName + ": unknown extension format");
            subtableType = e.u16();
            // An extension may not wrap another extension. In GSUB a wrapped type 7 is refused
            // while 8 passes; in GPOS the highest wrapped type accepted is 8.
            if (subtableType == 0 || subtableType == extensionType || subtableType > lastType)
              damaged(subName + ": extension of type " + std::to_string(subtableType));
            // The offset counts from the extension subtable, not from the lookup. `e` is a
            // separate copy, so assigning to `subtable` does not disturb it.
            subtable = at(subtable, e.u32(), 2, subName + " extension");
          }
          checkSubtableCoverages(gpos, subtableType, subtable, subName);
        }
      });
    }
  }

  std::size_t featureCount = 0;
  if (featureListOffset) {
    Reader list = at(table, featureListOffset, 2, "feature list");
    within("feature list", [&] {
      Reader r = list;
      featureCount = r.u16();
      for (std::size_t i = 0; i < featureCount; ++i) {
        // Passes over the feature tag; the offset behind it counts from the feature list.
        r.skip(4);
        const std::string name = "feature " + std::to_string(i);
        Reader feature = at(list, r.u16(), 4, name);
        within(name, [&] {
          Reader f = feature;
          const uint16_t paramsOffset = f.u16();
          // Parameters differ from feature to feature, so their first 2 bytes are all that is
          // required here.
          if (paramsOffset) at(feature, paramsOffset, 2, name + " parameters");
          const uint16_t count = f.u16();
          for (uint16_t k = 0; k < count; ++k)
            if (f.u16() >= lookupCount) damaged(name + ": lookup index beyond the lookup list");
        });
      }
    });
  }

  if (scriptListOffset) {
    Reader list = at(table, scriptListOffset, 2, "script list");
    // Shared by a script's default language system and its tagged ones. It uses `featureCount`, so
    // the feature list must have been walked by then.
    auto checkLangSys = [&](const Reader& langSys, const std::string& name) {
      within(name, [&] {
        Reader l = langSys;
        if (l.u16() != 0) damaged(name + ": lookup order offset is not null");
        // A required feature index 0 with no features at all is taken as
        // none by renderers and sanitizers alike (unifont.otf has one).
        const uint16_t required = l.u16();
        // 0xFFFF stands for no required feature. With three features, 0 to 2 pass; with none the
        // limit becomes 1, so 0 passes and 1 is damage.
        if (required != 0xFFFF && required >= std::max<std::size_t>(featureCount, 1))
          damaged(name + ": required feature index beyond the feature list");
        const uint16_t count = l.u16();
        for (uint16_t k = 0; k < count; ++k)
          if (l.u16() >= featureCount) damaged(name + ": feature index beyond the feature list");
      });
    };
    within("script list", [&] {
      Reader r = list;
      const uint16_t scriptCount = r.u16();
      for (uint16_t i = 0; i < scriptCount; ++i) {
        const std::string name = "script " + r.tag().str();
        Reader script = at(list, r.u16(), 4, name);
        within(name, [&] {
          Reader s = script;
          const uint16_t defaultOffset = s.u16();
          if (defaultOffset) checkLangSys(at(script, defaultOffset, 6, name + " default language"), name);
          const uint16_t langSysCount = s.u16();
          // Tags are compared as 32-bit numbers. Starting from 0 lets any first tag pass, and an
          // equal tag passes too, since the test is for a smaller one.
          uint32_t lastTag = 0;
          for (uint16_t k = 0; k < langSysCount; ++k) {
            const Tag tag = s.tag();
            const std::string language = name + " language " + tag.str();
            if (tag.value() < lastTag) damaged(name + ": language systems not in tag order");
            lastTag = tag.value();
            checkLangSys(at(script, s.u16(), 6, language), language);
          }
        });
      }
    });
  }
}

// The optional parts are independent: an offset of 0 skips its part. Fields that came with later
// minor versions keep their initial 0 in an older table, so the same test covers them.
void checkGdef(const Reader& table) {
  uint16_t minor = 0;
  uint16_t classDef = 0, attachList = 0, ligCaretList = 0, markAttachClassDef = 0, markGlyphSets = 0;
  uint32_t varStore = 0;
  within("header", [&] {
    Reader r = table;
    const uint16_t major = r.u16();
    minor = r.u16();
    if (major != 1) damaged("unknown version " + std::to_string(major) + "." + std::to_string(minor));
    classDef = r.u16();
    attachList = r.u16();
    ligCaretList = r.u16();
    markAttachClassDef = r.u16();
    if (minor >= 2) markGlyphSets = r.u16();
    if (minor >= 3) varStore = r.u32();
  });
  // Glyph classes run from 1 (base) to 4 (component).
  if (classDef) checkClassDef(at(table, classDef, 2, "glyph class definition"), "glyph class definition", 4);
  // No maximum is passed, because mark attachment classes are numbered by the font itself.
  if (markAttachClassDef)
    checkClassDef(at(table, markAttachClassDef, 2, "mark attachment classes"), "mark attachment classes");
  if (attachList) {
    Reader list = at(table, attachList, 4, "attachment list");
    within("attachment list", [&] {
      Reader r = list;
      checkCoverage(at(list, r.u16(), 2, "attachment coverage"), "attachment coverage");
      const uint16_t count = r.u16();
      for (uint16_t i = 0; i < count; ++i) {
        Reader points = at(list, r.u16(), 2, "attachment points");
        // The argument reads the count and moves the cursor past it, then the skip covers that
        // many 2-byte point indexes.
        points.skip(std::size_t(points.u16()) * 2);
      }
    });
  }
  if (ligCaretList) {
    Reader list = at(table, ligCaretList, 4, "ligature caret list");
    within("ligature caret list", [&] {
      Reader r = list;
      checkCoverage(at(list, r.u16(), 2, "ligature caret coverage"), "ligature caret coverage");
      const uint16_t count = r.u16();
      for (uint16_t i = 0; i < count; ++i) {
        Reader ligGlyph = at(list, r.u16(), 2, "ligature carets");
        // Caret offsets count from `ligGlyph`, so that Reader stays in place while `g` walks the
        // array.
        Reader g = ligGlyph;
        const uint16_t carets = g.u16();
        for (uint16_t c = 0; c < carets; ++c) {
          const Reader caretValue = at(ligGlyph, g.u16(), 4, "caret value");
          Reader caret = caretValue;
          const uint16_t format = caret.u16();
          if (format < 1 || format > 3) damaged("caret value of unknown format " + std::to_string(format));
          // Formats 1 and 2 fit in the 4 bytes already ensured. Format 3 adds a device offset
          // after the coordinate, counted from the caret value, where 0 means none.
          if (format == 3) {
            caret.skip(2);
            if (const uint16_t device = caret.u16()) at(caretValue, device, 6, "caret device table");
          }
        }
      }
    });
  }
  if (markGlyphSets) {
    Reader sets = at(table, markGlyphSets, 4, "mark glyph sets");
    within("mark glyph sets", [&] {
      Reader r = sets;
      if (r.u16() != 1) damaged("mark glyph sets of unknown format");
      const uint16_t count = r.u16();
      // Unlike most offsets in GDEF, the ones to the sets are 32 bits wide.
      for (uint16_t i = 0; i < count; ++i)
        checkCoverage(at(sets, r.u32(), 2, "mark glyph set"), "mark glyph set " + std::to_string(i));
    });
  }
  if (varStore) at(table, varStore, 8, "item variation store");
}

// BASE and JSTF: the header and the offsets it holds.
void checkHeaderOffsets(const Tag& tag, const Reader& table) {
  within("header", [&] {
    Reader r = table;
    const uint16_t major = r.u16();
    const uint16_t minor = r.u16();
    if (major != 1) damaged("unknown version " + std::to_string(major) + "." + std::to_string(minor));
    // BASE has two axis offsets, either of which may be 0, and from minor version 1 a 32-bit
    // variation store offset. The other branch reads a JSTF list of script tags with offsets. What
    // the offsets lead to is checked for its minimum size alone.
    if (tag == Tag("BASE")) {
      for (const char* axis : {"horizontal axis", "vertical axis"})
        if (uint16_t offset = r.u16()) at(table, offset, 4, axis);
      if (minor >= 1)
        if (uint32_t offset = r.u32()) at(table, offset, 8, "item variation store");
    } else {
      const uint16_t count = r.u16();
      for (uint16_t i = 0; i < count; ++i) {
        const std::string name = "script " + r.tag().str();
        at(table, r.u16(), 6, name);
      }
    }
  });
}

// --- tables carried unchanged ------------------------------------------------

void checkGlyph(uint16_t glyph, std::size_t glyphCount, const std::string& what) {
  if (glyph >= glyphCount) damaged(what + " names glyph " + std::to_string(glyph) + " beyond the glyph count");
}

// A coverage whose glyphs all lie below the glyph count; its glyph count.
std::size_t checkedCoverage(const Reader& coverage, std::size_t glyphCount, const std::string& what) {
  // The count is returned so that callers can compare it with the array that runs parallel to the
  // coverage. It is wider than 16 bits because a range from 0 to 65535 covers 65536 glyphs.
  std::size_t count = 0;
  within(what, [&] {
    Reader r = coverage;
    const uint16_t format = r.u16();
    if (format == 1) {
      const uint16_t n = r.u16();
      for (uint16_t i = 0; i < n; ++i) checkGlyph(r.u16(), glyphCount, what);
      count = n;
    } else if (format == 2) {
      const uint16_t ranges = r.u16();
      for (uint16_t i = 0; i < ranges; ++i) {
        // The two declarators are evaluated left to right, so `start` takes the first field and
        // `end` the second.
        const uint16_t start = r.u16(), end = r.u16();
        r.skip(2);
        if (end < start) damaged(what + ": a range that ends before it starts");
        // Testing the end is enough, as the line above has ruled out a start beyond it.
        checkGlyph(end, glyphCount, what);
        // Both ends belong to the range: 10 to 12 and 20 to 20 give 3 + 1 = 4 glyphs.
        count += std::size_t(end) - start + 1;
      }
    } else {
      damaged(what + ": unknown format " + std::to_string(format));
    }
  });
  return count;
}

void checkVhea(const Reader& table, std::size_t glyphCount, const Reader& vmtx) {
  within("vhea", [&] {
    Reader r = table;
    const uint32_t version = r.u32();
    if (version != 0x00010000 && version != 0x00011000) damaged("unknown version");
    // The metric data format is at byte 32 and the long metrics count follows at 34; the fields
    // before them are not examined.
    r.seek(32);
    if (r.s16() != 0) damaged("unknown metric data format");
    const uint16_t longMetrics = r.u16();
    // Must come before the size is worked out: a count above `glyphCount` would make the unsigned
    // subtraction there wrap around.
    if (longMetrics == 0 || longMetrics > glyphCount) damaged("long vertical metrics count outside the glyph count");
    // Long metrics take 4 bytes, and the remaining glyphs 2 bytes for a bearing alone. With 100
    // glyphs and 3 long metrics that is 12 + 194 = 206 bytes. The result is at least 4, so an
    // empty `vmtx` fails.
    const std::size_t needed = 4 * std::size_t(longMetrics) + 2 * (glyphCount - longMetrics);
    if (vmtx.size() < needed) damaged("'vmtx' shorter than its metrics");
  });
}

void checkVorg(const Reader& table, std::size_t glyphCount) {
  within("VORG", [&] {
    Reader r = table;
    if (r.u16() != 1 || r.u16() != 0) damaged("unknown version");
    r.skip(2);  // default vertical origin
    const uint16_t count = r.u16();
    // A signed start of -1 lets glyph 0 come first. The comparison below also refuses a repeated
    // glyph.
    int previous = -1;
    for (uint16_t i = 0; i < count; ++i) {
      const uint16_t glyph = r.u16();
      r.skip(2);
      checkGlyph(glyph, glyphCount, "vertical origin");
      if (glyph <= previous) damaged("vertical origins not in ascending glyph order");
      previous = glyph;
    }
  });
}

// MATH value records: `count` of them at the cursor, their device offsets
// from `base`.
void checkValueRecords(Reader& r, const Reader& base, std::size_t count, const std::string& what) {
  // A record is a 2-byte value and a 2-byte device offset, 0 for none. `r` is taken by reference,
  // so the caller's cursor ends up behind the records.
  for (std::size_t i = 0; i < count; ++i) {
    r.skip(2);
    if (const uint16_t device = r.u16()) at(base, device, 6, what + " device table");
  }
}

void checkMath(const Reader& table, std::size_t glyphCount) {
  uint16_t constants = 0, info = 0, variants = 0;
  within("header", [&] {
    Reader r = table;
    if (r.u16() != 1) damaged("unknown version");
    r.skip(2);
    constants = r.u16();
    info = r.u16();
    variants = r.u16();
  });
  if (constants) {
    // The size is 8 bytes of plain numbers, 51 value records of 4 bytes and one closing 2-byte
    // percentage: 8 + 204 + 2 = 214. The percentage is not read below; this minimum covers it.
    const Reader c = at(table, constants, 214, "constants");
    within("constants", [&] {
      Reader r = c;
      r.skip(4 * 2);  // two percentages, two minimum heights
      checkValueRecords(r, c, 51, "constant");
    });
  }
  if (info) {
    const Reader glyphInfo = at(table, info, 8, "glyph info");
    within("glyph info", [&] {
      Reader r = glyphInfo;
      // These two lists share one layout: a coverage offset, a count and that many value records.
      // The loop also leaves the cursor at the extended shapes offset read after it.
      for (const char* what : {"italics corrections", "top accent attachments"}) {
        const uint16_t offset = r.u16();
        if (!offset) continue;
        const Reader list = at(glyphInfo, offset, 4, what);
        within(what, [&] {
          Reader l = list;
          const std::size_t covered = checkedCoverage(at(list, l.u16(), 4, what), glyphCount, what);
          const uint16_t count = l.u16();
          // Records are found by coverage position, so both counts have to agree.
          if (count != covered) damaged(std::string(what) + ": count differs from its coverage");
          checkValueRecords(l, list, count, what);
        });
      }
      if (const uint16_t shapes = r.u16()) checkedCoverage(at(glyphInfo, shapes, 4, "extended shapes"), glyphCount, "extended shapes");
      if (const uint16_t kerns = r.u16()) {
        const Reader list = at(glyphInfo, kerns, 4, "kern info");
        within("kern info", [&] {
          Reader l = list;
          const std::size_t covered = checkedCoverage(at(list, l.u16(), 4, "kern info"), glyphCount, "kern info");
          const uint16_t count = l.u16();
          if (count != covered) damaged("kern info: count differs from its coverage");
          // A covered glyph has four offsets, one per corner, so two glyphs give eight. A corner
          // without kerning has 0.
          for (std::size_t i = 0; i < std::size_t(count) * 4; ++i) {
            const uint16_t offset = l.u16();
            if (!offset) continue;
            const Reader kern = at(list, offset, 2, "math kern");
            within("math kern", [&] {
              Reader k = kern;
              const uint16_t heights = k.u16();
              // For n heights there are n height records and n + 1 kern values, one for each
              // interval between and beyond them: 3 heights make 7 records.
              checkValueRecords(k, kern, std::size_t(heights) * 2 + 1, "math kern");
            });
          }
        });
      }
    });
  }
  if (variants) {
    const Reader v = at(table, variants, 10, "variants");
    within("variants", [&] {
      Reader r = v;
      r.skip(2);  // minimum connector overlap
      const uint16_t vertical = r.u16(), horizontal = r.u16();
      const uint16_t verticalCount = r.u16(), horizontalCount = r.u16();
      // A missing coverage counts as 0 glyphs, so the matching construction count must be 0 as
      // well.
      const std::size_t verticalCovered =
          vertical ? checkedCoverage(at(v, vertical, 4, "vertical variants"), glyphCount, "vertical variants") : 0;
      const std::size_t horizontalCovered =
          horizontal ? checkedCoverage(at(v, horizontal, 4, "horizontal variants"), glyphCount, "horizontal variants")
                     : 0;
      if (verticalCount != verticalCovered || horizontalCount != horizontalCovered)
        damaged("variants: counts differ from their coverages");
      // Vertical constructions come first and horizontal ones follow in the same offset array.
      // Both have the same form, so one loop serves them.
      for (std::size_t i = 0; i < std::size_t(verticalCount) + horizontalCount; ++i) {
        const Reader construction = at(v, r.u16(), 4, "glyph construction");
        within("glyph construction", [&] {
          Reader c = construction;
          const uint16_t assembly = c.u16();
          const uint16_t count = c.u16();
          for (uint16_t k = 0; k < count; ++k) {
            checkGlyph(c.u16(), glyphCount, "glyph variant");
            c.skip(2);
          }
          // Leaves just this lambda; the loop goes on with the next construction.
          if (!assembly) return;
          const Reader parts = at(construction, assembly, 6, "glyph assembly");
          within("glyph assembly", [&] {
            Reader a = parts;
            // The assembly opens with its italics correction, a single value record, before the
            // part count.
            checkValueRecords(a, parts, 1, "glyph assembly");
            const uint16_t partCount = a.u16();
            for (uint16_t k = 0; k < partCount; ++k) {
              checkGlyph(a.u16(), glyphCount, "glyph part");
              // Passes over the part's two connector lengths, full advance and flags, 2 bytes
              // each.
              a.skip(8);
            }
          });
        });
      }
    });
  }
}

}  // namespace

// Picks the walker by tag and turns its Damage into the returned text. `vmtx` matters for vhea
// alone.
std::string checkCarriedTable(const Tag& tag, const Reader& table, std::size_t glyphCount, const Reader& vmtx) {
  try {
    if (tag == Tag("vhea"))
      checkVhea(table, glyphCount, vmtx);
    else if (tag == Tag("VORG"))
      checkVorg(table, glyphCount);
    else if (tag == Tag("MATH"))
      checkMath(table, glyphCount);
  } catch (const Damage& d) {
    return d.what;
  } catch (const Exception&) {
    // Catches a failed read that no within() has named, so that an Exception from a walker becomes
    // a result too.
    return "structure runs beyond the table";
  }
  return {};
}

// Tags other than GSUB, GPOS and GDEF go to checkHeaderOffsets(), which reads anything but BASE as
// JSTF, so callers must pass one of the five layout tags.
std::string checkLayoutTable(const Tag& tag, const Reader& table) {
  try {
    if (tag == Tag("GSUB") || tag == Tag("GPOS"))
      checkGsubGpos(tag, table);
    else if (tag == Tag("GDEF"))
      checkGdef(table);
    else
      checkHeaderOffsets(tag, table);
  } catch (const Damage& d) {
    return d.what;
  } catch (const Exception&) {
    return "structure runs beyond the table";
  }
  return {};
}

}  // namespace ot
