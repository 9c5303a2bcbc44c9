#include "model/designspace.h"

#include <cstdio>

#include "model/namehelpers.h"

namespace ku {

Axis::Axis(const std::string& axisName) : name(axisName) {
  if (!name.empty()) {
    label = name;
    tag = axisShortName(name);
  }
  firstPoints = {Point(0, 0), Point(1000, 1000)};
}

std::string axisShortName(const std::string& name) {
  static const struct {
    const char* name;
    const char* tag;
  } kKnown[] = {{"width", "Wd"}, {"weight", "Wt"}, {"opticalsize", "Op"}, {"serif", "Sr"}};
  for (const auto& known : kKnown)
    if (equalNoCase(name, known.name)) return known.tag;
  return name.substr(0, 2);
}

MasterWeights::MasterWeights() {
  weights[0] = 1.0;
  secondWeights[0] = 1.0;
}

void MasterWeights::selectMaster(int index) {
  for (int i = 0; i < kMaxMasters; ++i) weights[i] = secondWeights[i] = i == index ? 1.0 : 0.0;
}

DesignSpace::DesignSpace() { masters.push_back(Master{"Untitled", 1, DesignPosition()}); }

int DesignSpace::axisIndex(const std::string& axisName) const {
  for (std::size_t i = 0; i < axes.size(); ++i)
    if (equalNoCase(axes[i].name, axisName)) return static_cast<int>(i);
  return -1;
}

namespace {

// The design value of normalised value `b` on a mapping ordered by the
// normalised value; outside it the first or last segment is extended. An
// empty mapping leaves the value as it is.
double mapToDesign(const std::vector<Point>& mapping, double b) {
  if (mapping.empty()) return b;
  if (mapping.size() == 1) return mapping[0].x;
  std::size_t m = 1;
  while (m + 1 < mapping.size() && mapping[m].y < b) ++m;
  const Point& lo = mapping[m - 1];
  const Point& hi = mapping[m];
  if (hi.y == lo.y) return lo.x;
  return lo.x + (hi.x - lo.x) * (b - lo.y) / (hi.y - lo.y);
}

}  // namespace

void DesignSpace::blendPosition(const MasterWeights& weights, DesignPosition& position) const {
  position.assign(axes.size() > position.size() ? axes.size() : position.size(), 0.0);
  for (std::size_t i = 0; i < axes.size(); ++i) {
    double blended = 0.0;
    for (std::size_t j = 0; j < masters.size(); ++j) {
      const double w = static_cast<int>(j) < weights.count && j < MasterWeights::kMaxMasters
                           ? weights.weights[j]
                           : weights.weights[0];
      const DesignPosition& p = masters[j].position;
      blended += (i < p.size() ? p[i] : 0.0) * w;
    }
    position[i] = mapToDesign(axes[i].mapping, blended);
  }
}

std::string DesignSpace::instanceName(const DesignPosition& position) const {
  std::string out;
  for (std::size_t j = 0; j < axes.size(); ++j) {
    const std::string tag = axes[j].tag.empty() ? axisShortName(axes[j].name) : axes[j].tag;
    // Axes the position does not reach are named at 0.
    const double value = j < position.size() ? position[j] : 0.0;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s%.6s%.0f", j == 0 ? "" : " ", tag.c_str(), value);
    out += buffer;
  }
  return out;
}

}  // namespace ku
