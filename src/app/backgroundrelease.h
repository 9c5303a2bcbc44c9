#pragma once

#include <thread>

#include "io/parser.h"

// Lets go of what a read leaves behind without holding the window: the
// faces of a large collection, most of which the package cache has no room
// for, take a second or more to free. Those that nothing but the parser
// holds are freed on a thread of their own, and the memory they held goes
// back to the system afterwards.
class BackgroundRelease {
 public:
  BackgroundRelease() = default;
  BackgroundRelease(const BackgroundRelease&) = delete;
  BackgroundRelease& operator=(const BackgroundRelease&) = delete;
  // Waits for the release under way.
  ~BackgroundRelease();

  // Takes the parser's references. A font or style that something else
  // holds too (the package cache, the preview), or a font sharing a glyph,
  // is let go here and now: its count belongs to this thread. The others
  // are reached from nowhere else, so their counts and their memory go to
  // the release thread. Waits for the release before it first. With
  // `returnMemory` the thread runs even when it has nothing to free: the
  // memory the caller freed goes back to the system too.
  void release(io::Parser::Held held, bool returnMemory = false);
  // Waits until everything handed over is freed. Any one thread may wait,
  // not only the one that hands over.
  void wait();

  // Whether `references` held by the caller are all that keep the font
  // alive and none of its glyphs, nor their outline data, is shared with
  // another font (a copy of a font shares the glyphs of the original, a
  // twin glyph its data): only then may another thread free it.
  static bool heldAlone(const ku::Font& font, int references);

 private:
  std::thread thread_;
};
