#pragma once

#include "otcore/tag.h"

namespace ot {

// Polymorphic base of everything keyed by a tag: sfnt tables and the layout
// scripts, languages and features.
class TagObject {
public:
  TagObject() = default;
  explicit TagObject(const Tag& tag) : tag(tag) {}
  virtual ~TagObject() = default;

  Tag tag;
};

}  // namespace ot
