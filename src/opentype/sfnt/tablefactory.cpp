#include "opentype/sfnt/tablefactory.h"

#include <type_traits>

#include "opentype/cff/tcff.h"
#include "opentype/sfnt/tbinary.h"
#include "opentype/tables/tcmap.h"
#include "opentype/tables/tcolr.h"
#include "opentype/tables/tebdt.h"
#include "opentype/tables/teblc.h"
#include "opentype/tables/tgasp.h"
#include "opentype/tables/tglyf.h"
#include "opentype/tables/tgvar.h"
#include "opentype/tables/thdmx.h"
#include "opentype/tables/thead.h"
#include "opentype/tables/thhea.h"
#include "opentype/tables/thmtx.h"
#include "opentype/tables/tkern.h"
#include "opentype/tables/tloca.h"
#include "opentype/tables/tltsh.h"
#include "opentype/tables/tmaxp.h"
#include "opentype/tables/tname.h"
#include "opentype/tables/tos2.h"
#include "opentype/tables/tpost.h"
#include "opentype/tables/tsbix.h"
#include "opentype/tables/tsvg.h"
#include "opentype/tables/tvdmx.h"
#include "opentype/tables/tvhea.h"

namespace ot {

namespace {

template <class T>
std::unique_ptr<Table> make(const Tag& tag, FontFile* fontFile) {
  static_assert(std::is_base_of_v<Table, T>, "a table class derives from ot::Table");
  if constexpr (std::is_constructible_v<T, const Tag&, FontFile*>)
    return std::make_unique<T>(tag, fontFile);
  else
    return std::make_unique<T>();
}

struct TableClass {
  const char* tag;
  TableCreator create;
};

// Every tag with a class of its own. Tables kept as opaque bytes that the
// writer still handles by name (hinting programs, layout) are tBinary.
constexpr TableClass kTableClasses[] = {
    {"head", &make<tHead>}, {"hhea", &make<tHhea>}, {"maxp", &make<tMaxp>},   {"hmtx", &make<tHmtx>},
    {"loca", &make<tLoca>}, {"glyf", &make<tGlyf>}, {"CFF ", &make<tCff>},    {"OS/2", &make<tOS2>},
    {"cmap", &make<tCmap>}, {"name", &make<tName>}, {"post", &make<tPost>},   {"kern", &make<tKern>},
    {"gasp", &make<tGasp>}, {"hdmx", &make<tHdmx>}, {"cvt ", &make<tBinary>}, {"fpgm", &make<tBinary>},
    {"prep", &make<tBinary>}, {"GSUB", &make<tBinary>}, {"GPOS", &make<tBinary>}, {"GDEF", &make<tBinary>},
    {"BASE", &make<tBinary>}, {"JSTF", &make<tBinary>}, {"mort", &make<tBinary>}, {"morx", &make<tBinary>},
    {"fvar", &make<tFvar>},   {"gvar", &make<tGvar>},   {"LTSH", &make<tLtsh>},   {"vhea", &make<tVhea>},
    {"VDMX", &make<tVdmx>},   {"sbix", &make<tSbix>},   {"SVG ", &make<tSvg>},   {"COLR", &make<tColr>},   {"CPAL", &make<tCpal>},
    {"EBLC", &make<tEblc>},   {"CBLC", &make<tEblc>},   {"EBDT", &make<tEbdt>},   {"CBDT", &make<tEbdt>},
};

}  // namespace

TableCreator findTableClass(const Tag& tag) {
  for (const TableClass& entry : kTableClasses)
    if (Tag(entry.tag) == tag) return entry.create;
  return nullptr;
}

}  // namespace ot
