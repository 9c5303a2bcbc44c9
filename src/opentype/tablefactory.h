#pragma once

#include <initializer_list>
#include <memory>
#include <type_traits>

#include "opentype/table.h"

namespace ot {

// The table factory behind FontFile::createTable: a registry from tag to the
// function that makes that tag's table class. A tag nobody registered gets a
// plain Table, which is written back by raw copy.
//
// A table class registers itself in its own .cpp file:
//
//   namespace {
//   const ot::TableRegistration<ot::tHead> registration{"head"};
//   const ot::TableRegistration<ot::tEblc> registration{"EBLC", "CBLC"};
//   }
//
// The class needs a constructor (const Tag&, FontFile*) or a default
// constructor; either way the factory sets the tag and the back-pointer to
// the font file afterwards. kestrel_opentype is linked as a whole archive,
// so a registration is never dropped by the linker.
using TableCreator = std::unique_ptr<Table> (*)(const Tag& tag, FontFile* fontFile);

// Registers (or replaces) the creator for `tag`.
void registerTableClass(const Tag& tag, TableCreator creator);
// The creator registered for `tag`, or null.
TableCreator findTableClass(const Tag& tag);

template <class T>
struct TableRegistration {
  static_assert(std::is_base_of_v<Table, T>, "a table class derives from ot::Table");

  TableRegistration(std::initializer_list<const char*> tags) {
    for (const char* tag : tags) registerTableClass(Tag(tag), &create);
  }

  static std::unique_ptr<Table> create(const Tag& tag, FontFile* fontFile) {
    if constexpr (std::is_constructible_v<T, const Tag&, FontFile*>)
      return std::make_unique<T>(tag, fontFile);
    else
      return std::make_unique<T>();
  }
};

}  // namespace ot
