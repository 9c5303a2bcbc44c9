// kestrel-dev dump-sfnt: the table directory and the key fields of a font's
// header tables as plain "table.field value" lines, for comparison with
// fontTools (tests/opentype/dump_sfnt_check.py).
#include "dump_sfnt.h"

#include <array>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "otcore/exception.h"
#include "opentype/sfnt/fontfile.h"
#include "opentype/tables/thead.h"
#include "opentype/tables/thhea.h"
#include "opentype/tables/tmaxp.h"
#include "opentype/tables/tname.h"
#include "opentype/tables/tos2.h"
#include "opentype/tables/tpost.h"

namespace {

void field(const char* table, const char* name, long long value) {
  std::printf("%s.%s %lld\n", table, name, value);
}

void hexField(const char* table, const char* name, uint32_t value) {
  std::printf("%s.%s 0x%08" PRIX32 "\n", table, name, value);
}

// A text as a JSON string literal: quotes, backslashes and control
// characters escaped, UTF-8 passed through.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
      out += buffer;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

void dumpHead(const ot::tHead& t) {
  const char* n = "head";
  hexField(n, "version", t.version);
  hexField(n, "fontRevision", t.fontRevision);
  hexField(n, "checkSumAdjustment", t.checkSumAdjustment);
  hexField(n, "magicNumber", t.magicNumber);
  field(n, "flags", t.flags.toWord());
  field(n, "unitsPerEm", t.unitsPerEm);
  field(n, "created", ot::tHead::macSecondsLocal(t.created));
  field(n, "xMin", t.xMin);
  field(n, "yMin", t.yMin);
  field(n, "xMax", t.xMax);
  field(n, "yMax", t.yMax);
  field(n, "macStyle", t.macStyle.toWord());
  field(n, "lowestRecPPEM", t.lowestRecPPEM);
  field(n, "fontDirectionHint", t.fontDirectionHint);
  field(n, "indexToLocFormat", t.indexToLocFormat);
  field(n, "glyphDataFormat", t.glyphDataFormat);
}

void dumpHhea(const ot::tHhea& t) {
  const char* n = "hhea";
  hexField(n, "version", t.version);
  field(n, "ascender", t.ascender);
  field(n, "descender", t.descender);
  field(n, "lineGap", t.lineGap);
  field(n, "advanceWidthMax", t.advanceWidthMax);
  field(n, "minLeftSideBearing", t.minLeftSideBearing);
  field(n, "minRightSideBearing", t.minRightSideBearing);
  field(n, "xMaxExtent", t.xMaxExtent);
  field(n, "caretSlopeRise", t.caretSlopeRise);
  field(n, "caretSlopeRun", t.caretSlopeRun);
  field(n, "caretOffset", t.caretOffset);
  field(n, "metricDataFormat", t.metricDataFormat);
  field(n, "numberOfHMetrics", t.numberOfHMetrics);
}

void dumpMaxp(const ot::tMaxp& t) {
  const char* n = "maxp";
  hexField(n, "version", t.version);
  field(n, "numGlyphs", t.numGlyphs);
  if (t.version != ot::tMaxp::kVersion1) return;
  field(n, "maxPoints", t.maxPoints);
  field(n, "maxContours", t.maxContours);
  field(n, "maxCompositePoints", t.maxCompositePoints);
  field(n, "maxCompositeContours", t.maxCompositeContours);
  field(n, "maxZones", t.maxZones);
  field(n, "maxTwilightPoints", t.maxTwilightPoints);
  field(n, "maxStorage", t.maxStorage);
  field(n, "maxFunctionDefs", t.maxFunctionDefs);
  field(n, "maxInstructionDefs", t.maxInstructionDefs);
  field(n, "maxStackElements", t.maxStackElements);
  field(n, "maxSizeOfInstructions", t.maxSizeOfInstructions);
  field(n, "maxComponentElements", t.maxComponentElements);
  field(n, "maxComponentDepth", t.maxComponentDepth);
}

template <std::size_t N>
void rangeWords(const char* name, const std::array<bool, N>& bits, int firstNumber) {
  for (std::size_t word = 0; word < N / 32; ++word) {
    uint32_t value = 0;
    for (std::size_t i = 0; i < 32; ++i)
      if (bits[32 * word + i]) value |= uint32_t(1) << i;
    std::string key = name + std::to_string(firstNumber + word);
    hexField("OS/2", key.c_str(), value);
  }
}

void dumpOS2(const ot::tOS2& t) {
  const char* n = "OS/2";
  field(n, "version", t.version);
  field(n, "xAvgCharWidth", t.xAvgCharWidth);
  field(n, "usWeightClass", t.usWeightClass);
  field(n, "usWidthClass", t.usWidthClass);
  // fsType as the table keeps it: the embedding level and bits 8 and 9.
  const int levelBits[] = {0, 2, 4, 8};
  field(n, "fsType",
        (t.embedding >= 0 && t.embedding <= 3 ? levelBits[t.embedding] : 0) |
            (t.noSubsetting ? 0x100 : 0) | (t.bitmapOnly ? 0x200 : 0));
  field(n, "ySubscriptXSize", t.ySubscriptXSize);
  field(n, "ySubscriptYSize", t.ySubscriptYSize);
  field(n, "ySubscriptXOffset", t.ySubscriptXOffset);
  field(n, "ySubscriptYOffset", t.ySubscriptYOffset);
  field(n, "ySuperscriptXSize", t.ySuperscriptXSize);
  field(n, "ySuperscriptYSize", t.ySuperscriptYSize);
  field(n, "ySuperscriptXOffset", t.ySuperscriptXOffset);
  field(n, "ySuperscriptYOffset", t.ySuperscriptYOffset);
  field(n, "yStrikeoutSize", t.yStrikeoutSize);
  field(n, "yStrikeoutPosition", t.yStrikeoutPosition);
  field(n, "sFamilyClass", t.sFamilyClass);
  std::printf("OS/2.panose %s\n", t.panose.toText().c_str());
  rangeWords("ulUnicodeRange", t.unicodeRange, 1);
  std::printf("OS/2.achVendID %s\n", quoted(t.achVendID).c_str());
  field(n, "fsSelection", t.fsSelection.toWord());
  field(n, "usFirstCharIndex", t.usFirstCharIndex);
  field(n, "usLastCharIndex", t.usLastCharIndex);
  field(n, "sTypoAscender", t.sTypoAscender);
  field(n, "sTypoDescender", t.sTypoDescender);
  field(n, "sTypoLineGap", t.sTypoLineGap);
  field(n, "usWinAscent", t.usWinAscent);
  field(n, "usWinDescent", t.usWinDescent);
  if (t.version < 1) return;
  rangeWords("ulCodePageRange", t.codePageRange, 1);
  if (t.version < 2) return;
  field(n, "sxHeight", t.sxHeight);
  field(n, "sCapHeight", t.sCapHeight);
  field(n, "usDefaultChar", t.usDefaultChar);
  field(n, "usBreakChar", t.usBreakChar);
  field(n, "usMaxContext", t.usMaxContext);
}

void dumpName(const ot::tName& t) {
  for (const ot::NameRecord& r : t.records)
    std::printf("name %d.%u.%u.%d %s\n", r.platform, r.encoding, r.language, r.nameID,
                quoted(r.text).c_str());
  for (const ot::LangTagRecord& r : t.langTagRecords)
    std::printf("nameLangTag %u %s\n", r.language, quoted(r.text).c_str());
}

void dumpPost(const ot::tPost& t) {
  const char* n = "post";
  hexField(n, "version", t.version);
  hexField(n, "italicAngle", t.italicAngle);
  field(n, "underlinePosition", t.underlinePosition);
  field(n, "underlineThickness", t.underlineThickness);
  field(n, "isFixedPitch", t.isFixedPitch);
  field(n, "minMemType42", t.minMemType42);
  field(n, "maxMemType42", t.maxMemType42);
  field(n, "minMemType1", t.minMemType1);
  field(n, "maxMemType1", t.maxMemType1);
}

// Loads the table with `tag` and dumps it; a table that is absent prints
// nothing, one that fails prints "<tag>.error <code>".
template <class T, class Dump>
void section(ot::FontFile& file, const char* tag, Dump dump) {
  if (!file.getTable(tag)) return;
  try {
    T* table = file.getTableAs<T>(tag, true);
    if (table)
      dump(*table);
    else
      std::printf("%s.error no table class\n", tag);
  } catch (const ot::Exception& e) {
    std::printf("%s.error %d\n", tag, e.code);
  }
}

}  // namespace

