#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <list>
#include <map>
#include <memory>
#include <vector>

#include "opentype/core/reader.h"
#include "opentype/core/stream.h"
#include "opentype/sfnt/table.h"
#include "opentype/sfnt/tableserver.h"
#include "opentype/core/tag.h"

namespace ku {
class Glyph;
}
namespace ku::Options {
struct OTImport;
struct OpenType;
}  // namespace ku::Options
namespace ot_layout {
class GlyphOrder;
}

namespace ot {

// Tags in the order tables are taken from a table server.
inline constexpr const char kReadingOrder[] =
    "headhheamaxphmtxlocapostglyfCFF OS/2LTSHVDMXhdmxcmapfpgmprepcvt sbixkernnamegasp"
    "PCLTDSIGvheavmtxCBLCCBDTGDEFGPOSGSUBCOLRCPALSVG mortJSTFBASE";
// The physical order of table data in a written file. glyf precedes loca:
// writing glyf fills loca's offsets and chooses its format.
inline constexpr const char kWritingOrder[] =
    "headhheamaxpOS/2hmtxLTSHVDMXhdmxcmapfpgmprepcvt glyflocaCFF kernnamepostgasp"
    "PCLTDSIGvheavmtxEBDTEBLCbdatblocEBSCGDEFGPOSGSUBmortJSTFBASEsbixCOLRCPALCBDTCBLC"
    "SVG fvargvar";

// Export progress: (stage, percentage) -> true to cancel. Stored here by the
// OpenType writer; the container itself never calls it.
using ProgressCallback = std::function<bool(int stage, int percent)>;

// The in-memory sfnt: a list of tables plus where they come from and where
// they go. Reads the offset table and directory and loads tables lazily,
// each table's bytes read from the input once and held for its readers;
// takes tables from a TableServer instead; writes a complete sfnt (header,
// directory sorted by tag, data in kWritingOrder with 4-byte padding,
// checksums, head.checkSumAdjustment). Also the table factory.
class FontFile {
public:
  enum OutlineKind : uint32_t { kTrueType = 0, kCff = 1 };

  // Reading: input on `input`, no output.
  explicit FontFile(std::istream* input);
  // Reading and writing the same bytes: input and output both hold both
  // faces of `io`, so written bytes can be read back.
  explicit FontFile(std::iostream* io);
  // Tables come from `server` (not owned); no streams.
  explicit FontFile(TableServer* server);
  FontFile(const FontFile&) = delete;
  FontFile& operator=(const FontFile&) = delete;
  virtual ~FontFile();

  // Replaces the output by a stream on both faces of `io` (null: neither).
  void setOutput(std::iostream* io);

  // --- factory and table list ---------------------------------------------
  // A new table object for `tag` (see tablefactory.h), with the tag and a
  // back-pointer to this file; a plain Table for unregistered tags.
  virtual std::unique_ptr<Table> createTable(const Tag& tag);
  // createTable + insertTable.
  virtual Table* newTable(const Tag& tag);
  // Takes `table`: replaces a table with the same tag in place, else appends.
  // A table without a font file gets this one. Null gives null.
  virtual Table* insertTable(std::unique_ptr<Table> table);

  // The first table with `tag`, or null. With `load`: a read table is
  // returned; a pending one is loaded (a failure is logged); anything not
  // read after that raises Exception 20.
  Table* getTable(const Tag& tag, bool load = false);
  // getTable with a cast to the table class; null when absent or of
  // another class.
  template <class T>
  T* getTableAs(const Tag& tag, bool load = false) {
    return dynamic_cast<T*>(getTable(tag, load));
  }
  // Position of the table in `tables` (tables.end() when absent); no loading.
  std::list<std::unique_ptr<Table>>::iterator findTable(const Tag& tag);
  // Deletes the first table with `tag`; nothing when absent.
  void removeTable(const Tag& tag);

  // The glyph vector of the outline table (CFF when outlineKind is kCff,
  // else glyf) after preparing it; null when absent or not preparable.
  std::vector<ku::Glyph*>* glyphList();

