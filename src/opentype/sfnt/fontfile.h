#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "otcore/byteimage.h"
#include "otcore/exception.h"
#include "otcore/reader.h"
#include "otcore/stream.h"
#include "opentype/sfnt/table.h"
#include "opentype/sfnt/tableserver.h"
#include "otcore/tag.h"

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
// The physical order of table data in a written file.
inline constexpr const char kWritingOrder[] =
    "headhheamaxpOS/2hmtxLTSHVDMXhdmxcmapfpgmprepcvt glyflocaCFF kernnamepostgasp"
    "PCLTDSIGvheavmtxEBDTEBLCbdatblocEBSCGDEFGPOSGSUBmortJSTFBASEsbixCOLRCPALCBDTCBLC"
    "SVG fvargvar";

// The order tables are compiled in before the file is laid out: a table
// comes after the tables it takes values from. glyf and CFF give maxp its
// counts and head its box when they are recalculated; the compiled glyf
// records give loca its offsets; hhea takes its metrics from hmtx, and
// hmtx its count of long metrics from hhea; cmap gives OS/2 its ranges;
// hdmx gives head a flag. Tables not named here follow in the writing
// order, and head comes last of all: it takes loca's format.
inline constexpr const char kCompilingOrder[] = "glyfCFF hdmxlocamaxphheahmtxcmapOS/2";

// One table compiled to its own bytes (without padding), as a file's data
// or a web font's table takes it. head's checkSumAdjustment is 0 here.
struct CompiledTable {
  Tag tag;
  std::vector<uint8_t> bytes;
  uint32_t checksum = 0;  // word sum of the bytes, zero-padded to 4
};

// Export progress: (stage, percentage) -> true to cancel. Stored here by the
// OpenType writer; the container itself never calls it.
using ProgressCallback = std::function<bool(int stage, int percent)>;