int dumpSfnt(int argc, char** argv) {
  if (argc != 1) {
    std::cerr << "usage: kestrel-dev dump-sfnt FILE\n";
    return 2;
  }
  const char* path = argv[0];
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "kestrel-dev: cannot open " << path << '\n';
    return 1;
  }
  char version[4] = {};
  in.read(version, 4);
  in.clear();
  in.seekg(0);
  try {
    ot::FontFile file(&in);
    if (!file.check()) {
      std::cerr << "kestrel-dev: " << path << " is not an sfnt font\n";
      return 1;
    }
    file.read();
    std::printf("sfntVersion 0x%02X%02X%02X%02X\n", uint8_t(version[0]), uint8_t(version[1]),
                uint8_t(version[2]), uint8_t(version[3]));
    std::printf("numTables %zu\n", file.tables.size());
    for (const auto& table : file.tables)
      std::printf("table '%s' offset %" PRIu32 " length %" PRIu32 " checksum 0x%08" PRIX32 "\n",
                  table->tag.str().c_str(), table->offset, table->length, table->checksum);
    section<ot::tHead>(file, "head", dumpHead);
    section<ot::tHhea>(file, "hhea", dumpHhea);
    section<ot::tMaxp>(file, "maxp", dumpMaxp);
    section<ot::tOS2>(file, "OS/2", dumpOS2);
    section<ot::tName>(file, "name", dumpName);
    section<ot::tPost>(file, "post", dumpPost);
  } catch (const ot::Exception& e) {
    e.print();
    return 1;
  }
  return 0;
}

