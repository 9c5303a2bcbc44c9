#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// An ac-style PostScript hinting engine: a table of fontinfo keys (texts),
// a glyph path of integer elements, one call that hints the path, and a walk
// over the hinted path that gives, at the elements where a hint set comes
// into force, the set's stems. All its state lives in the object: engines
// are copied per worker thread and never share anything.
namespace ac {

struct IntPoint {
  int x = 0;
  int y = 0;
  bool operator==(const IntPoint&) const = default;
};

// One stem of a hint set as the walk gives it.
struct HintEntry {
  std::int16_t count = 0;      // on a set's first entry: the stems in the set
  std::uint8_t changed = 0;    // on a set's first entry: differs from the set before
  std::uint8_t vertical = 0;   // a vertical stem (x values)
  int position = 0;
  int width = 0;
};

// Element kinds: 0 move, 1 line (one point), 2 curve (two controls and the
// end), 3 close (no point); -1 only in the walk, before the first element.
struct Element {
  int kind = 0;
  std::array<IntPoint, 3> points{};
  std::vector<HintEntry> entries;  // the set coming into force here
};

enum Status : int { kOk = 0, kBadPath = 1, kTooLarge = 2, kNoFontinfo = 3 };

// The operations an adapter drives; the engine below is the one the program
// uses, tests may put a scripted one in its place.
class Kit {
public:
  using Report = std::function<void(const std::string&)>;
  using FatalExit = std::function<void(int)>;

  virtual ~Kit() = default;
  // An independent copy with the same table and no glyph.
  virtual std::unique_ptr<Kit> copy() const = 0;

  virtual void resetHooks() = 0;
  virtual void initialise() = 0;
  virtual void setReport(Report report) = 0;
  // Replaces the text of a key the table has; other names do nothing.
  virtual void setKey(const std::string& name, const std::string& text) = 0;
  void setKey(const std::string& name, int value) { setKey(name, std::to_string(value)); }
  virtual void beginPath() = 0;
  virtual void addElement(int kind, const IntPoint* points) = 0;
  virtual void setFatalExit(FatalExit exit) = 0;
  // Hints the path; 0 on success.
  virtual int hintPath(int extraHints, int noFlex, int replacement) = 0;
  // Calls `visit` for the kind -1 element and then every element of the
  // hinted path, in order.
  virtual void walk(const std::function<void(const Element&)>& visit) const = 0;
  virtual void release() = 0;
  // The table, in its order.
  virtual std::vector<std::pair<std::string, std::string>> keys() const = 0;
};

class Engine : public Kit {
public:
  // Hard limit of the path's points; larger paths are refused.
  static constexpr std::size_t kMaxPoints = 5000;

  std::unique_ptr<Kit> copy() const override;
  void resetHooks() override;
  void initialise() override;
  void setReport(Report report) override;
  void setKey(const std::string& name, const std::string& text) override;
  using Kit::setKey;
  void beginPath() override;
  void addElement(int kind, const IntPoint* points) override;
  void setFatalExit(FatalExit exit) override;
  int hintPath(int extraHints, int noFlex, int replacement) override;
  void walk(const std::function<void(const Element&)>& visit) const override;
  void release() override;
  std::vector<std::pair<std::string, std::string>> keys() const override;

  // A key's text; empty when the table lacks it.
  std::string key(const std::string& name) const;