  // --- reading and writing --------------------------------------------------
  // Format probe: true for a well-formed sfnt header whose head table has
  // the magic number; Exception 2 only when the input cannot be read.
  virtual bool check();
  // Loads one table: its get with a null stream, so it reads the bytes this
  // file holds for it (tableBytes).
  virtual void loadTable(Table* table);
  // The bytes of `table`, which every reader of it shares. A table of the
  // input has its directory window [offset, offset + length) read once and
  // kept by this file from then on (read again only when the table's offset
  // or length have changed); a table a server handed out has the copy made
  // when it was read. Exception 2 when the bytes cannot all be read.
  TableBytes tableBytes(const Table& table);
  // A reader over exactly those bytes, valid while this file keeps them.
  Reader tableReader(const Table& table) { return tableBytes(table).reader(); }
  // Builds the table list (pending tables from the input's directory, or
  // read tables from the server) and returns its size. Exception 1 for a
  // bad directory, 2 for read failures, 10 without a head table.
  virtual int read();
  // Writes the whole file to the output. A table that fails is logged and
  // left out of the file. Exception 10 without a head table, 2 or 6 for
  // stream failures outside the tables.
  virtual void write();

  // --- checksum helpers (also used by the web formats) --------------------
  // Wrapping sum of the (end - start) / 4 big-endian words from `start` of
  // the stream's input; 0 when start >= end.
  static uint32_t calcChecksum(uint32_t start, uint32_t end, Stream& stream);
  // 0xB1B0AFBA - (sum + word sum of the first `length` bytes).
  static uint32_t calcCheckSumAdjustment(uint32_t sum, uint32_t length, Stream& stream);
  // Prepares `table` and writes it to `stream`; returns the bytes written
  // (0 when the position cannot be told).
  static uint32_t writeTable(Stream& stream, Table& table);

  // --- state ----------------------------------------------------------------
  std::unique_ptr<Stream> input;   // source of table bytes (stream inside not owned)
  std::unique_ptr<Stream> output;  // destination of write
  TableServer* tableServer = nullptr;
  ProgressCallback progress;
  ku::Options::OTImport* importOptions = nullptr;   // not owned
  ku::Options::OpenType* exportOptions = nullptr;   // not owned
  uint32_t outlineKind = kTrueType;
  uint32_t start = 0;  // stream position of the offset table
  uint32_t base = 0;   // added to every directory offset
  // Output position of head.checkSumAdjustment, recorded by the head
  // table's put; 0 = unknown.
  uint32_t checkSumAdjustmentPosition = 0;
  // In insertion order until write sorts them by tag.
  std::list<std::unique_ptr<Table>> tables;
  // Glyph index <-> layout glyph id, made by the importer or the writer and
  // owned by this file alone (a shared_ptr only so the layout type may stay
  // incomplete here).
  std::shared_ptr<ot_layout::GlyphOrder> glyphOrder;
  uint32_t fileSize = 0;  // input length, 0 until known

protected:
  // Makes `bytes` the bytes of `table` as it stands (its offset and length),
  // for tables whose bytes do not lie in the input as they are: a server's
  // copy, or data a container format stores packed.
  void holdTableBytes(const Table& table, std::vector<uint8_t> bytes);

private:
  // Bytes kept for a table: where they were found, and the bytes.
  struct HeldBytes {
    uint32_t offset = 0;
    uint32_t length = 0;
    TableBytes bytes;
  };
  std::map<Tag, HeldBytes> heldBytes_;  // by table tag

  int readFromServer();
  uint32_t inputSize();
  // Up to `count` bytes at `position` of the input: fewer where the input
  // (of `size` bytes) ends first.
  std::vector<uint8_t> inputUpTo(uint64_t position, uint64_t count, uint64_t size);
  bool writeOneTable(Stream& out, Table& table, uint32_t position, uint32_t& end);
};

}  // namespace ot
