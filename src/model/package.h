#pragma once

#include <cstdint>

#include "model/font.h"
#include "model/object.h"
#include "model/style.h"

namespace ku {

// One loaded font as every subsystem passes it around: a shared reference
// to the font, a shared reference to one of its styles, and an identifier.
// Copying a package shares both objects, never copies them; each copy holds
// its own reference to each, released when the copy goes.
struct Package {
  Ref<Style> style;
  Ref<Font> font;
  // Keys the application's package cache and preview maps. Nothing makes it
  // unique: two packages made within one clock tick differ only by rand().
  std::uint32_t id = 0;

  // No font, no style, a fresh identifier (a throw-away argument for probes).
  Package();
  // Takes its own reference to each of the two (either may be null) and a
  // fresh identifier; the caller keeps the references it holds.
  Package(Style* sharedStyle, Font* sharedFont);

  // Draws a new identifier: the hash of the processor clock's "%X" text
  // plus rand().
  void generateId();
};

}  // namespace ku