  // Working records, public for the engine's own helpers.
  struct Edge {
    bool horizontal = true;
    int side = 0;          // +1: ink above (horizontal) or right (vertical) of the edge
    double position = 0;   // y of a horizontal edge, x of a vertical one
    double from = 0, to = 0;  // extent along the edge
    double reachFrom = 0, reachTo = 0;  // extent of the curve it lies on
    int firstElement = 0, secondElement = -1;  // elements whose points lie on it
    bool used = false;
    bool flat = true;  // a line or a true extreme, not a curve's tilted end
    bool vertex = false;  // a sharp vertex only
  };
  struct Stem {
    bool horizontal = true;
    int low = 0, high = 0;  // edges; a ghost has low == high
    int ghost = 0;          // 0, -20 (top edge) or -21 (bottom edge)
    double value = 0;
    bool gap = false;       // edges far apart for their length: a serif's ends
    int pairs = 0;          // edge pairs at these positions
    int lowAt = 0, highAt = 0;  // the edges' rounded positions, set by the pairing
    std::vector<int> elements;
  };
  struct Zone {
    int low = 0, high = 0;
    bool top = false;
  };
  // A pair of edges that could make a stem, with its score.
  struct Candidate {
    int low = 0, high = 0;
    double value = 0;
    bool gap = false;
  };

private:
  void fail(int status, const std::string& text);
  void readFontinfo();
  void collectEdges();
  void mergeEdges();
  void pairEdges(bool horizontal);
  void dropSerifThickness();
  void removeStems(const std::vector<char>& drop, bool horizontal);
  void addGhosts();
  void addBoxStems();
  void buildSets();

  std::vector<std::pair<std::string, std::string>> table_;
  Report report_;
  FatalExit fatal_;
  std::vector<Element> path_;
  std::size_t pointCount_ = 0;
  bool hinted_ = false;

  // Font values read back from the table by the first glyph hinted since
  // it changed (fontinfoRead_ until then false): parsing its texts again
  // for every glyph gives the same values.
  int unitsPerEm_ = 1000;
  std::vector<Zone> zones_;
  std::vector<int> snapH_, snapV_;
  int blueFuzz_ = 1;
  bool fontinfoRead_ = false;

  // Rows of ints whose storage outlives a glyph: clear() forgets the rows
  // but keeps each one's capacity for the next glyph, where a vector of
  // vectors would allocate every row again.
  class Rows {
  public:
    void clear() { size_ = 0; }
    std::size_t size() const { return size_; }
    // A new empty row at the end.
    std::vector<int>& add() {
      if (size_ == rows_.size())
        rows_.emplace_back();
      std::vector<int>& row = rows_[size_++];
      row.clear();
      return row;
    }
    std::vector<int>& operator[](std::size_t k) { return rows_[k]; }
    const std::vector<int>& operator[](std::size_t k) const { return rows_[k]; }

  private:
    std::vector<std::vector<int>> rows_;
    std::size_t size_ = 0;
  };

  // Glyph work, kept for its capacity.
  std::vector<Edge> edges_;
  std::vector<Edge> mergedEdges_;
  Rows edgeElements_;  // per edge, the elements on it
  std::vector<Stem> stems_;
  std::vector<int> order_;
  Element start_;
  // Per glyph scratch of the steps below (the pairing's edges and
  // candidates, the sets' stem values, orders and members, the elements'
  // stems), kept for its capacity as well.
  std::vector<int> lows_, highs_;
  std::vector<double> best_;
  std::vector<Candidate> candidates_;
  std::vector<int> lo_, hi_, outputOrder_;
  std::vector<char> current_, next_, all_;
  Rows uses_;
  // The element lists of the last glyph's stems, emptied, for the next
  // glyph's stems to take.
  std::vector<std::vector<int>> spareElements_;
  // The same for the entry lists of the last path's hint sets.
  std::vector<std::vector<HintEntry>> spareEntries_;
  void spareEntries(std::vector<HintEntry>& entries);
  // A vertex of the contour being walked for sharp corners (collectEdges).
  struct Corner {
    IntPoint at, before, after;
    int element = 0;
  };
  std::vector<Corner> ring_;
  // An edge's place in the order mergeEdges takes them in.
  struct MergeKey {
    bool horizontal;
    int side;
    int position;  // rounded
    double from;
    int index;
  };
  std::vector<MergeKey> mergeKeys_;
  std::vector<char> drop_;  // per stem, to be dropped
};

}  // namespace ac
