#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

// A FreeType library instance for one command, done when it goes out of scope.
class Library {
public:
  Library() { error_ = FT_Init_FreeType(&library_); }
  ~Library() {
    if (!error_) FT_Done_FreeType(library_);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  FT_Error error() const { return error_; }
  FT_Library get() const { return library_; }

private:
  FT_Library library_ = nullptr;
  FT_Error error_ = 0;
};
