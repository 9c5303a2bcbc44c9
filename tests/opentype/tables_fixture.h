#pragma once

// Helpers shared by the table tests: real fonts loaded into a font file,
// tables read from and written to byte strings, a stand-in outline table
// and fontTools queries.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model/glyph.h"
#include "model/programlog.h"
#include "model/object.h"
#include "otcore/exception.h"
#include "opentype/sfnt/fontfile.h"
#include "otcore/stream.h"
#include "opentype/sfnt/table.h"
#include "testsupport.h"

namespace fonts = testsupport::fonts;

namespace tables_fixture {

using testsupport::codeOf;
using testsupport::LogCapture;

inline const char* const kDejaVu = fonts::kDejaVuSans;
inline const char* const kLiberation = fonts::kLiberationSans;
inline const char* const kLato = fonts::kLato;

using testsupport::be;
using testsupport::readFile;
using testsupport::u16;
using testsupport::u32;

// Writes the table to a fresh string.
inline std::string putBytes(ot::Table& table) {
  std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
  ot::Stream stream(&out);
  table.put(&stream);
  return out.str();
}

// A font file whose input holds `data` (a whole font or nothing at all);
// tables are added by the test.
class MemoryFont {
public:
  explicit MemoryFont(std::string data = std::string())
      : data_(std::move(data), std::ios::in | std::ios::binary), file(&data_) {}

  // Reads `bytes` into a new table of the font file's own class for `tag`.
  template <class T>
  T* getFrom(const ot::Tag& tag, const std::string& bytes) {
    auto owned = file.createTable(tag);
    auto* table = dynamic_cast<T*>(owned.get());
    EXPECT_NE(table, nullptr) << tag.str();
    file.insertTable(std::move(owned));
    read(*table, bytes);
    return table;
  }
  // Reads `bytes` into `table` through a stream of their own.
  static void read(ot::Table& table, const std::string& bytes) {
    std::istringstream in(bytes, std::ios::in | std::ios::binary);
    ot::Stream stream(&in, nullptr);
    table.offset = 0;
    table.length = static_cast<uint32_t>(bytes.size());
    table.get(&stream);
  }
  template <class T>
  T* make(const ot::Tag& tag) {
    return dynamic_cast<T*>(file.newTable(tag));
  }

private:
  std::istringstream data_;

public:
  ot::FontFile file;
};

// A real font: its directory read, tables pending until asked for.
class RealFont {
public:
  explicit RealFont(const std::string& path) : bytes(readFile(path)), in_(bytes), file(&in_) {
    EXPECT_FALSE(bytes.empty()) << path;
    file.read();
  }
  // The table's bytes as they stand in the file.
  std::string tableBytes(const ot::Tag& tag) {
    ot::Table* t = file.getTable(tag);
    EXPECT_NE(t, nullptr) << tag.str();
    return t ? bytes.substr(t->offset, t->length) : std::string();
  }
  template <class T>
  T* load(const ot::Tag& tag) {
    return dynamic_cast<T*>(file.getTable(tag, true));
  }

  std::string bytes;

private:
  std::istringstream in_;

public:
  ot::FontFile file;
};

// Stands in for the outline table: hands out a glyph vector it owns.
class GlyphTable : public ot::Table {
public:
  explicit GlyphTable(const ot::Tag& tag = "glyf") : ot::Table(tag, nullptr) { state = kRead; }
  ~GlyphTable() override {
    for (ku::Glyph* g : glyphs)
      if (g) g->remove();
  }
  std::vector<ku::Glyph*>* glyphVector() override { return &glyphs; }
  // Appends a glyph with that name (none for a null name) and returns it.
  ku::Glyph* add(const char* name) {
    ku::Glyph* g = nullptr;
    if (name) {
      g = new ku::Glyph;
      g->name = name;
    }
    glyphs.push_back(g);
    return g;
  }
  std::vector<ku::Glyph*> glyphs;
};

inline GlyphTable* addGlyphTable(ot::FontFile& file, const ot::Tag& tag = "glyf") {
  auto table = std::make_unique<GlyphTable>(tag);
  GlyphTable* result = table.get();
  file.insertTable(std::move(table));
  return result;
}

// Runs a fontTools snippet with `font` bound to the opened font and
// returns what it prints.
inline std::string fontTools(const std::string& path, const std::string& snippet) {
  std::string script = "from fontTools.ttLib import TTFont\nfont = TTFont('" + path + "')\n" + snippet;
  std::string command = "/usr/bin/python3 -c \"$KESTREL_PY\" 2>/dev/null";
  setenv("KESTREL_PY", script.c_str(), 1);
  return testsupport::run(command).second;
}

}  // namespace tables_fixture
