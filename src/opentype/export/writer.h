#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hinting/autohintglyph.h"
#include "model/kerningmap.h"
#include "model/options.h"
#include "opentype/export/tthinting.h"
#include "opentype/sfnt/fontfile.h"

namespace ku {
class Font;
class Glyph;
class Style;
}  // namespace ku

namespace ot {

class TrueTypeHinting;
class tOS2;
class tCmap;

// What a writer does with the finished table list: FontFile::write, or a
// web-font container made from FontFile::compileTables. It writes to
// `output` (the writer's) and leaves by exception on failure, as write does.
using Emitter = std::function<void(FontFile& file, std::iostream& output)>;

// The tool identifier that ends the unique font identifier (name ID 3).
// "MWKU-1.0.1" until the application sets its own (see applicationToolId).
extern std::string toolId;

// Writes one font of the model (a font with one of its styles) as an
// OpenType file: TrueType outlines in 'glyf'/'loca', or PostScript outlines
// in 'CFF ', with the naming, metric, mapping, kerning, layout and hinting
// tables the options ask for. The font's glyphs are never changed: the
// outline table works on copies.
class Writer {
public:
  Writer(ku::Font* font, ku::Style* style, std::iostream* output, ProgressCallback progress = {});
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  virtual ~Writer();

  // Font and output set, output in a good state.
  virtual bool ready() const;

  // Exports the font with `options`. False when the writer is not ready or
  // the export failed (one line on programLog says why); the output may
  // then hold a partial file, so callers write to a temporary name.
  bool write(const ku::Options::OpenType& options);

  // Fills `fontFile` with every table of the export. Failures leave by
  // exception (ot::Exception, LayoutAssertException); true otherwise.
  bool buildTables(const ku::Options::OpenType& options, FontFile& fontFile);

  // Adds a binary GSUB (kind 1), GPOS (2) or GDEF (3) compiled from the
  // font's layout, unless the file holds that table already.
  void writeLayoutTable(FontFile& fontFile, int kind);

  // Whether this build can write PostScript-flavoured (.otf) output.
  static bool canWriteCff();

  ku::Font* font = nullptr;
  ku::Style* style = nullptr;
  std::iostream* output = nullptr;  // destination; only written (checksums come from the compiled tables)
  ProgressCallback progress;
  // Set: the built tables go to `writeTables` instead of FontFile::write.
  Emitter writeTables;
  bool reverseContours = false;
  ku::Options::OpenType options;
  // Copied glyphs of a TrueType export by name (component lookups).
  std::map<std::string, ku::Glyph*> glyphsByName;
  // Average outline size above the autohinting limits (set by buildTables).
  bool complexOutlines = false;
  // Handed to the TrueType hinting pass (diagnostics).
  TrueTypeHintingInspector inspectHinting;
  // The pass's programs and maxp values after a TrueType export.
  std::string hintingCvt, hintingFpgm, hintingPrep;

private:
  // The PostScript autohinter the 'CFF ' table is given (.otf output with
  // TrueType hinting and autohinting on); lives until the file is written.
  std::unique_ptr<AutohintGlyph> psAutohinter_;
  void createTables(FontFile& file);
  void buildCffOutlines(FontFile& file);
  void buildTrueTypeOutlines(FontFile& file, std::vector<ku::Glyph*>& glyphs, TrueTypeHinting& hinting);
  void addKerning(FontFile& file, std::vector<ku::Glyph*>& glyphs);
  // Whether GPOS carries every kerning pair (see the definition).
  bool carryKerningInGpos();
  // The pairs of a source's 'kern' table that GPOS takes beside a kern
  // feature of its own (see the definitions).
  bool legacyPairsBesideGpos() const;
  std::optional<ku::KerningMap> carryLegacyPairs();
  bool carryPairsBeyondLegacyTable(FontFile& file);
  void carryPairsBeyondKernTable();
  // True when every pair is right to left: the 'kern' table would be empty.
  bool carryRightToLeftPairs();
  void keepDeclaredCodePages(tOS2& os2, const tCmap& cmap) const;
  void logCodePageChanges(const tOS2& os2) const;
  void addLayout(FontFile& file, std::vector<ku::Glyph*>& glyphs);
  void setNames(FontFile& file);
  void setMetrics(FontFile& file);
  void addColourTables(FontFile& file);
  void addHintingTables(FontFile& file, const TrueTypeHinting& hinting);
  void attachGlyphOrder(FontFile& file, const std::vector<ku::Glyph*>& glyphs);
  void emitFile(FontFile& file);

  bool insertRawTable(FontFile& file, const char* tag);

  // The model's GPOS, which carries the kerning pairs, is written in place
  // of the source's raw copy.
  bool gposFromModel_ = false;
  // The pairs that GPOS alone carries, of those the model's GPOS was
  // built for.
  std::uint64_t gposOnlyPairs_ = 0;
};

// Exports `font` with `style` to the file at `path`. The file is written
// as "<path>.tmp" and renamed when the export succeeded, so a failed or
// cancelled export never leaves a file that looks complete. With `writeTables`
// the tables go into another container (see Writer::writeTables).
bool writeFontFile(ku::Font& font, ku::Style& style, const std::string& path,
                   const ku::Options::OpenType& options, ProgressCallback progress = {}, Emitter writeTables = {});

// Writes the file at `path` the safe way: `write` fills "<path>.tmp"
// (opened for reading and writing, truncated) and says whether it
// succeeded; the file is then renamed to `path`, or removed. The result:
// whether `path` now holds a complete file. Failures to create, write or
// rename are logged.
bool writeThroughTemporary(const std::string& path, const std::function<bool(std::iostream&)>& write);

}  // namespace ot
