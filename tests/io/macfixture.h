/*
 * Assembles resource-fork and family-record bytes in memory, so tests can feed readers known input
 * or patch single fields of it. A list of resources goes through buildFork, which lays out data,
 * references and names, and then forkOf, which adds the header and map header. A family record is
 * built first, from a recipe and optionally a style-mapping table, and its bytes then become the
 * data of one resource. Offsets are computed from the sizes of the pieces, so the order of
 * concatenation and the arithmetic must change together.
 */
#pragma once

// Mac resource forks and family records built field by field for the tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "otcore/byteimage.h"
#include "testsupport.h"

namespace macfixture {

using testsupport::put16;
using testsupport::put32;
using testsupport::put8;

// Resources of equal type share one reference list, in input order. An empty name is written as no
// name; a longer one has a single length byte, so it must stay within 255 bytes.
struct Res {
  std::string type;
  std::uint16_t id;
  std::string name;
  std::string data;
};

// Header and map around resource data already laid out: the map's type
// list, reference lists and names.
inline std::string forkOf(const std::string& data, const std::string& typeList, const std::string& refs,
                          const std::string& names = {}) {
  std::string map(24, '\0');
  // Both offsets count from the start of the map: 24 zero bytes plus these two fields make 28,
  // where the type list begins.
  put16(map, 28);
  put16(map, static_cast<std::uint32_t>(28 + typeList.size() + refs.size()));
  map += typeList + refs + names;
  std::string fork;
  put32(fork, 256);
  put32(fork, static_cast<std::uint32_t>(256 + data.size()));
  put32(fork, static_cast<std::uint32_t>(data.size()));
  put32(fork, static_cast<std::uint32_t>(map.size()));
  fork.resize(256, '\0');
  return fork + data + map;
}

// A resource fork in the classic layout: header, data, map (type list,
// reference lists, names).
inline std::string buildFork(const std::vector<Res>& resources) {
  std::string data;
  std::vector<std::uint32_t> offsets;
  for (const Res& r : resources) {
    // Each offset points at the length prefix, relative to the data area: two 4-byte resources get
    // 0 and 8.
    offsets.push_back(static_cast<std::uint32_t>(data.size()));
    put32(data, static_cast<std::uint32_t>(r.data.size()));
    data += r.data;
  }
  std::vector<std::string> types;
  for (const Res& r : resources)
    if (std::find(types.begin(), types.end(), r.type) == types.end()) types.push_back(r.type);
  std::string typeList, refs, names;
  // Counts here and in each type entry are stored as one less than the real number, so at least
  // one resource is needed.
  put16(typeList, static_cast<std::uint32_t>(types.size() - 1));
  // Reference lists are addressed from the start of the type list. With two types the first list
  // is at 2 + 16 = 18; if it holds one 12-byte reference, the second is at 30.
  const std::size_t refBase = 2 + 8 * types.size();
  for (const std::string& t : types) {
    std::size_t count = 0;
    const std::size_t at = refBase + refs.size();
    for (std::size_t i = 0; i < resources.size(); ++i) {
      const Res& r = resources[i];
      if (r.type != t) continue;
      ++count;
      put16(refs, r.id);
      if (r.name.empty()) {
        put16(refs, 0xFFFF);
      } else {
        put16(refs, static_cast<std::uint32_t>(names.size()));
        put8(names, static_cast<std::uint32_t>(r.name.size()));
        names += r.name;
      }
      put8(refs, 0);
      // Data stays in input order while references are grouped by type, hence the lookup by the
      // original index.
      testsupport::put24(refs, offsets[i]);
      put32(refs, 0);
    }
    testsupport::putTag(typeList, t);
    put16(typeList, static_cast<std::uint32_t>(count - 1));
    put16(typeList, static_cast<std::uint32_t>(at));
  }
  return forkOf(data, typeList, refs, names);
}

inline std::shared_ptr<const ot::ByteImage> imageOf(const std::string& bytes) {
  return ot::ByteImage::ofBytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

// A FOND: header, association table, then optional kerning, width and
// style-mapping tables.
struct FondRecipe {
  std::uint16_t first = 32, last = 255, leading = 0;
  std::vector<std::array<std::uint16_t, 3>> fonts;  // size, style, id
  std::string kerning;                             // the table after its offset
  std::string widths;
  std::string styleMap;
  std::string afterAssociation;  // an offset table and what it points at
  std::uint16_t version = 2;
};

inline std::string buildFond(const FondRecipe& recipe) {
  std::string assoc;
  // Also a count less one, so a recipe needs at least one font.
  put16(assoc, static_cast<std::uint32_t>(recipe.fonts.size() - 1));
  for (const auto& f : recipe.fonts)
    for (std::uint16_t v : f) put16(assoc, v);
  assoc += recipe.afterAssociation;
  // The association table follows the 52-byte header. One font makes it 8 bytes, so the next table
  // starts at 60; an absent table gets offset 0 and takes no space.
  std::uint32_t at = static_cast<std::uint32_t>(52 + assoc.size());
  const std::uint32_t widthOffset = recipe.widths.empty() ? 0 : at;
  at += static_cast<std::uint32_t>(recipe.widths.size());
  const std::uint32_t kernOffset = recipe.kerning.empty() ? 0 : at;
  at += static_cast<std::uint32_t>(recipe.kerning.size());
  const std::uint32_t styleOffset = recipe.styleMap.empty() ? 0 : at;
  std::string s;
  put16(s, 0);
  put16(s, 128);
  put16(s, recipe.first);
  put16(s, recipe.last);
  // Fixed point with 4096 to the unit: 0x0C00 is 3072/4096.
  put16(s, 0x0C00);  // ascent 0.75
  put16(s, 0xFC00);  // descent -0.25
  put16(s, recipe.leading);
  put16(s, 0x1000);
  put32(s, widthOffset);
  put32(s, kernOffset);
  put32(s, styleOffset);
  s += std::string(18 + 4, '\0');
  put16(s, recipe.version);
  // The offsets above assume this header size, so an added or removed field must fail here.
  EXPECT_EQ(s.size(), 52u);
  return s + assoc + recipe.widths + recipe.kerning + recipe.styleMap;
}

// Index bytes are string numbers counted from 1, and 0 leaves a style unset. Missing entries stay
// 0 and those past 48 are dropped. A suffix string may itself consist of string numbers, such as
// "\x06\x05" for the sixth and then the fifth.
inline std::string styleMapTable(const std::vector<std::uint8_t>& index, const std::vector<std::string>& strings) {
  std::string s;
  put16(s, 0);
  put32(s, 0);
  put32(s, 0);
  std::string bytes(48, '\0');
  for (std::size_t i = 0; i < index.size() && i < 48; ++i) bytes[i] = static_cast<char>(index[i]);
  s += bytes;
  // Unlike the other counts, this one is stored as it is.
  put16(s, static_cast<std::uint32_t>(strings.size()));
  for (const std::string& t : strings) {
    put8(s, static_cast<std::uint32_t>(t.size()));
    s += t;
  }
  return s;
}

}  // namespace macfixture