// The in-memory sfnt: a list of tables plus where they come from and where
// they go. Reads the offset table and directory and loads tables lazily,
// each table's bytes read from the input once and held for its readers (an
// input over a file image, ImageInput, hands out windows on the image
// without reading or copying);
// takes tables from a TableServer instead; writes a complete sfnt (header,
// directory sorted by tag, data in kWritingOrder with 4-byte padding,
// checksums, head.checkSumAdjustment) in two passes: every table is
// compiled to bytes of its own, then the file is laid out from them in one
// buffer, which goes to the output in one write. Also the table factory.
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
  // Reading from a file image (null: an empty one), no output.
  explicit FontFile(std::shared_ptr<const ByteImage> image);
  FontFile(const FontFile&) = delete;
  FontFile& operator=(const FontFile&) = delete;
  virtual ~FontFile();

  // Replaces the output by a stream on both faces of `io` (null: neither).
  void setOutput(std::iostream* io);
  // Replaces the input by `image` (a file written before, kept in memory),
  // which this file then holds; table positions stay as they are.
  void setInputImage(std::shared_ptr<const ByteImage> image);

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
  // The table with `tag` as class T, for code that cannot go on without
  // it: a pending table is loaded first (as getTable with loading: a
  // failure is logged and raises 20); a table in any other state is
  // handed out as it is. Exception `code` when there is none or it is of
  // another class.
  template <class T>
  T& require(const Tag& tag, int code) {
    Table* table = getTable(tag);
    if (table && table->state == Table::kPending) table = getTable(tag, true);
    T* typed = dynamic_cast<T*>(table);
    if (!typed) throw Exception(code);
    return *typed;
  }
  // require, then prepare the table (recalculated unless it is read,
  // recalculated or written); Exception `code` when that fails too.
  template <class T>
  T& requirePrepared(const Tag& tag, int code) {
    T& table = require<T>(tag, code);
    if (!table.prepare()) throw Exception(code);
    return table;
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
  // Writes the whole file to the output: compileTables, then offset table,
  // directory (sorted by tag, as the table list itself is afterwards) and
  // the compiled bytes in kWritingOrder, each padded to 4, with
  // head.checkSumAdjustment set in head's bytes before they go out.
  // Exception 6 without a usable output, 10 without a head table, 1 for
  // more tables than a directory holds, 2 or 6 for stream failures.
  virtual void write();
  // What write writes, as bytes in memory (no output needed): the tables
  // are compiled, laid out and sorted as write does.
  std::vector<uint8_t> writeImage();
  // The first pass of write, on its own for writers of other containers:
  // every table compiled to its own bytes in kCompilingOrder, returned in
  // kWritingOrder (tags not in it after all listed ones). A pending table,
  // and one written before (except head, which is put anew), gives the
  // bytes it has in the input. Each table's length and checksum are set;
  // head's checkSumAdjustment is 0 in its bytes and its checksum. A table
  // that fails is logged and removed from the file; a failing head raises
  // its exception. Exception 10 without a head table. The tables are then
  // written (state 6), so a later compile or write takes their bytes from
  // the input, as a second write does.
  std::vector<CompiledTable> compileTables();
  // The second pass of write, on its own for writers of other containers:
  // lays out `compiled` (in data order) as an sfnt file holds it, data
  // right after the directory and each table on a multiple of 4. Returns
  // the offset table and the directory (sorted by tag), sets head's
  // checkSumAdjustment in head's bytes, and gives each table's file offset
  // in `offsets`. Exception 1 for more tables than a directory holds, 6
  // when the file would outgrow 32-bit offsets.
  static std::vector<uint8_t> layOut(std::vector<CompiledTable>& compiled, std::vector<uint32_t>& offsets);

  // --- checksum helpers (also used by the web formats) --------------------
  // Wrapping sum of the (end - start) / 4 big-endian words from `start` of
  // the stream's input; 0 when start >= end.
  static uint32_t calcChecksum(uint32_t start, uint32_t end, Stream& stream);
  // 0xB1B0AFBA - (sum + word sum of the first `length` bytes).
  static uint32_t calcCheckSumAdjustment(uint32_t sum, uint32_t length, Stream& stream);
  // Word sum of `bytes`, a last partial word zero-padded.
  static uint32_t calcChecksum(const std::vector<uint8_t>& bytes);
  // Prepares `table` and writes it to `stream`; returns the bytes written
  // (0 when the position cannot be told).
  static uint32_t writeTable(Stream& stream, Table& table);
  // The one way a table becomes bytes: writeTable into a buffer of its own.
  static std::vector<uint8_t> putTable(Table& table);
  // For a table's long step (a picture encoded per glyph): tells the
  // progress callback how far it has come, `done` of `total`, every
  // kProgressEvery items, and throws kCancelled when the callback asks to
  // stop. Nothing without a callback.
  static constexpr std::size_t kProgressEvery = 16;
  // The stage the colour tables ('SVG ', 'sbix') report under.
  static constexpr int kColourProgressStage = 5;
  void reportProgress(int stage, std::size_t done, std::size_t total) const;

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
  // The input stream when this file made it (over a file image).
  std::unique_ptr<ImageInput> imageInput_;

  int readFromServer();
  uint32_t inputSize();
  // The image under the input, when the input is an ImageInput.
  const ByteImage* inputImage() const;
  bool compileOne(Table& table, std::vector<uint8_t>& bytes);
  // Both passes for write and writeImage: the header bytes, with the
  // tables compiled into `compiled` at `offsets`, each table's offset set
  // and the table list sorted by tag.
  std::vector<uint8_t> compileAndLayOut(std::vector<CompiledTable>& compiled, std::vector<uint32_t>& offsets);
  void takeCompiledValues(Table& table, const std::set<Tag>& put);
  // Up to `count` bytes at `position` of the input: fewer where the input
  // (of `size` bytes) ends first.
  std::vector<uint8_t> inputUpTo(uint64_t position, uint64_t count, uint64_t size);
};

}  // namespace ot
