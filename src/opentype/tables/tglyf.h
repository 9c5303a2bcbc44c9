#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/glyphdata.h"
#include "model/object.h"
#include "otcore/limits.h"
#include "opentype/sfnt/table.h"
#include "opentype/tables/tloca.h"

namespace ku {
class Glyph;
class Matrix;
}  // namespace ku

namespace ot {

class tHmtx;
class tMaxp;
class tPost;

// The 'glyf' table and the glyph list of a TrueType-outline font: one
// ku::Glyph per glyph index whose TrueType data holds the points, contours,
// box and instructions and whose components name the glyphs they place.
//
// Reading needs 'maxp', 'loca', 'hmtx' and 'post'. Points are shifted so
// that the outline starts at the 'hmtx' side bearing. Components are named
// by the component glyph's name, which is still empty while get runs, so
// they carry the decimal glyph index; the importer renames them once the
// glyphs have their names. A damaged glyph (contour end points that do not increase,
// flag repeats past the point count, data cut off) is read as an empty
// glyph with a log line; a component that refers back to a glyph being
// read (a cycle) is dropped with a log line.
//
// recalc derives point flags, composite boxes, the head box and the maxp
// maxima; put writes the records and notes where each went, which the
// font file hands to 'loca' when it compiles the file.
class tGlyf : public Table {
public:
  // Component record flags.
  // A component's placement in the model from the offset stored in its
  // record: renderers place a component by its stored points and move the
  // composite by the composite's ink shift, while the model draws every
  // glyph moved by its own (ku::TrueTypeData::inkShift). `own` is the
  // composite's shift, `theirs` the component's.
  static ku::Point modelOffset(const ku::Matrix& m, int own, int theirs);
  // The offset to store for a component placed by m in the model: the
  // inverse of modelOffset, with the shifts of the data to be written.
  static ku::Point componentOffset(const ku::Matrix& m, const ku::TrueTypeData& composite,
                                   const ku::TrueTypeData* component);

  static constexpr uint16_t kArg1And2AreWords = 0x0001;
  static constexpr uint16_t kArgsAreXyValues = 0x0002;
  static constexpr uint16_t kRoundXyToGrid = 0x0004;
  static constexpr uint16_t kWeHaveAScale = 0x0008;
  static constexpr uint16_t kMoreComponents = 0x0020;
  static constexpr uint16_t kWeHaveAnXAndYScale = 0x0040;
  static constexpr uint16_t kWeHaveATwoByTwo = 0x0080;
  static constexpr uint16_t kWeHaveInstructions = 0x0100;
  static constexpr uint16_t kUseMyMetrics = 0x0200;
  static constexpr uint16_t kOverlapCompound = 0x0400;
  static constexpr uint16_t kScaledComponentOffset = 0x0800;
  static constexpr uint16_t kUnscaledComponentOffset = 0x1000;
  // The flags a component keeps from reading to writing
  // (ku::Component::trueTypeFlags); the others follow from the record's
  // layout and are worked out anew.
  static constexpr uint16_t kKeptComponentFlags =
      kRoundXyToGrid | kUseMyMetrics | kOverlapCompound | kScaledComponentOffset | kUnscaledComponentOffset;

  // Point flag bits.
  static constexpr uint8_t kOnCurve = 0x01;
  static constexpr uint8_t kXShortVector = 0x02;
  static constexpr uint8_t kYShortVector = 0x04;
  static constexpr uint8_t kRepeat = 0x08;
  static constexpr uint8_t kXSameOrPositive = 0x10;
  static constexpr uint8_t kYSameOrPositive = 0x20;

  // Composites nest at most this deep while they are read; deeper
  // components are dropped with a log line.
  static constexpr int kMaxComponentDepth = kGlyfComponentDepth;

  explicit tGlyf(const Tag& tag = "glyf", FontFile* fontFile = nullptr);
  ~tGlyf() override;

  // Empties the glyph list without releasing anything; state new.
  void init();

  // Exception 3 without a font file, 12/13/14/15 without maxp, loca, hmtx
  // or post, 23 for a component index beyond the glyph list, 2 when the
  // input fails.
  void get(Stream* stream) override;
  // Exception 12 without a preparable maxp, 10 without a preparable head.
  void recalc() override;
  // Exception 6 for an unusable output, 30 for a glyph without TrueType
  // data, 23 for a component whose name is not a glyph of the list.
  void put(Stream* stream) override;

  std::vector<ku::Glyph*>* glyphVector() override { return &glyphs; }

  // The glyph at `index`, read on first use (stream null: the font file's
  // input). Exception 23 for an index beyond the list.
  ku::Glyph* getGlyph(uint32_t index, Stream* stream = nullptr);
  // The index of a glyph name in the map built by recalc; -1 when absent.
  int getGlyphIndex(const std::string& name) const;
  // Flags of a component record: `remaining` components follow it; `data`
  // is the composite's TrueType data (its instructions), `matrix` the
  // component's placement.
  uint16_t componentFlags(int remaining, const ku::TrueTypeData* data, const ku::Matrix& matrix) const;

