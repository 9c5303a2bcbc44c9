#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "hinting/ac/acengine.h"
#include "hinting/autohintglyph.h"
#include "model/hint.h"
#include "model/matrix.h"

class AutohintGlyphAdobe;

// The reports of the hinting engine for one font: each distinct text once,
// with the number of glyphs it concerned, written when the hinter that
// started the font goes (its copies for other threads share the tally).
struct AcReportTally {
  std::mutex lock;
  std::map<std::string, long> glyphs;
};

// The adapter's state: the font values it has sent to the engine as
// fontinfo keys, the standard stems it will send, and the glyph path.
namespace ac {
// Takes out of one hint set's entries each ghost whose edge lies within
// BlueFuzz + 1 units of an edge of a stem of the set, or of a ghost before
// it, or whose band (20 or 21 units, as written) overlaps a stem of the
// set: the renderer would align both edges to one zone edge, and hints of
// one set must not overlap. The stem holds the edge's place in the set.
// The set's count and change mark stay on its first entry.
void mergeNearGhosts(std::vector<HintEntry>& entries, int blueFuzz);
}  // namespace ac

class AutohintAdobePrivate {
public:
  // The most standard stems passed per direction (the Type 1 StemSnap limit).
  static constexpr std::size_t kMaxStems = 12;
  // Larger paths are not hinted.
  static constexpr std::size_t kMaxPoints = 5000;

  AutohintAdobePrivate(AutohintGlyphAdobe* adapter, const ku::Options::T1Autohint* hintOptions,
                       std::unique_ptr<ac::Kit> engine);
  ~AutohintAdobePrivate();

  void setUp();
  void fontValue(int code, double value);
  void zone(int position, int width, bool top);
  void hinting_end();
  void run(bool horizontal, bool vertical);

  // Glyph path.
  void startGlyph();
  void addPoint(int kind, const ku::Point* points, int count);

  bool capSet = false;
  bool baselineSet = false;
  const ku::Options::T1Autohint* options = nullptr;  // stored, not consulted
  AutohintGlyphAdobe* owner = nullptr;
  int unitsPerEm = 1000;
  int capHeight = 700;
  int ascender = 750;
  int descender = -200;
  int xHeight = 500;
  std::vector<int> stemsH;  // the font's PostScript stems
  std::vector<int> stemsV;
  std::vector<int> otherStemsH;  // stems sent without the PostScript flag
  std::vector<int> otherStemsV;

  std::unique_ptr<ac::Kit> kit;
  std::shared_ptr<AcReportTally> tally;
  bool writesTally = false;  // this hinter started the font

  // Glyph state.
  bool fresh = true;  // the next outline event starts a glyph
  bool inShape = false;
  bool fatal = false;
  bool tooLarge = false;
  bool badValue = false;
  bool closing = false;
  bool hasPath = false;
  std::size_t points = 0;
  ku::Matrix shapeMatrix;
  std::vector<char> closingCurve;  // per element sent, a curve that ends on its contour's start
  // The hint sets the engine returned for the glyph, its hints and its
  // commands (run); kept from glyph to glyph for their room.
  struct Set {
    int number = 0;
    bool changed = false;
    std::vector<ac::HintEntry> entries;
  };
  std::vector<Set> sets_;
  std::vector<ku::Hint> hints_;
  std::vector<std::pair<int, int>> commands_;
  std::vector<std::string> glyphReports;
};

// The default PostScript autohinter: hands the font's values, zones and
// standard stems to an ac-style hinting engine as fontinfo keys, feeds it
// each glyph outline as a path of whole-number points, and turns the hint
// sets it returns into hints and hint-replacement commands.
class AutohintGlyphAdobe : public AutohintGlyph {
public:
  AutohintGlyphAdobe(const ku::Options::T1Autohint& hintOptions, ku::Transfer* hintOutput,
                     std::unique_ptr<ac::Kit> engine = nullptr);
  ~AutohintGlyphAdobe() override;

  void font_value(int code, double value) override;
  void zone(double position, double width, bool top, bool postscript, bool family, const std::string& name,
            const ku::DeltaMap& deltas) override;
  void stem(double width, bool horizontal, bool postscript, const std::string& name,
            const ku::DeltaMap& pixels) override;
  bool layer_begin(const std::string& name, bool firstFlag, bool secondFlag, int shapeCount) override;
  bool shape_begin(const std::string& name, int contourCount, bool hasPicture) override;
  void shape_end() override;
  void matrix(const ku::Matrix& m) override;
  bool contour_begin(bool open, int count) override;
  void move(const ku::Point& p, bool flag) override;
  void line(const ku::Point& p, bool flag) override;
  void off(const ku::Point& p, bool flag) override;
  void curve(const ku::Point& c1, const ku::Point& c2, const ku::Point& p, bool flag) override;
  void closepath() override;
  void contour_end() override;

  void hinting_end() override;
  void run(bool horizontal, bool vertical) override;
  std::unique_ptr<AutohintGlyph> clone() const override;

  // The engine's fontinfo table, in its order.
  std::vector<std::pair<std::string, std::string>> fontinfo() const;
  AutohintAdobePrivate& state() { return *d; }

private:
  friend class AutohintAdobePrivate;
  std::unique_ptr<AutohintAdobePrivate> d;
};
