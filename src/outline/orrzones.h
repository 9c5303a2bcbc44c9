#pragma once

#include <cstdint>
#include <vector>

#include "model/curves/tocurve.h"
#include "model/matrix.h"
#include "model/point.h"

namespace ku {
class Glyph;
class Node;
class Shape;
struct Package;
}  // namespace ku

namespace outline {

// One horizontal band of a zone profile: the smallest and largest x the
// outline reaches in it.
struct KernZoneRec {
  bool set = false;
  double minX = 0;
  double maxX = 0;
};

// The outline side of automatic kerning: a glyph cut into horizontal bands
// of equal height, in font units, with the outline's extent in each.
// Points are kept inside a window around the glyph (2 em below the
// baseline to 3 em above it, 2 em either side of the advance), so that a
// stray point cannot make millions of bands.
class OrrZonesMaker {
public:
  // Builds the profile of the glyph (components found in the package's font).
  OrrZonesMaker(const ku::Glyph* glyph, const ku::Package& package, double advance, double bandHeight);
  // An empty profile for the given metrics, to be filled with add*.
  OrrZonesMaker(double advance, double bandHeight, double unitsPerEm);

  void addShape(const ku::Shape& shape, const ku::Matrix& m);
  void addLine(const ku::Point& a, const ku::Point& b);
  std::int64_t addPoint(const ku::Point& p);
  void createZone(std::int64_t band);

  // Raises concave right edges and lowers concave left edges to the chords
  // across them.
  void bridgeConcavities();

  struct Distance {
    double value = 0;
    bool bothInked = false;
  };
  // The smallest horizontal distance between the left profile's right edge
  // and the right profile's left edge.
  static Distance distance(const OrrZonesMaker& left, const OrrZonesMaker& right);

  std::int64_t firstBand = 0;
  bool extentSet = false;
  double bandHeight = 1;
  double minX = 0;
  double maxX = 0;
  double advance = 0;
  std::vector<KernZoneRec> bands;
  // Points that had to be moved into the window or were not finite.
  bool clipped = false;

  class RenderCurves : public ku::ToCurve {
  public:
    explicit RenderCurves(OrrZonesMaker* maker) : maker_(maker) {}
    void node(const ku::Node& node, const ku::Matrix& m);
    void yield(const ku::Curve& c) override;
    void yield(const ku::Point& p) override;

  private:
    OrrZonesMaker* maker_;
    ku::Point current_;
    ku::Point controls_[2];
    int pending_ = 0;
  };

private:
  void addGlyph(const ku::Glyph* glyph, const ku::Package& package);
  ku::Point clip(const ku::Point& p);
  std::int64_t bandOf(double y) const;
  void record(KernZoneRec& zone, double x);
  void recordExtent(double x);

  double windowX0_ = 0, windowX1_ = 0, windowY0_ = 0, windowY1_ = 0;
  RenderCurves render_{this};
};

}  // namespace outline
