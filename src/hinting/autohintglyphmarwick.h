#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "hinting/autohintglyph.h"
#include "model/hint.h"
#include "model/hintcommand.h"
#include "model/hinting.h"
#include "model/matrix.h"
#include "model/point.h"
#include "model/rect.h"

namespace ku {
class Layer;
}

// The program's own PostScript autohinter. It reduces a glyph outline to
// short horizontal and vertical edge pieces, merges pieces lying on one line
// into stem-edge candidates, pairs candidates of opposite direction into stem
// hints within the width and length limits of the options, adds ghost hints
// for flat edges lying in alignment zones and, when both directions are
// hinted, splits overlapping hints into replacement sets.
//
// Its hint replacement also repairs stored hints: makeHintReplacement
// rewrites a layer whose hint sets hold overlapping hints.
class AutohintGlyphMarwick : public AutohintGlyph {
public:
  struct Segment {
    double position = 0;  // across the edge
    double from = 0;      // along the edge, in the direction of travel
    double to = 0;
    bool exact = false;   // exactly horizontal or vertical
  };
  struct Candidate {
    std::array<std::uint64_t, 4> coverage{};  // 256 cells along the edge
    double position = 0;
    bool exact = false;
    double total = 0;  // signed sum of the pieces' lengths
  };
  struct BlueVector {
    int zone = 0;
    double position = 0;
  };
  struct ContourPoint {
    ku::Point point;
    bool isStart = false;
  };

  AutohintGlyphMarwick(const ku::Options::T1Autohint& hintOptions, ku::Transfer* hintOutput);
  ~AutohintGlyphMarwick() override = default;

  void font_value(int code, double value) override;
  void zone(double position, double width, bool top, bool postscript, bool family, const std::string& name,
            const ku::DeltaMap& deltas) override;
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
  void hint(double position, double width, bool horizontal) override;

  void run(bool horizontal, bool vertical) override;
  std::unique_ptr<AutohintGlyph> clone() const override;

  // Rewrites the layer's hints and hint commands when one of its hint sets
  // holds overlapping hints (or a command names a hint the layer lacks).
  // Returns true when the layer was rewritten. Layers with more points than
  // the hinter takes on, or with refused values, are left alone (refused()).
  bool makeHintReplacement(ku::Layer* layer);
  // The check alone: loads the layer and says whether makeHintReplacement
  // would rewrite it. rewriteLoaded then rewrites a layer holding the same
  // outline and hints (a private copy of a shared one).
  bool checkHintReplacement(const ku::Layer& layer);
  void rewriteLoaded(ku::Layer* layer);
  // The same answer (and refused()) as checkHintReplacement, found without
  // loading the outline: rewriteLoaded cannot follow it.
  bool hintReplacementNeeded(const ku::Layer& layer);

  // Computes the replacement sets of the glyph held and sends the commands
  // (and, when out is given, the hints, vertical ones first) to out, or to
  // output when out is null.
  void emitReplacement(ku::Transfer* out);

  // Whether run works out the replacement sets when both directions are
  // hinted. Off for a run whose output only counts the hints (the standard
  // stem widths): the sets change no hint, and they cost as much as
  // finding the hints. Clones take it over.
  bool hintReplacement = true;

  // Font level.
  double unitsPerEm = 1000;
  std::vector<ku::Zone> zones;
  // Glyph level.
  std::vector<Candidate> candidatesH, candidatesV;
  std::vector<Segment> segmentsH, segmentsV;
  std::vector<BlueVector> blueVectors;
  double mergeDistance = 12;
  ku::Rect glyphBox;
  ku::Rect segmentBox;
  std::vector<ku::Hint> hintsH, hintsV;
  double scaleX = 1, offsetX = 0, scaleY = 1, offsetY = 0;
  std::vector<ContourPoint> points;

private:
  struct SetEntry {
    int kind = 0;  // 1 horizontal, 2 vertical
    int hint = 0;  // index in hintsH or hintsV
  };

  void startGlyph();
  void beginOutline();
  void takePoint(const ku::Point& p, bool start, bool keep = true);
  ku::Point mapped(const ku::Point& p) const;
  void addSegment(const ku::Point& from, const ku::Point& to, int kind, bool extremum);
  bool endCurve(bool check, const ku::Point& p, const ku::Point& q);
  int cell(double v, double scale, double offset) const;
  void addCandidate(std::vector<Candidate>& list, std::unordered_map<long long, std::vector<int>>& buckets,
                    const Segment& s, double scale, double offset);
  void pairCandidates(std::vector<Candidate>& list, bool horizontal, double minW, double maxW, double ratio);
  void addPairHint(const Candidate& a, const Candidate& b, bool horizontal);
  bool glyphUsable();

  // Hint replacement.
  const std::vector<ku::Hint>& hintsOf(int kind) const { return kind == 1 ? hintsH : hintsV; }
  bool touches(int pointIndex, int kind, int hintIndex) const;
  bool same(int kind, int a, int b) const;
  bool setHasSame(int kind, int hintIndex) const;
  void processPoint(int k, int depth = 0);
  bool addToSet(int kind, int hintIndex, bool check);
  void closeSet();
  bool needsReplacement(const ku::Layer& layer) const;
  bool setConflicts(const std::vector<int>& layerIndexes, int kind) const;
  void buildTouchLists();

  std::vector<SetEntry> currentSet_;
  std::vector<ku::HintCommand> commands_;
  int currentPoint_ = 0;
  int setStart_ = 0;
  int pointCount_ = 0;
  bool replaced_ = false;
  // Per hint of each direction, the points touching it, ascending; and the
  // hints no point touches.
  // Only the first hintsH.size() (hintsV.size()) lists belong to the glyph:
  // the others keep their room for the next one.
  std::vector<std::vector<int>> touchH_, touchV_;
  std::vector<int> untouchedH_, untouchedV_;
  std::vector<std::pair<double, int>> edgeHints_;  // (edge value, hint), sorted
  // The candidates of each bucket of positions (addCandidate). Kept from
  // glyph to glyph, emptied: its nodes and lists are made once a font.
  std::unordered_map<long long, std::vector<int>> buckets_;

  bool collectHints_ = false;
  // Layer-wide hint index -> (horizontal, index within its direction).
  std::vector<std::pair<bool, int>> layerHints_;

  // Outline tracking.
  bool fresh_ = true;  // the next outline event starts a glyph
  bool closing_ = false;
  bool tooLarge_ = false;
  bool badValue_ = false;
  bool inShape_ = false;
  ku::Matrix shapeMatrix_;
  ku::Point contourStart_, firstControl1_, firstControl2_, current_, lastControl1_, lastControl2_;
  bool atStart_ = false, lastWasCurve_ = false, lastWasOff_ = false, firstIsCurve_ = false;
  bool hasOff_ = false;  // a quadratic off-curve point is pending
  ku::Point lastOff_;
};
