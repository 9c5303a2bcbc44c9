#pragma once

#include <cstdint>
#include <vector>

#include "model/curve.h"
#include "model/point.h"
#include "model/transfer.h"

namespace ku {
class Contour;
}

// Point-by-point correspondence between two closed contours with different
// node counts, start points and curve structure: both are resampled at an
// even spacing and the least-cost monotone path through the grid of sample
// pairs is found (dynamic time warping within a diagonal band).
namespace outline {

// Largest number of samples one contour gets: the spacing is raised until
// the contour fits (a contour with more segments than this keeps one sample
// per node). It bounds the shared price table at 32 MB.
inline constexpr int kMaxContourSamples = 2000;
// Largest half-width of the search band, in cells: bounds one search's work
// and memory by samples x band for very long contours; ordinary glyph
// contours (under about 500 samples) stay below it.
inline constexpr int kMaxBandHalfWidth = 64;
// The price table is kept only while it holds at most this many entries.
inline constexpr std::int64_t kMaxPriceEntries = std::int64_t{kMaxContourSamples} * kMaxContourSamples;

// Sums the length of a replayed contour (cubics by Simpson's rule with 10
// steps, quadratics raised to cubics, the closing line included).
class CountLenTransfer : public ku::Transfer {
public:
  bool contour_begin(bool open, int count) override;
  void move(const ku::Point& p, bool flag) override;
  void line(const ku::Point& p, bool flag) override;
  void off(const ku::Point& p, bool flag) override;
  void curve(const ku::Point& c1, const ku::Point& c2, const ku::Point& p, bool flag) override;
  void contour_end() override;

  double length = 0;

private:
  ku::Point current_;
  ku::Point start_;
  bool pending_ = false;
  ku::Point lastOn_;
  ku::Point control_;
};

// One cell of a path: a sample of the first contour against one of the second.
struct CellIndex {
  std::int32_t column = 0;
  std::int32_t row = 0;
};

// One sample: its position, the parameter on its segment (exactly 1 for a
// sample on a node) and the index of that segment.
struct PointSpline {
  double x = 0;
  double y = 0;
  double t = 0;
  std::int32_t segment = 0;
};

// The least-cost monotone path from (0, 0) to (columns - 1, rows - 1).
// Accumulated and cell costs are kept for the diagonal band only: column c
// holds the rows bandStart[c] .. bandStart[c] + bandLength[c] - 1.
class PathFinder {
public:
  virtual ~PathFinder() = default;

  // Fills the path and returns its total cost.
  double find();
  virtual double get_cost(int column, int row) = 0;

  int columns = 0;
  int rows = 0;
  std::vector<CellIndex> path;
  double total = 0;
  // Cells the last search evaluated (a measure of its work).
  std::int64_t cellsVisited = 0;

protected:
  // Lays out the band storage for the current counts.
  void prepareBand();
  double* accumulated(int column, int row);
  double* cellCost(int column, int row);
  double accumulatedAt(int column, int row) const;
  double costOf(int column, int row);

  std::vector<std::int32_t> bandStart_;
  std::vector<std::int32_t> bandLength_;
  std::vector<std::int64_t> bandOffset_;
  std::vector<double> accumulated_;
  std::vector<double> cellCosts_;

private:
  struct Range {
    int lo;
    int hi;
  };
  // The band's part of shell s: rows of column s, and columns of row s.
  Range columnRows(int s) const;
  Range rowColumns(int s) const;
  void relax(int column, int row, double w);

  double diagonal_ = 0;
  double band_ = 0;
};

// The contour-matching cost between samples of two contours.
class BlendPathFinder : public PathFinder {
public:
  struct Box {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty = true;
  };

  // Segments, samples, node indices and boxes of both contours; false when
  // either contour has no nodes. step1 and step2 are the nominal spacings.
  bool init_data(const ku::Contour& first, const ku::Contour& second, int step1, int step2);
  static bool init_curves(std::vector<ku::Curve>& curves, const ku::Contour& contour);
  // Samples the segments at `step` (raised so that at most maxSamples come
  // out, when that is possible); returns the step used.
  static std::int64_t render_curves(const std::vector<ku::Curve>& curves, std::vector<PointSpline>& samples,
                                    std::vector<std::int32_t>& nodes, std::int64_t step,
                                    int maxSamples = kMaxContourSamples);
  void fill_bboxes();

  double get_cost(int column, int row) override;
  double get_price(int column, int row);
  double get_cost_shifted(int column, int row);
  ku::Point V1(int i) const;
  ku::Point V2(int j) const;
  ku::Point P05(int column, int row) const;
  static void rotate_contour(std::vector<PointSpline>& samples, int shift);

  std::vector<PointSpline> samples1, samples2;
  std::vector<ku::Curve> curves1, curves2;
  std::vector<std::int32_t> nodes1, nodes2;
  Box box1, box2;
  double sx1 = 1, sy1 = 1, sx2 = 1, sy2 = 1;
  int shift = 0;
  // Whether a cap on the samples applied (for the caller's log line).
  bool samplesCapped = false;

private:
  int wrap1(int i) const;
  int wrap2(int j) const;
  // What each sample's costs need of its own contour alone: its tangent,
  // the neighbours the bending terms use and the bend there.
  struct SampleShape {
    ku::Point tangent;
    int prev = 0;
    int next = 0;
    double bend = 0;
  };
  static void describe(const std::vector<PointSpline>& samples, std::vector<SampleShape>& out);
  std::vector<SampleShape> shape1_, shape2_;
  std::vector<double> prices_;
  bool pricesKept_ = false;
};

}  // namespace outline
