#pragma once

#include <string>
#include <vector>

#include "model/point.h"

namespace ku {

// A point in a design space: one coordinate per axis. A new position holds
// four coordinates, all 0.
class DesignPosition : public std::vector<double> {
public:
  DesignPosition() : std::vector<double>(4, 0.0) {}
  using std::vector<double>::vector;
};

// One axis of a multiple-master or variable font.
class Axis {
public:
  Axis() = default;
  // An axis named `name`: its label is the name, its tag the short name, its
  // first point list (0, 0) and (1000, 1000); the mapping stays empty.
  explicit Axis(const std::string& name);

  std::string name;
  std::string tag;    // a short label such as "Wt"
  std::string label;
  std::vector<Point> firstPoints;
  // (design value, normalised value) pairs ordered by the normalised value.
  std::vector<Point> mapping;
};

// Two-letter tag of an axis name: "Wd", "Wt", "Op", "Sr" for width, weight,
// opticalsize and serif in any case; otherwise the first two characters.
std::string axisShortName(const std::string& name);

struct Master {
  std::string name;
  int number = 0;  // 1 for the default master
  DesignPosition position;
};

struct Instance {
  std::vector<double> coordinates;
  std::string name;
};

// Blend weights of up to 16 masters. Masters at or beyond `count` take the
// weight of master 0.
class MasterWeights {
public:
  static constexpr int kMaxMasters = 16;

  MasterWeights();
  // Master `index` alone: weight 1, every other 0.
  void selectMaster(int index);

  int count = 1;
  double weights[kMaxMasters] = {};
  double secondWeights[kMaxMasters] = {};
};

class DesignSpace {
public:
  // No axes and one master "Untitled" (number 1) at the origin.
  DesignSpace();

  // Index of the first axis named `name` (any case), -1 when none.
  int axisIndex(const std::string& name) const;
  // The design coordinates of a blend of the masters.
  void blendPosition(const MasterWeights& weights, DesignPosition& position) const;
  // "Wt700 Wd100": each axis tag (or short name) with its coordinate.
  std::string instanceName(const DesignPosition& position) const;

  std::vector<Axis> axes;
  std::vector<Master> masters;
};

}  // namespace ku