  // Flag bytes for `count` points from their positions: on-curve bit kept,
  // short/same bits from the deltas, the repeat bit where the next point's
  // flag is the same.
  static std::vector<uint8_t> pointFlags(const std::vector<ku::TrueTypePoint>& points, std::size_t count);
  // The same into `flags` (resized to the count), so a caller can keep
  // one buffer for many glyphs.
  static void pointFlags(const std::vector<ku::TrueTypePoint>& points, std::size_t count, std::vector<uint8_t>& flags);

  // Owned: the list holds one reference to each glyph. Entries may be null.
  std::vector<ku::Glyph*> glyphs;
  tMaxp* maxp = nullptr;
  tLoca* loca = nullptr;
  tHmtx* hmtx = nullptr;
  tPost* post = nullptr;
  std::unordered_map<std::string, int> glyphIndices;  // by name; built by recalc and put
  // Where the last put placed each glyph record, from the start of the
  // table, and one more entry for the end of the data.
  std::vector<tLoca::GlyphLocation> locations;
  // Set by a writer that reads no glyph's points, contours or instructions
  // once the records are put: put lets each batch's go as soon as its
  // records are in the output, and gives the memory back.
  bool releaseOutlinesWhenPut = false;
  // Set by a writer that reads no point flags but the ones put works out
  // again from the points: recalc then sets the flags only of data this
  // table alone holds. Data shared with another glyph (the loaded font's,
  // which outlives the writing) stays shared with the flags it was read
  // with, rather than becoming a copy of all its points for them.
  bool sharedFlagsUnread = false;
  // Set by an import that gives every glyph without components a native
  // outline waiting to be made from its points (KumoData::
  // deferTrueTypeOutline) once the glyphs are read, and edits no glyph's
  // TrueType data before then: reading does it for the glyphs it reads
  // ahead on the workers, while they are at hand. Glyphs whose points the
  // loader refuses are left to the import.
  bool deferOutlines = false;

private:
  void buildGlyphIndices();
  // Sets the point flags of the glyphs at `indices` (simple outlines) from
  // their points, where they differ.
  void setPointFlags(const std::vector<std::size_t>& indices);
  void readRecord(ku::Glyph& glyph, ku::TrueTypeData& data, Reader record);
  // The glyph at `index` read from its record, not yet in the list.
  ku::Ref<ku::Glyph> makeGlyph(uint32_t index, Stream* stream);
  // Reads every glyph that is not a composite on the workers, ahead of the
  // pass in glyph order that places them; then, on a big enough font, the
  // composites whose components are all among those (readCompositesAhead).
  void readOutlineGlyphs();
  // The composites at `indices` read on the workers from components read
  // ahead; a composite that needs any other component is left to the pass
  // in glyph order.
  void readCompositesAhead(const std::vector<uint32_t>& indices);
  // Whether every component the composite record at `index` names was read
  // ahead without a log line (and the records are all there).
  bool componentsReadAhead(uint32_t index) const;
  // Lets go of the outlines of the glyphs [first, first + count) this
  // table alone holds, except those listed again further on (see
  // releaseOutlinesWhenPut). Answers the bytes of outline data let go;
  // the caller gives the pages back.
  std::size_t releaseOutlines(std::size_t first, std::size_t count, const std::vector<bool>& listedAgain);
  // `position` is the glyph's index in the font written: log lines name it
  // (the glyph's own index is unset for a glyph made since reading).
  void writeSimple(Stream& out, const ku::TrueTypeData& data, uint32_t position);
  // True when a component's flag taking its metrics was dropped, for the
  // composite's advance no longer matches the component's.
  bool writeComposite(Stream& out, const ku::Glyph& glyph, const ku::TrueTypeData& data, uint32_t position);
  bool hinting() const;

  // Glyphs being read right now, for the cycle check, and how deep the
  // composite reading is nested.
  std::vector<bool> reading_;
  int readDepth_ = 0;
  // The table's bytes, fetched by get (or by the first getGlyph that needs
  // them) and shared with the font file.
  TableBytes bytes_;
  bool haveBytes_ = false;
  // Glyphs read ahead by readOutlineGlyphs, each with the log lines its
  // reading wrote, written when the glyph takes its place.
  struct ReadAhead {
    ku::Ref<ku::Glyph> glyph;
    std::string log;
    // A composite read ahead: it was read as if no component was being
    // read around it, so it stands for a reading from nesting depth 0.
    bool composite = false;
  };
  std::vector<ReadAhead> readAhead_;
  // Set while readCompositesAhead runs: components are then only taken
  // from the glyphs read ahead, and nothing shared is written.
  bool compositesAhead_ = false;
};

}  // namespace ot
