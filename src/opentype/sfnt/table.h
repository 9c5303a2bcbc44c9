#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "otcore/reader.h"
#include "otcore/stream.h"
#include "otcore/tagobject.h"

namespace ku {
class Glyph;
}

namespace ot {

class FontFile;

// The bytes of one table as its reader sees them, fetched once. Copies share
// the bytes, so a reader made from them stays valid while any copy lives:
// the font file keeps the bytes of its tables, a table read from a stream
// handed to its get keeps them while it reads.
class TableBytes {
public:
  TableBytes() = default;
  explicit TableBytes(std::vector<uint8_t> bytes) {
    auto held = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    bytes_ = std::span<const uint8_t>(*held);
    owner_ = std::move(held);
  }
  // A window on bytes `owner` keeps alive (a file image), not copied.
  TableBytes(std::shared_ptr<const void> owner, std::span<const uint8_t> bytes)
      : owner_(std::move(owner)), bytes_(bytes) {}

  // A reader over all of the bytes (an empty one when there are none).
  Reader reader() const { return Reader(bytes_); }
  std::size_t size() const { return bytes_.size(); }

private:
  std::shared_ptr<const void> owner_;
  std::span<const uint8_t> bytes_;
};

// One sfnt table. The base class holds what the table directory knows about
// it and its load state; subclasses read (get), recalculate from the font
// model (recalc) and write (put) their format. A table without a class of
// its own is a plain Table: it stays pending and is copied byte for byte
// when written.
//
// Stream arguments may be null: get then reads the bytes the owning font
// file holds for the table, put and pad write to its output. A get given a
// stream takes `length` bytes at `offset` of it, so a table's bytes need not
// start at 0 of the stream. Either way a table reader works on an ot::Reader
// over exactly the table's bytes (see fetch).
class Table : public TagObject {
public:
  // Load states. There is no state 1.
  enum State : int {
    kConstructed = 0,   // no defaults set (plain Table, empty tBinary, kern, SVG)
    kNew = 2,           // class defaults, or a recalc under way or failed
    kRead = 3,          // fields hold what the bytes say
    kPending = 4,       // listed in a source directory, not loaded yet
    kRecalculated = 5,  // rebuilt from the font model
    kWritten = 6,       // put succeeded
  };

  Table() = default;
  Table(const Tag& tag, FontFile* fontFile) : TagObject(tag), fontFile(fontFile) {}
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;
  ~Table() override = default;

  // Reads the table (base: nothing).
  virtual void get(Stream* stream);
  // Writes the table. Base: raw copy of `length` bytes at `offset` from the
  // owning font file's input, in chunks of at most 4096 bytes; Exception 3
  // without a font file, 5 unless pending, 2 without input, 6 without
  // output. The state is left as it is.
  virtual void put(Stream* stream);
  // Rebuilds the table from the font model (base: nothing).
  virtual void recalc();
  // Makes the table usable before it is written or consulted: written or
  // recalculated tables are; a pending one is loaded; a read one is;
  // anything else is recalculated. True when usable.
  virtual bool prepare();
  // Zero bytes up to a multiple of 4 of the output position.
  virtual void pad(Stream* stream);

  // The outline tables (glyf, CFF) hand out their glyph vector through this
  // (indexed by glyph index, entries owned by the table); null for every
  // other table. FontFile::glyphList uses it.
  virtual std::vector<ku::Glyph*>* glyphVector() { return nullptr; }

  // The table's bytes for its reader: `length` bytes at `offset` of
  // `stream`, or with a null stream the font file's bytes of this table
  // (FontFile::tableBytes). Exception 2 when there is no source or it does
  // not hold all of them.
  TableBytes fetch(Stream* stream) const;
  // As fetch, but a given stream that ends early yields the bytes it holds
  // (the stream is left usable) instead of an error.
  TableBytes fetchUpTo(Stream* stream) const;

  // Resolve an output stream argument: the argument itself, else the font
  // file's output (Exception 6 when there is none).
  Stream& outputStream(Stream* stream) const;

  uint32_t offset = 0;    // start in the source stream (directory offset + base)
  uint32_t length = 0;    // bytes (directory; on output, bytes written)
  uint32_t checksum = 0;  // directory checksum (on output, over the written bytes)
  int state = kConstructed;
  FontFile* fontFile = nullptr;  // the container that made the table; not owned
};

// Copies `length` bytes found at the absolute `offset` of `from` to the
// output of `to`, in chunks of at most 4096 bytes. Exception 2 when the
// source is unusable or ends early, 6 when the destination is unusable.
void copyBytes(Stream& from, uint32_t offset, uint32_t length, Stream& to);

// Exactly `length` bytes found at the absolute `offset` of `from`'s input.
// Exception 2 when the input is unusable or ends early.
std::vector<uint8_t> readBytes(Stream& from, uint64_t offset, uint32_t length);
// The same, but a source that ends early gives the bytes up to its end and
// is left usable.
std::vector<uint8_t> readBytesUpTo(Stream& from, uint64_t offset, uint32_t length);

}  // namespace ot
