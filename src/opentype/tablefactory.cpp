#include "opentype/tablefactory.h"

#include <map>

namespace ot {

namespace {
// Function-local so registrations from other files' static objects find it
// constructed whatever the initialisation order.
std::map<Tag, TableCreator>& registry() {
  static std::map<Tag, TableCreator> creators;
  return creators;
}
}  // namespace

void registerTableClass(const Tag& tag, TableCreator creator) { registry()[tag] = creator; }

TableCreator findTableClass(const Tag& tag) {
  auto it = registry().find(tag);
  return it == registry().end() ? nullptr : it->second;
}

}  // namespace ot
