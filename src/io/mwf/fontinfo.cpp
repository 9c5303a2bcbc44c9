// The font information section (records 257 to 513) and the generation
// options record.
#include <cmath>
#include <cstring>
#include <ctime>

#include "io/mwf/importmwf.h"
#include "model/font.h"
#include "model/namehelpers.h"
#include "model/style.h"
#include "model/stylenames.h"

namespace mwf {

namespace {

// What the section collects and settles at its end.
struct Collected {
  // These texts wait until the section ends because each can stand in for another: the menu name
  // replaces a missing family, and the PostScript name replaces both.
  std::string family, postScript, menu, styleGroup, preferredStyle, styleName;
  // Without records 1130 and 1131 the version comes out as "1.0".
  int versionMajor = 1;
  int versionMinor = 0;
  // Raw bytes of record 2026. They are decoded after the loop, since the class names in them are
  // checked against the classes that records 1277 add.
  std::string classFlags;
  bool hasClassFlags = false;
};

// Writes ten bytes as decimal numbers with single spaces between them, so 2, 11, 6 begins "2 11
// 6". The caller must supply all ten. Item 76 and record 1118 both store this form, so whichever
// comes later in the section wins.
std::string panoseText(const std::uint8_t* bytes) {
  std::string text;
  for (int i = 0; i < 10; ++i) {
    if (i) text += ' ';
    text += std::to_string(bytes[i]);
  }
  return text;
}

// TrueType information items (record 1264).
bool readTrueTypeInfo(Body& body, ImportMwf& mwf) {
  ku::Style& style = *mwf.style;
  ku::Font::Hinting& hinting = mwf.font->hinting;
  std::uint32_t dateLow = 0;
  static const char* const kScriptMetrics[] = {"subscript_x_size",     "subscript_y_size",     "subscript_x_offset",
                                               "subscript_y_offset",   "superscript_x_size",   "superscript_y_size",
                                               "superscript_x_offset", "superscript_y_offset", "strikeout_size",
                                               "strikeout_position"};
  // An item is a code byte followed by its value, with no length stored. Each case must therefore
  // read its value in full, even one it drops, or the next byte taken as a code would be the wrong
  // one.
  while (!body.atEnd()) {
    const std::uint32_t code = body.byte();
    // The codes handled are 51 to 84, 86 to 88 and 92. Any other ends the list without an error,
    // because the size of its value is unknown and it cannot be stepped over.
    if (code <= 50 || code > 92 || code == 85 || code == 89 || code == 90 || code == 91) break;
    if (code >= 51 && code <= 56) {
      const auto value = std::uint16_t(body.number());
      // The order here must follow the codes: 53 gives index 2, which is maxStorage.
      std::uint16_t* maxp[] = {&hinting.maxp.maxZones,          &hinting.maxp.maxTwilightPoints,
                               &hinting.maxp.maxStorage,        &hinting.maxp.maxFunctionDefs,
                               &hinting.maxp.maxInstructionDefs, &hinting.maxp.maxStackElements};
      *maxp[code - 51] = value;
      continue;
    }
    if (code >= 65 && code <= 74) {
      // Code 65 is the first name of the table and 74 the last, so 73 picks index 8,
      // "strikeout_size".
      style.metrics.values[kScriptMetrics[code - 65]] = body.number();
      continue;
    }
    switch (code) {
      case 57:
        style.flags.head.fromWord(std::uint16_t(body.number()));
        break;
      case 58:
        // Kept on the importer too, because readFontInfo scales the line gap by it once all
        // records are read.
        mwf.headUnitsPerEm = body.number();
        style.values["head_units_per_em"] = std::int32_t(mwf.headUnitsPerEm);
        break;
      case 59:
        // Read and dropped, to reach the next code.
        body.number();
        break;
      case 60:
        style.values["head_lowest_rec_ppem"] = body.number();
        break;
      case 61:
        style.values["head_font_direction_hint"] = body.number();
        break;
      case 62: {
        const std::int32_t value = body.number();
        // A weight already set by record 1048 is kept. With 700 in place an item of 600 changes
        // nothing, while a class still at 400 becomes 600.
        if (value != 400 && style.metrics.weightClass == 400) style.metrics.weightClass = value;
        break;
      }
      case 63: {
        const std::int32_t value = body.number();
        if (value != 5 && style.metrics.widthClass == 5) style.metrics.widthClass = value;
        break;
      }
      case 64: {
        const std::uint32_t word = std::uint32_t(body.number());
        // The lowest permission bit wins: a word of 0x0C has bits 4 and 8 set and gives 2. A low
        // byte with none of the three tested bits gives 0.
        style.flags.embedding = (word & 0xFF) == 0 ? 0 : (word & 2) ? 1 : (word & 4) ? 2 : (word & 8) ? 3 : 0;
        style.flags.noSubsetting = (word & 0x100) != 0;
        style.flags.bitmapOnly = (word & 0x200) != 0;
        break;
      }
      case 75:
        style.values["ibm_family_class"] = body.number();
        break;
      case 76: {
        std::uint8_t bytes[10] = {};
        for (std::uint8_t& b : bytes) b = std::uint8_t(body.byte());
        style.names.byKeyword["panose"] = panoseText(bytes);
        break;
      }
      case 77:
        style.metrics.ascender = body.number();
        break;
      case 78:
        style.metrics.descender = body.number();
        break;
      case 79:
        // Held back rather than stored in the style, since the final line gap also depends on the
        // units per em and on record 1270.
        mwf.typoLineGap = body.number();
        break;
      case 80: {
        const std::uint32_t word = std::uint32_t(body.number());
        if (word == 0) break;
        // Bit 0x40 clears both flags whatever else is set. Without it the word can turn flags on
        // but not off, so 0x01 adds italic and leaves an earlier bold alone. A zero word changes
        // nothing.
        if (word & 0x40) {
          style.flags.bold = style.flags.italic = false;
        } else {
          if (word & 1) style.flags.italic = true;
          if (word & 0x20) style.flags.bold = true;
        }
        break;
      }
      case 81:
        style.metrics.safeTop = body.number();
        break;
      case 82:
        style.metrics.safeBottom = body.number();
        break;
      case 83:
      case 88: {
        std::int32_t n = 0;
        // The count is checked before the list is sized, so a damaged number cannot ask for more
        // entries than the record can hold. Codes 83 and 88 fill the same list, and the later one
        // replaces the earlier.
        if (!body.count(n)) return mwf.fail("its device-width count exceeds the record");
        hinting.hdmxSizes.assign(std::size_t(n), 0);
        for (std::uint16_t& size : hinting.hdmxSizes) size = std::uint16_t(body.byte());
        break;
      }
      case 84: {
        // The two numbers are read left to right, low word first. Bit i of the low word becomes
        // entry i and bit i of the high word entry 32 + i, so the top bit of the high word is
        // entry 63.
        const std::uint32_t low = std::uint32_t(body.number()), high = std::uint32_t(body.number());
        style.coding.codePages.resize(64);
        for (int i = 0; i < 32; ++i) {
          style.coding.codePages[std::size_t(i)] = (low >> i) & 1;
          style.coding.codePages[std::size_t(32 + i)] = (high >> i) & 1;
        }
        break;
      }
      case 86:
        // The low half of the date must come before item 87, which joins the two halves. If it is
        // absent, the low half counts as 0.
        dateLow = std::uint32_t(body.number());
        break;
      case 87: {
        const std::uint64_t seconds = (std::uint64_t(std::uint32_t(body.number())) << 32) | dateLow;
        // Seconds since 1904-01-01; the "year" value corrects dates that
        // some files left at their epoch.
        std::tm date{};
        date.tm_year = 4;
        date.tm_mday = 1;
        // The cap of 3000 * 366 days bounds the year loop below when a damaged date holds a huge
        // number of seconds.
        const std::int64_t days = std::int64_t(std::min<std::uint64_t>(seconds / 86400, 3000ull * 366));
        std::int64_t y = 1904, left = days;
        for (;;) {
          const int length = (y % 4 == 0 && (y % 100 != 0 || y % 400 == 0)) ? 366 : 365;
          if (left < length) break;
          // Each full year is taken off in turn. 400 days lose the 366 of 1904 and leave 34 in
          // 1905, which the month loop turns into 4 February.
          left -= length;
          ++y;
        }
        int year = 0;
        // Just the year is replaced; the day of the year and the time stay as computed. A "year"
        // from record 1132 counts here if that record was read before this one.
        if (style.getValue("year", year) && year > 1900 && year > y) y = year;
        date.tm_year = int(y - 1900);
        date.tm_yday = int(left);
        // Month and day from the day of the year.
        static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        int month = 0, day = int(left);
        // Worked out again because the year may just have changed. Day 59, counted from 0, is 29
        // February in a leap year and 1 March in another.
        const bool leap = (y % 4 == 0 && (y % 100 != 0 || y % 400 == 0));
        while (month < 11 && day >= kDays[month] + (month == 1 && leap)) day -= kDays[month] + (month == 1 && leap), ++month;
        date.tm_mon = month;
        date.tm_mday = day + 1;
        // The seconds left within the day: 86399 gives 23:59:59.
        const std::uint64_t rest = seconds % 86400;
        date.tm_hour = int(rest / 3600);
        date.tm_min = int(rest / 60 % 60);
        date.tm_sec = int(rest % 60);
        mwf.font->created = date;
        break;
      }
      case 92:
        style.metrics.values["average_width"] = body.number();
        break;
      default:
        break;
    }
  }
  return true;
}

// TrueType stems with their names (record 1269).
bool readTrueTypeStems(Body& body, ImportMwf& mwf) {
  // The horizontal stems come first as a whole, then the vertical ones, each list with its own
  // count.
  for (auto* stems : {&mwf.font->hinting.ttHorizontalStems, &mwf.font->hinting.ttVerticalStems}) {
    std::int32_t n = 0;
    if (!body.count(n, 3)) return mwf.fail("its stem count exceeds the record");
    // This replaces the whole list, pixel sizes included. Sizes from records 1266, 1268 or 1524
    // therefore survive only if those records come after this one.
    stems->assign(std::size_t(n), ku::Stem());
    for (ku::Stem& stem : *stems) {
      stem.width = body.number();
      const std::uint32_t length = body.byte();
      if (length > 63) return mwf.fail("a stem name is longer than 63 bytes");
      std::string name(length, '\0');
      for (char& c : name) c = char(body.byte());
      stem.name = name;
      // Slot 6 belongs to this record; readStemPpms, as called here, fills slots 1 to 5.
      stem.ppms[6] = body.number();
    }
  }
  return true;
}

// Pixel-size ppems of the TrueType stems: `sizes` pixel counts from
// `first` each, counted lists when `counted` (records 1266, 1268, 1524).
bool readStemPpms(Body& body, ImportMwf& mwf, int first, int sizes, bool counted) {
  // Without counts the number of values read is the number of stems already in the lists, so
  // record 1524 relies on an earlier record having sized them.
  for (auto* stems : {&mwf.font->hinting.ttHorizontalStems, &mwf.font->hinting.ttVerticalStems}) {
    if (counted) {
      std::int32_t n = 0;
      if (!body.count(n, std::uint32_t(sizes))) return mwf.fail("its stem count exceeds the record");
      // Resizing keeps the names and widths of stems already read. Stems beyond the new count are
      // dropped, and added ones start with default values.
      stems->resize(std::size_t(n));
    }
    // All sizes of one stem lie together before the next stem. Record 1524 fills slot 1, record
    // 1266 slots 2 and 3, and record 1268 slots 2 to 5, overwriting what 1266 put in the first
    // two.
    for (ku::Stem& stem : *stems)
      for (int k = 0; k < sizes; ++k) stem.ppms[first + k] = body.number();
  }
  return true;
}

// Reads the top zones, then the bottom ones, into one shared list. The position in that list is
// the zone number readZoneDeltas uses: after two top zones, the first bottom zone is number 2.
// Zones are appended, so a repeated record would add to the list.
bool readTrueTypeZones(Body& body, ImportMwf& mwf) {
  for (bool top : {true, false}) {
    std::int32_t n = 0;
    if (!body.count(n, 3)) return mwf.fail("its zone count exceeds the record");
    for (std::int32_t i = 0; i < n; ++i) {
      ku::Zone zone;
      zone.top = top;
      zone.position = body.number();
      zone.width = body.number();
      zone.name = body.string();
      mwf.font->hinting.ttZones.push_back(zone);
    }
  }
  return true;
}

// Reads triples of zone number, ppem and value into the zones of readTrueTypeZones, so record 1273
// has an effect only after record 1255.
bool readZoneDeltas(Body& body, ImportMwf& mwf) {
  std::int32_t n = 0;
  if (!body.count(n, 3)) return mwf.fail("its delta count exceeds the record");
  auto& zones = mwf.font->hinting.ttZones;
  for (std::int32_t i = 0; i < n; ++i) {
    const std::int32_t zone = body.number(), ppem = body.number(), value = body.number();
    // A triple with an unknown zone number is ignored, though its three numbers have been read, so
    // the next triple still starts in the right place. A repeated ppem for the same zone takes the
    // later value.
    if (zone >= 0 && std::size_t(zone) < zones.size()) zones[std::size_t(zone)].deltas[ppem] = value;
  }
  return true;
}

// Replaces the VDMX list with the record's triples of ppem, yMax and yMin. The two heights are
// narrowed to signed 16-bit values, so that a yMin below the baseline stays negative.
bool readVdmx(Body& body, ImportMwf& mwf) {
  std::int32_t n = 0;
  if (!body.count(n, 3)) return mwf.fail("its VDMX count exceeds the record");
  auto& records = mwf.font->hinting.vdmx;
  records.assign(std::size_t(n), {});
  for (auto& record : records) {
    record.ppem = std::uint16_t(body.number());
    record.yMax = std::int16_t(body.number());
    record.yMin = std::int16_t(body.number());
  }
  return true;
}

// A key → text entry of the style.
void keyword(ImportMwf& mwf, const char* key, const std::string& text) { mwf.style->names.byKeyword[key] = text; }

}  // namespace

// Reads records one by one up to and including 513. Most values go straight into the style and
// font; those that depend on other records wait in `c` and are settled after the loop, so the
// order of records matters less. On false, the style and font keep whatever was stored before the
// failure.
bool ImportMwf::readFontInfo() {
  Collected c;
  ku::Font::Hinting& hinting = font->hinting;
  for (;;) {
    std::uint32_t key = 0, length = 0;
    if (!readRecordHead(key, length)) return false;
    if (!*in) return fail("the file ends inside the font information");
    bool ok = true;
    std::string text;
    // Reads the body as text and records success in `ok`. The reference is to the buffer of this
    // one record, so a case must copy what it wants to keep.
    auto textOf = [&]() -> const std::string& {
      ok = readText(length, text);
      return text;
    };
    // The number helpers also report through `ok`. Cases test it before storing, so that a bad
    // record does not overwrite a good value; the check after the switch then ends the import.
    auto signed16 = [&]() { return double(readSigned16(length, ok)); };
    auto unsigned16 = [&]() { return readUnsigned16(length, ok); };
    auto decimal = [&](const char* name) {
      const std::uint32_t v = unsigned16();
      if (ok) keyword(*this, name, std::to_string(v));
    };
    switch (key) {
      case 1024: c.family = textOf(); break;
      case 1025: style->names.fullName = textOf(); break;
      case 1026:
        c.postScript = textOf();
        // Font and style share this name, which later also serves as the last source for the
        // family name.
        font->name = style->name = c.postScript;
        break;
      case 1027: c.menu = textOf(); break;
      case 1028: style->names.weight = textOf(); break;
      case 1029: {
        std::uint8_t b[8] = {};
        ok = readFixed(length, 8, b);
        const double angle = littleDouble(b);
        // An angle that is infinite or not a number becomes upright, so it cannot spread into
        // later calculations.
        if (ok) style->metrics.italicAngle = std::isfinite(angle) ? angle : 0.0;
        break;
      }
      case 1030: { const double v = signed16(); if (ok) style->metrics.underlinePosition = v; break; }
      case 1031: { const double v = signed16(); if (ok) style->metrics.underlineThickness = v; break; }
      case 1034: { const auto v = unsigned16(); if (ok) style->flags.monospaced = v != 0; break; }
      case 1037: keyword(*this, "copyright", textOf()); break;
      case 1038: keyword(*this, "description", textOf()); break;
      case 1039: keyword(*this, "source", textOf()); break;
      case 1040: { const double v = signed16(); if (ok) style->metrics.ascender = v; break; }
      case 1041: { const double v = signed16(); if (ok) style->metrics.descender = v; break; }
      case 1042: { const double v = signed16(); if (ok) style->metrics.capHeight = v; break; }
      case 1043: { const double v = signed16(); if (ok) style->metrics.xHeight = v; break; }
      case 1044: {
        std::uint8_t b[4] = {};
        ok = readFixed(length, 4, b);
        if (ok) keyword(*this, "ps_uid", std::to_string(little(b, 4)));
        break;
      }
      case 1046: style->names.version = textOf(); break;
      case 1047: { std::uint8_t b[8]; ok = readFixed(length, 8, b); break; }
      // Zero and negative weights are ignored, leaving the class as it was.
      case 1048: { const double v = signed16(); if (ok && v > 0) style->metrics.weightClass = v; break; }
      case 1054: decimal("ms_charset"); break;
      // Both records write "ms_id", so the later of the two stands.
      case 1055:
      case 1060: decimal("ms_id"); break;
      case 1056: c.styleGroup = textOf(); break;
      case 1057: decimal("pcl_id"); break;
      case 1058: decimal("vp_id"); break;
      case 1059: keyword(*this, "pcl_char_set", textOf()); break;
      case 1061: keyword(*this, "trademark", textOf()); break;
      case 1062: keyword(*this, "designer", textOf()); break;
      case 1063: keyword(*this, "url_designer", textOf()); break;
      case 1064: keyword(*this, "url_vendor", textOf()); break;
      case 1065: style->names.width = textOf(); break;
      case 1069: keyword(*this, "license", textOf()); break;
      case 1070: keyword(*this, "url_license", textOf()); break;
      case 1090: decimal("mac_script"); break;
      case 1092: style->names.macFamily = textOf(); break;
      case 1093: { const auto v = unsigned16(); if (ok) hinting.auxFlag = v != 0; break; }
      case 1118: {
        std::uint8_t b[10] = {};
        ok = readFixed(length, 10, b);
        if (ok) keyword(*this, "panose", panoseText(b));
        break;
      }
      case 1121: {
        if (length > 5) return fail("a vendor code of more than 5 bytes");
        textOf();
        // Cut at the first zero byte: a code padded to five bytes as "ABCD" and a zero is stored
        // as "ABCD". Without a zero byte the whole text is kept.
        keyword(*this, "vendor_code", text.substr(0, text.find('\0')));
        break;
      }
      case 1127: c.preferredStyle = textOf(); break;
      case 1128: keyword(*this, "tt_version", textOf()); break;
      case 1129: keyword(*this, "uid", textOf()); break;
      case 1130: { const auto v = unsigned16(); if (ok) c.versionMajor = int(v); break; }
      case 1131: { const auto v = unsigned16(); if (ok) c.versionMinor = int(v); break; }
      case 1132: { const auto v = unsigned16(); if (ok) style->values["year"] = std::int32_t(v); break; }
      case 1133: {
        if (length % 4) return fail("its length is not a multiple of 4");
        textOf();
        // The test of `ok` keeps the loop from reading past a text that could not be read in full.
        // Values are appended, so a second record extends the list.
        for (std::uint32_t i = 0; ok && i < length; i += 4)
          style->flags.xuid.push_back(std::int32_t(little(reinterpret_cast<const std::uint8_t*>(text.data()) + i, 4)));
        break;
      }
      // Zero is refused: the size is the numerator of the scale used at the end, and a zero would
      // wipe out the line gap.
      case 1135: { const auto v = unsigned16(); if (ok && v > 0) style->metrics.unitsPerEm = v; break; }
      case 1137: c.styleName = textOf(); break;
      case 1139: style->names.macFullName = textOf(); break;
      case 1140: keyword(*this, ku::nameIdKeyword(19).c_str(), textOf()); break;
      case 1261:
      case 1262:
      case 1263: {
        textOf();
        // An empty program leaves both places untouched. Otherwise the same bytes go into the raw
        // table and the hinting, and code that changes one must keep the other in step.
        if (ok && !text.empty()) {
          const char* tag = key == 1261 ? "cvt" : key == 1262 ? "prep" : "fpgm";
          font->rawTables[tag] = text;
          (key == 1261 ? hinting.cvt : key == 1262 ? hinting.prep : hinting.fpgm) = text;
        }
        break;
      }
      case 1265: {
        if (length % 4) return fail("its length is not a multiple of 4");
        textOf();
        // Four bytes make one entry, the ppem limit in the first two and the behaviour in the last
        // two, so a record of 8 bytes gives two entries.
        hinting.gasp.assign(length / 4, ku::GaspRecord());
        for (std::uint32_t i = 0; ok && i < length / 4; ++i) {
          const auto* p = reinterpret_cast<const std::uint8_t*>(text.data()) + 4 * i;
          hinting.gasp[i].maxPpem = std::uint16_t(little(p, 2));
          hinting.gasp[i].setBehavior(std::uint16_t(little(p + 2, 2)));
        }
        break;
      }
      case 1267: {
        const auto word = std::uint16_t(unsigned16());
        if (!ok) break;
        style->flags.selection = ot::FsSelection(word);
        // Either bit 0 or bit 0x200 (oblique) makes the style italic. Unlike item 80 of record
        // 1264, this record sets both flags outright, so a word of 0 clears them.
        style->flags.italic = (word & 1) ? true : (word & 0x200) != 0;
        style->flags.bold = (word & 0x20) != 0;
        break;
      }
      case 1270: {
        const double v = signed16();
        // Stored twice: as a value of its own, and on the importer as the fallback for the final
        // line gap.
        if (ok) style->metrics.values["hhea_line_gap"] = hheaLineGap = v;
        break;
      }
      case 1272: { const auto v = unsigned16(); if (ok) hinting.stemSnapLimit = std::int32_t(v); break; }
      case 1274: { const auto v = unsigned16(); if (ok) hinting.zonePpm = std::int32_t(v); break; }
      case 1275: { const auto v = unsigned16(); if (ok) hinting.codePpm = std::int32_t(v); break; }
      case 1276:
        featureText = std::make_unique<std::istringstream>(textOf());
        break;
      case 1277: {
        textOf();
        // The search starts at the second character, so a leading colon is not taken as the
        // separator. "_A: a b" stores the class "_A" with "a b"; a class with nothing but blanks
        // after its colon is not added.
        const std::size_t colon = text.find(':', 1);
        if (colon != std::string::npos) {
          const std::size_t start = text.find_first_not_of(" \t", colon + 1);
          if (start != std::string::npos) font->features.classes[text.substr(0, colon)] = text.substr(start);
        }
        break;
      }
      case 1278: { const double v = signed16(); if (ok) style->metrics.values["hhea_ascender"] = v; break; }
      case 1279: { const double v = signed16(); if (ok) style->metrics.values["hhea_descender"] = v; break; }
      case 1503: {
        const auto count = unsigned16();
        if (!ok) break;
        // The bounds are checked before the master list is sized from the number.
        if (count == 0 || count > 16) return fail("a master count of " + std::to_string(count));
        masterCount = int(count);
        designSpace.masters.resize(count, ku::Master{"", 1, ku::DesignPosition()});
        break;
      }
      case 1517:
        // One value per master; nothing in the model reads it.
        noteLeftOut("per-master values");
        // The body must still be passed over, or the next record head would be read from the
        // middle of it.
        skipBody(length);
        break;
      case 1530:
      case 1531:
      case 1532:
      case 1533: {
        static const char* const kNames[] = {"bvn", "obn", "fbn", "fobn"};
        const auto v = unsigned16();
        // The names follow the keys from 1530 on. The halving drops the remainder, so 7 is stored
        // as 3.
        if (ok) hinting.values[kNames[key - 1530]] = std::int32_t(v / 2);
        break;
      }
      case 1534:
      case 1535: {
        const auto v = unsigned16();
        if (ok) (key == 1534 ? hinting.psHorizontalStems : hinting.psVerticalStems).resize(v);
        break;
      }
      case 1604: { const auto v = unsigned16(); if (ok) hinting.ttSetting = std::int32_t(v); break; }
      case 2014: {
        if (length < 4) return fail("a raw table without its tag");
        textOf();
        std::string tag = text.substr(0, 4);
        // Short tags are cut at their zero byte, so "cvt" padded with a zero lands under the same
        // key that record 1261 uses.
        tag = tag.substr(0, tag.find('\0'));
        font->rawTables[tag] = text.substr(4);
        break;
      }
      case 2021: {
        std::uint8_t b[16] = {};
        ok = readFixed(length, 16, b);
        if (!ok) break;
        style->coding.unicodeRanges.resize(128);
        // Bit i of word k becomes entry 32 * k + i: bit 25 of word 1 is entry 57.
        for (int k = 0; k < 4; ++k)
          for (int i = 0; i < 32; ++i) style->coding.unicodeRanges[std::size_t(32 * k + i)] = (little(b + 4 * k, 4) >> i) & 1;
        break;
      }
      case 2022: { const auto v = unsigned16(); if (ok) style->options.mwfFlag = v != 0; break; }
      case 2025: keyword(*this, "note", textOf()); break;
      case 2026:
        c.classFlags = textOf();
        c.hasClassFlags = true;
        break;
      case 2032: { const double v = signed16(); if (ok) style->values["last_metric"] = std::int32_t(v); break; }
      case 2033: keyword(*this, "dict", textOf()); break;
      case 1068:
      case 1136:
      case 1138:
      case 1141:
      case 1255:
      case 1264:
      case 1266:
      case 1268:
      case 1269:
      case 1271:
      case 1273:
      case 1524: {
        // These records are loaded whole, and their readers work inside that copy. A reader that
        // stops early, as readTrueTypeInfo does on an unknown code, leaves the stream at the next
        // record head.
        Body body;
        if (!readBody(length, body)) return false;
        switch (key) {
          case 1068: {
            std::int32_t n = 0;
            if (!body.count(n)) return fail("its count exceeds the record");
            break;
          }
          case 1136:
            noteLeftOut("font header records");
            break;
          case 1138:
            break;
          case 1141:
            noteLeftOut("cmap records");
            break;
          case 1255: ok = readTrueTypeZones(body, *this); break;
          case 1264: ok = readTrueTypeInfo(body, *this); break;
          case 1266: ok = readStemPpms(body, *this, 2, 2, true); break;
          case 1268: ok = readStemPpms(body, *this, 2, 4, true); break;
          case 1269: ok = readTrueTypeStems(body, *this); break;
          case 1271: ok = readVdmx(body, *this); break;
          case 1273: ok = readZoneDeltas(body, *this); break;
          case 1524: ok = readStemPpms(body, *this, 1, 1, false); break;
          default: break;
        }
        break;
      }
      case 1501:
        noteLeftOut("second encoding");
        skipBody(length);
        break;
      case 2016:
        noteLeftOut("style byte data");
        skipBody(length);
        break;
      default:
        skipBody(length);
        break;
    }
    if (!ok) return false;
    if (!*in) return fail("the file ends inside the record");
    // Tested after the switch, so that the body of record 513 is consumed before the section ends.
    if (key == 513) break;
  }

  // The collected names, settled now that the section is whole.
  Target naming(*style);
  // The parts are joined as plain numbers without padding: 1 and 5 give "1.5".
  style->names.version = std::to_string(c.versionMajor) + "." + std::to_string(c.versionMinor);
  style->names.postScriptName = c.postScript;
  // The first name that is not empty wins: family, menu name, then the PostScript name up to its
  // hyphen. "Sample-Bold" gives "Sample", and a name without a hyphen is used whole.
  if (!c.family.empty())
    style->names.family = c.family;
  else if (!c.menu.empty())
    style->names.family = c.menu;
  else
    style->names.family = c.postScript.empty() ? "Untitled" : c.postScript.substr(0, c.postScript.find('-'));
  style->names.style = !c.styleName.empty()        ? c.styleName
                       : !c.preferredStyle.empty() ? c.preferredStyle
                                                   : naming.styleName(31);
  // Derived here because record 1267 and item 80 may each change the flags while the records are
  // read.
  style->names.legacyStyle = style->flags.bold && style->flags.italic ? "Bold Italic"
                             : style->flags.bold                      ? "Bold"
                             : style->flags.italic                    ? "Italic"
                                                                      : "Regular";
  style->names.legacyFamily = !c.styleGroup.empty() ? c.styleGroup
                              : !c.menu.empty()     ? c.menu
                                                    : naming.legacyFamilyName(31);
  // Position and thickness come from separate records in either order, so the shift waits until
  // both are known. A position of -100 with a thickness of 50 becomes -75.
  style->metrics.underlinePosition += 0.5 * style->metrics.underlineThickness;
  style->completeNames();
  // Brings the gap from the units of item 58 to those of the style: with 2000 against 1000 the
  // factor is 2, and a gap of 90 becomes 180. Without item 58 the factor is 1, which also avoids
  // dividing by zero.
  const double k = headUnitsPerEm != 0 ? style->metrics.unitsPerEm / headUnitsPerEm : 1.0;
  // A typographic gap other than zero takes precedence over the one from record 1270.
  style->metrics.lineGap = typoLineGap != 0 ? k * typoLineGap : k * hheaLineGap;

  if (c.hasClassFlags) {
    Body body;
    body.buffer.attach(c.classFlags.data(), std::int32_t(c.classFlags.size()));
    body.size = std::uint32_t(c.classFlags.size());
    std::int32_t n = 0;
    if (!body.count(n, 3)) return fail("the class flags' count exceeds the record");
    for (std::int32_t i = 0; i < n; ++i) {
      const std::string name = body.string();
      const std::uint32_t flags = std::uint32_t(body.number());
      body.number();
      // An entry counts only if its name is "_" plus at least one character and a class of that
      // name was read. All its fields have been consumed by now, so skipping it does not disturb
      // the next one.
      if (name.size() < 2 || name[0] != '_' || !font->features.classes.count(name)) continue;
      for (int side = 0; side < 2; ++side) {
        // 0x400 puts the class in list 0 and 0x800 in list 1; 0xC00 puts it in both.
        if (!(flags & (side ? 0x800u : 0x400u))) continue;
        auto& list = font->features.classNameLists[side];
        // A name listed twice in the record is entered once, at its first place.
        if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
      }
    }
  }
  return bool(*in);
}

// Reads pairs of a code byte and a number into the style's options. Code 100, an unknown code or
// the end of the body stops the reading, and the result is true in each case; options stored up to
// then remain.
bool ImportMwf::readOptions(Body& body) {
  ku::Options::Font& o = style->options;
  ku::Options::OpenType& ot = o.openType;
  ku::Options::Type1& t1 = o.type1;
  // Paired index by index with kFurtherCodes: code 44 is at index 6 and sets unusedFlags[6]. A
  // change to one table needs the same change in the other.
  bool* const furtherFlags[12] = {&ot.unusedFlags[0], &ot.unusedFlags[1], &ot.unusedFlags[2], &ot.unusedFlags[3],
                                  &ot.unusedFlags[4], &ot.unusedFlags[5], &ot.unusedFlags[6], &ot.unusedFlags[7],
                                  &ot.unusedFlags[8], &ot.unusedFlags[9], &ot.unusedFlags[10], &ot.unusedFlags[11]};
  static const int kFurtherCodes[12] = {25, 26, 27, 28, 29, 30, 44, 51, 32, 33, 46, 42};
  // Paired with kT1Codes in the same way. The null entry matches code 41, whose value is kept as a
  // whole number instead of a flag.
  bool* const t1Flags[8] = {&t1.ascii, nullptr, &t1.hexEexec, &t1.type2, &t1.writeNotice, &t1.shortLeadIn, &t1.flex,
                            &t1.decompose};
  static const int kT1Codes[8] = {37, 41, 35, 36, 47, 45, 38, 43};
  while (!body.atEnd()) {
    const std::uint32_t code = body.byte();
    // Tested before the value is read, because the end code carries none.
    if (code == 100) break;
    const std::int32_t v = body.number();
    // Stays true for codes 18, 31 and 34 as well: their value is read and dropped, and the loop
    // goes on.
    bool known = true;
    if (code == 1 || code == 2) {
      o.leadInts[code - 1] = v;
    } else if (code >= 3 && code <= 5) {
      o.leadRecord[code - 3] = v;
    } else if (code >= 6 && code <= 11) {
      std::int32_t* ints[] = {&o.t1Autohint.minSegmentH, &o.t1Autohint.minSegmentV, &o.t1Autohint.minStemH,
                              &o.t1Autohint.minStemV,    &o.t1Autohint.maxStemH,    &o.t1Autohint.maxStemV};
      *ints[code - 6] = v;
    } else if (code == 12 || code == 13) {
      (code == 12 ? o.t1Autohint.maxRatioH : o.t1Autohint.maxRatioV) = v / 10000.0;
    } else if (code == 20) {
      // The low eight bits are dropped, so 0x300 passes 3 on.
      o.ttAutohint.setFlags(std::uint32_t(v) >> 8);
    } else if (code == 16 || code == 17 || code == 19) {
      (code == 16 ? ot.unused10 : code == 17 ? ot.unused11 : ot.unused13) = v;
    } else if (code >= 21 && code <= 24) {
      bool* flags[] = {&ot.cff, &ot.unused3, &ot.sbix, &ot.useCffBuilder};  // codes 21, 22, 23, 24
      *flags[code - 21] = v != 0;
    } else if (code == 18 || code == 31 || code == 34) {
    } else if (code == 48) {
      // Bits 0 to 5 fill the first six flags and bit 12 the seventh; the bits between are ignored.
      // 0x1001 sets flags 0 and 6.
      for (int i = 0; i < 6; ++i) o.trailFlags[i] = (v >> i) & 1;
      o.trailFlags[6] = (v >> 12) & 1;
    } else if (code == 49 || code == 50) {
      o.trailRecordInts[code - 49] = v;
    } else if (code == 39 || code == 40) {
      o.trailInts[code - 39] = v;
    } else if (code == 14 || code == 114 || code == 15 || code == 115) {
      const int slot = code == 14 ? 0 : code == 114 ? 1 : code == 15 ? 2 : 3;
      // The low 16 bits are taken as a signed number, so 65535 is stored as -1.
      o.trailWords[slot] = std::int16_t(v & 0xFFFF);
    } else {
      // Whatever none of the branches above claimed is unknown until one of the two tables lists
      // it.
      known = false;
      for (int i = 0; i < 12; ++i)
        if (int(code) == kFurtherCodes[i]) *furtherFlags[i] = v != 0, known = true;
      for (int i = 0; i < 8; ++i)
        if (int(code) == kT1Codes[i]) {
          if (t1Flags[i])
            *t1Flags[i] = v != 0;
          else
            t1.unusedInt = v;
          known = true;
        }
    }
    if (!known) break;
  }
  return true;
}

}  // namespace mwf
