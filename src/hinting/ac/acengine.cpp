#include "hinting/ac/acengine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace ac {

namespace {

// The keys the table starts with and their texts. Zone keys start empty:
// a zone is only used once its height is set.
const std::pair<const char*, const char*> kDefaultKeys[] = {
    {"FontName", ""},          {"FlexOK", "false"},        {"OrigEmSqUnits", "1000"},
    {"BaselineYCoord", ""},    {"BaselineOvershoot", ""},  {"CapHeight", ""},
    {"CapOvershoot", ""},      {"LcHeight", ""},           {"LcOvershoot", ""},
    {"AscenderHeight", ""},    {"AscenderOvershoot", ""},  {"DescenderHeight", ""},
    {"DescenderOvershoot", ""}, {"FigHeight", ""},         {"FigOvershoot", ""},
    {"DominantH", "[]"},       {"StemSnapH", "[]"},        {"DominantV", "[]"},
    {"StemSnapV", "[]"},       {"BlueFuzz", "1"},
};

struct ZoneKeys {
  const char* height;
  const char* overshoot;
  bool top;
};
const ZoneKeys kZoneKeys[] = {
    {"BaselineYCoord", "BaselineOvershoot", false}, {"DescenderHeight", "DescenderOvershoot", false},
    {"CapHeight", "CapOvershoot", true},            {"LcHeight", "LcOvershoot", true},
    {"AscenderHeight", "AscenderOvershoot", true},  {"FigHeight", "FigOvershoot", true},
};

// Lines within about three degrees of an axis run along it.
constexpr double kAxisSlope = 0.0524;
// Curve ends within about eight degrees of an axis make an edge.
constexpr double kEndSlope = 0.15;

bool parseInt(const std::string& text, int& out) {
  if (text.empty())
    return false;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || v < -32767 || v > 32767)
    return false;
  out = static_cast<int>(v);
  return true;
}

// "[w w ]" -> the widths.
std::vector<int> parseList(const std::string& text) {
  std::vector<int> out;
  const char* p = text.c_str();
  while (*p) {
    if ((*p >= '0' && *p <= '9') || *p == '-') {
      char* end = nullptr;
      const long v = std::strtol(p, &end, 10);
      if (end == p) {
        ++p;
        continue;
      }
      if (v > 0 && v <= 32767)
        out.push_back(static_cast<int>(v));
      p = end;
    } else {
      ++p;
    }
  }
  return out;
}

struct Vec {
  double x = 0, y = 0;
};

Vec bezier(const IntPoint& p0, const IntPoint& p1, const IntPoint& p2, const IntPoint& p3, double t) {
  const double u = 1 - t;
  const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
  return {a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y};
}

// The derivative (divided by 3) and the second derivative (divided by 6).
Vec tangent(const IntPoint& p0, const IntPoint& p1, const IntPoint& p2, const IntPoint& p3, double t) {
  const double u = 1 - t;
  return {u * u * (p1.x - p0.x) + 2 * u * t * (p2.x - p1.x) + t * t * (p3.x - p2.x),
          u * u * (p1.y - p0.y) + 2 * u * t * (p2.y - p1.y) + t * t * (p3.y - p2.y)};
}
Vec bend(const IntPoint& p0, const IntPoint& p1, const IntPoint& p2, const IntPoint& p3, double t) {
  const double u = 1 - t;
  return {u * (p2.x - 2.0 * p1.x + p0.x) + t * (p3.x - 2.0 * p2.x + p1.x),
          u * (p2.y - 2.0 * p1.y + p0.y) + t * (p3.y - 2.0 * p2.y + p1.y)};
}

int sgn(double v) { return (v > 0) - (v < 0); }

int roundInt(double v) { return static_cast<int>(v > 0 ? std::floor(v + 0.5) : std::ceil(v - 0.5)); }

// std::stable_sort's order without its buffer for the short lists of a
// glyph (an element's few stems): std::stable_sort asks for memory on every
// call, however short the list.
template <class Less>
void stableSortShort(std::vector<int>& list, Less less) {
  constexpr std::size_t kShort = 16;
  if (list.size() > kShort) {
    std::stable_sort(list.begin(), list.end(), less);
    return;
  }
  for (std::size_t i = 1; i < list.size(); ++i) {
    const int value = list[i];
    std::size_t j = i;
    for (; j > 0 && less(value, list[j - 1]); --j)
      list[j] = list[j - 1];
    list[j] = value;
  }
}

}  // namespace

std::unique_ptr<Kit> Engine::copy() const {
  auto e = std::make_unique<Engine>();
  e->table_ = table_;
  e->report_ = report_;
  e->unitsPerEm_ = unitsPerEm_;
  e->zones_ = zones_;
  e->snapH_ = snapH_;
  e->snapV_ = snapV_;
  e->blueFuzz_ = blueFuzz_;
  e->fontinfoRead_ = fontinfoRead_;
  return e;
}

void Engine::resetHooks() {
  report_ = nullptr;
  fatal_ = nullptr;
}

void Engine::initialise() {
  table_.clear();
  fontinfoRead_ = false;
  for (const auto& [name, text] : kDefaultKeys)
    table_.emplace_back(name, text);
  beginPath();
}

void Engine::setReport(Report report) { report_ = std::move(report); }

void Engine::setKey(const std::string& name, const std::string& text) {
  fontinfoRead_ = false;
  for (auto& [key, value] : table_)
    if (key == name) {
      value = text;
      return;
    }
}

std::string Engine::key(const std::string& name) const {
  for (const auto& [k, value] : table_)
    if (k == name)
      return value;
  return std::string();
}

std::vector<std::pair<std::string, std::string>> Engine::keys() const { return table_; }

// Keeps an element's emptied entry list for a set of the next glyph.
void Engine::spareEntries(std::vector<HintEntry>& entries) {
  constexpr std::size_t kSpareLists = 256;
  if (entries.capacity() > 0 && spareEntries_.size() < kSpareLists) {
    entries.clear();
    spareEntries_.push_back(std::move(entries));
  }
}

void Engine::beginPath() {
  for (Element& e : path_)
    spareEntries(e.entries);
  path_.clear();
  pointCount_ = 0;
  hinted_ = false;
}

void Engine::addElement(int kind, const IntPoint* points) {
  Element e;
  e.kind = kind;
  const int n = kind == 0 || kind == 1 ? 1 : kind == 2 ? 3 : 0;
  for (int k = 0; k < n && points; ++k)
    e.points[static_cast<std::size_t>(k)] = points[k];
  pointCount_ += static_cast<std::size_t>(n);
  path_.push_back(e);
  hinted_ = false;
}

void Engine::setFatalExit(FatalExit exit) { fatal_ = std::move(exit); }

void Engine::release() {
  table_.clear();
  fontinfoRead_ = false;
  path_.clear();
  edges_ = {};
  mergedEdges_ = {};
  stems_ = {};
  spareElements_ = {};
  spareEntries_ = {};
  order_ = {};
  mergeKeys_ = {};
}

void Engine::fail(int status, const std::string& text) {
  if (report_)
    report_(text);
  if (fatal_)
    fatal_(status);
}

void Engine::walk(const std::function<void(const Element&)>& visit) const {
  if (!hinted_)
    return;
  visit(start_);
  for (const Element& e : path_)
    visit(e);
}

void Engine::readFontinfo() {
  int em = 1000;
  if (!parseInt(key("OrigEmSqUnits"), em) || em <= 0)
    em = 1000;
  unitsPerEm_ = em;
  zones_.clear();
  for (const ZoneKeys& z : kZoneKeys) {
    int height = 0, overshoot = 0;
    if (!parseInt(key(z.height), height))
      continue;
    parseInt(key(z.overshoot), overshoot);
    zones_.push_back(Zone{std::min(height, height + overshoot), std::max(height, height + overshoot), z.top});
  }
  snapH_ = parseList(key("StemSnapH"));
  for (int w : parseList(key("DominantH")))
    snapH_.push_back(w);
  snapV_ = parseList(key("StemSnapV"));
  for (int w : parseList(key("DominantV")))
    snapV_.push_back(w);
  int fuzz = 1;
  if (!parseInt(key("BlueFuzz"), fuzz))
    fuzz = 1;
  blueFuzz_ = std::clamp(fuzz, 0, 100);
  fontinfoRead_ = true;
}

int Engine::hintPath(int /*extraHints*/, int /*noFlex*/, int /*replacement*/) {
  hinted_ = false;
  for (Element& e : path_)
    e.entries.clear();
  spareEntries(start_.entries);
  start_ = Element();
  start_.kind = -1;
  if (pointCount_ > kMaxPoints) {
    fail(kTooLarge, "glyph path has too many points to hint");
    return kTooLarge;
  }
  if (table_.empty()) {
    fail(kNoFontinfo, "no fontinfo");
    return kNoFontinfo;
  }
  for (const Element& e : path_) {
    if (e.kind < 0 || e.kind > 3) {
      fail(kBadPath, "unknown path element");
      return kBadPath;
    }
    for (const IntPoint& p : e.points)
      if (std::abs(p.x) > 32767 || std::abs(p.y) > 32767) {
        fail(kBadPath, "path coordinate out of range");
        return kBadPath;
      }
  }
  if (!path_.empty() && path_.front().kind != 0) {
    fail(kBadPath, "path does not begin with a move");
    return kBadPath;
  }
  if (!fontinfoRead_)
    readFontinfo();
  edges_.clear();
  // Ghosts and box stems make lists of their own: the spares are held up
  // to a glyph's worth.
  constexpr std::size_t kSpareLists = 256;
  for (Stem& stem : stems_)
    if (stem.elements.capacity() > 0 && spareElements_.size() < kSpareLists) {
      stem.elements.clear();
      spareElements_.push_back(std::move(stem.elements));
    }
  stems_.clear();
  collectEdges();
  mergeEdges();
  pairEdges(true);
  pairEdges(false);
  dropSerifThickness();
  addGhosts();
  addBoxStems();
  buildSets();
  hinted_ = true;
  return kOk;
}

// Edges: straight pieces along an axis and the stretches of curves around
// their horizontal and vertical extremes, each with the side its ink is on.
void Engine::collectEdges() {
  // The outline's turning: ink lies left of the direction of travel on
  // counter-clockwise outer contours, right of it on clockwise ones.
  double area = 0;
  {
    IntPoint start, current;
    auto add = [&](const IntPoint& a, const IntPoint& b) {
      area += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    };
    for (const Element& e : path_) {
      if (e.kind == 0) {
        add(current, start);
        start = current = e.points[0];
      } else if (e.kind == 1) {
        add(current, e.points[0]);
        current = e.points[0];
      } else if (e.kind == 2) {
        add(current, e.points[0]);
        add(e.points[0], e.points[1]);
        add(e.points[1], e.points[2]);
        current = e.points[2];
      } else {
        add(current, start);
        current = start;
      }
    }
    add(current, start);
  }
  const int turn = area >= 0 ? 1 : -1;
  const double band = std::max(2.0, unitsPerEm_ / 250.0);

  auto lineEdge = [&](const IntPoint& a, const IntPoint& b, int firstElement, int secondElement) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    if (dx == 0 && dy == 0)
      return;
    Edge edge;
    edge.firstElement = firstElement;
    edge.secondElement = secondElement;
    if (std::fabs(dy) <= kAxisSlope * std::fabs(dx)) {
      edge.horizontal = true;
      edge.position = (a.y + b.y) / 2.0;
      edge.from = std::min(a.x, b.x);
      edge.to = std::max(a.x, b.x);
      edge.side = sgn(dx) * turn;
    } else if (std::fabs(dx) <= kAxisSlope * std::fabs(dy)) {
      edge.horizontal = false;
      edge.position = (a.x + b.x) / 2.0;
      edge.from = std::min(a.y, b.y);
      edge.to = std::max(a.y, b.y);
      edge.side = -sgn(dy) * turn;
    } else {
      return;
    }
    edge.reachFrom = edge.from;
    edge.reachTo = edge.to;
    edges_.push_back(edge);
  };

  auto curveEdges = [&](const IntPoint& p0, const Element& e, int element) {
    const IntPoint &p1 = e.points[0], &p2 = e.points[1], &p3 = e.points[2];
    for (int axis = 0; axis < 2; ++axis) {
      // axis 0: horizontal edges (the y derivative vanishes); 1: vertical.
      auto across = [axis](const IntPoint& p) { return axis == 0 ? p.y : p.x; };
      const double d0 = across(p1) - across(p0), d1 = across(p2) - across(p1), d2 = across(p3) - across(p2);
      const double a = d0 - 2 * d1 + d2, b = 2 * (d1 - d0), c = d0;
      double roots[4];
      int count = 0;
      bool flat = false;
      if (std::fabs(a) < 1e-9) {
        if (std::fabs(b) > 1e-9)
          roots[count++] = -c / b;
        else if (c == 0)
          flat = true;
      } else {
        const double disc = b * b - 4 * a * c;
        if (disc > 1e-9) {
          const double s = std::sqrt(disc);
          roots[count++] = (-b - s) / (2 * a);
          roots[count++] = (-b + s) / (2 * a);
        } else if (disc >= -1e-9) {
          // A double root is a turning point of the tangent, not an
          // extreme, unless it falls on an end.
          const double t = -b / (2 * a);
          if (t <= 1e-6 || t >= 1 - 1e-6)
            roots[count++] = t;
        }
      }
      if (flat) {
        // The whole curve runs along the axis: a straight edge.
        IntPoint lo = p0, hi = p3;
        lineEdge(lo, hi, element - 1, element);
        continue;
      }
      // Ends whose tangent runs within some degrees of the axis count as
      // extremes as well (a bracketed serif meets its stroke at such a
      // corner), but they are not flat.
      const int trueRoots = count;
      for (double t : {0.0, 1.0}) {
        const Vec d = tangent(p0, p1, p2, p3, t);
        const double acrossD = axis == 0 ? d.y : d.x, alongD = axis == 0 ? d.x : d.y;
        if (acrossD != 0 && std::fabs(acrossD) <= kEndSlope * std::fabs(alongD) && count < 4)
          roots[count++] = t;
      }
      for (int r = 0; r < count; ++r) {
        double t = roots[r];
        if (t < -1e-6 || t > 1 + 1e-6)
          continue;
        t = std::clamp(t, 0.0, 1.0);
        Vec d = tangent(p0, p1, p2, p3, t);
        double along = axis == 0 ? d.x : d.y;
        if (std::fabs(along) < 1e-9) {
          const Vec dd = bend(p0, p1, p2, p3, t);
          along = axis == 0 ? dd.x : dd.y;
          if (t >= 1 - 1e-6)
            along = -along;
          if (std::fabs(along) < 1e-9) {
            along = axis == 0 ? p3.x - p0.x : p3.y - p0.y;
            if (along == 0)
              continue;
          }
        }
        const Vec at = bezier(p0, p1, p2, p3, t);
        const double level = axis == 0 ? at.y : at.x;
        double lo = axis == 0 ? at.x : at.y, hi = lo;
        // The stretch around the extreme that stays within the band.
        constexpr int kSteps = 32;
        for (int dir = -1; dir <= 1; dir += 2) {
          for (int k = 1; k <= kSteps; ++k) {
            const double u = t + dir * static_cast<double>(k) / kSteps;
            if (u < 0 || u > 1)
              break;
            const Vec q = bezier(p0, p1, p2, p3, u);
            if (std::fabs((axis == 0 ? q.y : q.x) - level) > band)
              break;
            const double along2 = axis == 0 ? q.x : q.y;
            lo = std::min(lo, along2);
            hi = std::max(hi, along2);
          }
        }
        Edge edge;
        edge.horizontal = axis == 0;
        edge.position = level;
        edge.from = lo;
        edge.to = hi;
        const double endA = axis == 0 ? p0.x : p0.y, endB = axis == 0 ? p3.x : p3.y;
        edge.reachFrom = std::min({lo, endA, endB});
        edge.reachTo = std::max({hi, endA, endB});
        edge.side = axis == 0 ? sgn(along) * turn : -sgn(along) * turn;
        edge.firstElement = element;
        edge.secondElement = t <= 0.02 ? element - 1 : -1;
        edge.flat = r < trueRoots;
        edges_.push_back(edge);
      }
    }
  };

  IntPoint start, current;
  int moveElement = -1;
  bool open = false;
  for (std::size_t k = 0; k < path_.size(); ++k) {
    const Element& e = path_[k];
    const int element = static_cast<int>(k);
    switch (e.kind) {
      case 0:
        if (open && !(current == start))
          lineEdge(current, start, element - 1, moveElement);
        start = current = e.points[0];
        moveElement = element;
        open = true;
        break;
      case 1:
        lineEdge(current, e.points[0], element - 1, element);
        current = e.points[0];
        break;
      case 2:
        curveEdges(current, e, element);
        current = e.points[2];
        break;
      default:
        if (open && !(current == start))
          lineEdge(current, start, element - 1, moveElement);
        current = start;
        open = false;
        break;
    }
  }
  if (open && !(current == start))
    lineEdge(current, start, static_cast<int>(path_.size()) - 1, moveElement);

  // Sharp vertices where two slanted pieces turn back along an axis (the
  // notch of a V, the top of a counter) are short edges of their own.
  std::vector<Corner>& ring = ring_;
  ring.clear();
  auto vertices = [&]() {
    if (ring.size() >= 2 && ring.back().at == ring.front().at) {
      ring.front().before = ring.back().before;
      ring.pop_back();
    } else if (!ring.empty()) {
      ring.front().before = ring.back().at;
      ring.back().after = ring.front().at;
    }
    if (ring.size() < 3) {
      ring.clear();
      return;
    }
    for (const Corner& c : ring) {
      const double inX = c.at.x - c.before.x, inY = c.at.y - c.before.y;
      const double outX = c.after.x - c.at.x, outY = c.after.y - c.at.y;
      for (int axis = 0; axis < 2; ++axis) {
        const double inA = axis == 0 ? inY : inX, outA = axis == 0 ? outY : outX;
        const double inB = axis == 0 ? inX : inY, outB = axis == 0 ? outX : outY;
        if (!(inA * outA < 0) || std::fabs(inA) <= kEndSlope * std::fabs(inB) ||
            std::fabs(outA) <= kEndSlope * std::fabs(outB))
          continue;
        const int along = sgn(inB + outB);
        if (along == 0)
          continue;
        Edge edge;
        edge.horizontal = axis == 0;
        edge.side = axis == 0 ? along * turn : -along * turn;
        edge.position = axis == 0 ? c.at.y : c.at.x;
        const double middle = axis == 0 ? c.at.x : c.at.y;
        edge.from = edge.reachFrom = middle - band;
        edge.to = edge.reachTo = middle + band;
        edge.firstElement = c.element;
        edge.flat = false;
        edge.vertex = true;
        edges_.push_back(edge);
      }
    }
    ring.clear();
  };
  auto differs = [](const IntPoint& a, const IntPoint& b, const IntPoint& fallback) { return a == b ? fallback : a; };
  for (std::size_t k = 0; k < path_.size(); ++k) {
    const Element& e = path_[k];
    const int element = static_cast<int>(k);
    if (e.kind == 0) {
      vertices();
      ring.push_back(Corner{e.points[0], e.points[0], e.points[0], element});
    } else if ((e.kind == 1 || e.kind == 2) && !ring.empty()) {
      const IntPoint& end = e.points[e.kind == 2 ? 2 : 0];
      if (end == ring.back().at)
        continue;
      IntPoint first = end, last = ring.back().at;
      if (e.kind == 2) {
        first = differs(e.points[0], ring.back().at, differs(e.points[1], ring.back().at, end));
        last = differs(e.points[1], end, differs(e.points[0], end, ring.back().at));
      }
      ring.back().after = first;
      ring.push_back(Corner{end, last, end, element});
    } else if (e.kind == 3) {
      vertices();
    }
  }
  vertices();
}

// Pieces of one edge (on one line, ink on the same side, touching along
// it) become one edge.
void Engine::mergeEdges() {
  // The edges in order of direction, side, rounded position, start and
  // index. The keys are worked out once per edge, not at every comparison
  // (rounding a position was most of the sort's time); the index settles
  // every tie, so the order is the one a comparison of the edges gives.
  std::vector<MergeKey>& keys = mergeKeys_;
  keys.resize(edges_.size());
  for (std::size_t k = 0; k < edges_.size(); ++k) {
    const Edge& e = edges_[k];
    keys[k] = MergeKey{e.horizontal, e.side, roundInt(e.position), e.from, static_cast<int>(k)};
  }
  std::sort(keys.begin(), keys.end(), [](const MergeKey& x, const MergeKey& y) {
    if (x.horizontal != y.horizontal)
      return x.horizontal;
    if (x.side != y.side)
      return x.side < y.side;
    if (x.position != y.position)
      return x.position < y.position;
    if (x.from != y.from)
      return x.from < y.from;
    return x.index < y.index;
  });
  order_.resize(keys.size());
  for (std::size_t k = 0; k < keys.size(); ++k)
    order_[k] = keys[k].index;
  std::vector<Edge>& merged = mergedEdges_;
  merged.clear();
  merged.reserve(edges_.size());
  Rows& elements = edgeElements_;
  elements.clear();
  // A tilted curve end joins an edge within the band around it; flat
  // pieces join only when they lie on one line.
  const double band = std::max(2.0, unitsPerEm_ / 250.0);
  for (int index : order_) {
    const Edge& e = edges_[static_cast<std::size_t>(index)];
    std::size_t into = merged.size();
    for (std::size_t k = merged.size(); k-- > 0;) {
      const Edge& m = merged[k];
      if (m.horizontal != e.horizontal || m.side != e.side || e.position - m.position > band + 1)
        break;
      const double reach = m.flat && e.flat ? 1 : band;
      if (std::fabs(m.position - e.position) <= reach && e.from <= m.to + 1 && m.from <= e.to + 1) {
        into = k;
        break;
      }
    }
    if (into < merged.size()) {
      Edge& m = merged[into];
      if (e.flat != m.flat ? e.flat : e.to - e.from > m.to - m.from)
        m.position = e.position;
      m.flat = m.flat || e.flat;
      m.vertex = m.vertex && e.vertex;
      m.from = std::min(m.from, e.from);
      m.to = std::max(m.to, e.to);
      m.reachFrom = std::min(m.reachFrom, e.reachFrom);
      m.reachTo = std::max(m.reachTo, e.reachTo);
      elements[into].push_back(e.firstElement);
      if (e.secondElement >= 0)
        elements[into].push_back(e.secondElement);
      continue;
    }
    merged.push_back(e);
    std::vector<int>& row = elements.add();
    row.push_back(e.firstElement);
    if (e.secondElement >= 0)
      row.push_back(e.secondElement);
  }
  edges_.swap(merged);
}

}  // namespace ac

namespace ac {

// Stems: an edge with ink above (or right) and one with ink below (or left)
// further on, overlapping along the edge and at most a quarter of the em
// apart. Long overlaps and narrow widths score best, widths near the
// font's standard stems better still; an edge keeps the pairs that are its
// best and are not far weaker than the best of their other edge.
void Engine::pairEdges(bool horizontal) {
  const double maxWidth = unitsPerEm_ / 4.0;
  const double tolerance = std::max(2.0, unitsPerEm_ / 200.0);
  const std::vector<int>& snaps = horizontal ? snapH_ : snapV_;
  std::vector<int>& lows = lows_;
  std::vector<int>& highs = highs_;
  lows.clear();
  highs.clear();
  for (std::size_t k = 0; k < edges_.size(); ++k) {
    const Edge& e = edges_[k];
    if (e.horizontal != horizontal)
      continue;
    (e.side > 0 ? lows : highs).push_back(static_cast<int>(k));
  }
  auto byPosition = [&](int a, int b) {
    return edges_[static_cast<std::size_t>(a)].position < edges_[static_cast<std::size_t>(b)].position;
  };
  std::sort(lows.begin(), lows.end(), byPosition);
  std::sort(highs.begin(), highs.end(), byPosition);

  std::vector<Candidate>& candidates = candidates_;
  candidates.clear();
  std::vector<double>& best = best_;
  best.assign(edges_.size(), 0.0);
  for (int l : lows) {
    const Edge& low = edges_[static_cast<std::size_t>(l)];
    auto first = std::upper_bound(highs.begin(), highs.end(), low.position, [&](double v, int h) {
      return v < edges_[static_cast<std::size_t>(h)].position;
    });
    for (auto it = first; it != highs.end(); ++it) {
      const Edge& high = edges_[static_cast<std::size_t>(*it)];
      const double width = high.position - low.position;
      if (width > maxWidth)
        break;
      if (width < 1)
        continue;
      const double overlap = std::min(low.to, high.to) - std::max(low.from, high.from);
      // A stem much wider than its edges run together spans two short
      // ends (a serif's, or a serif's end and the bracket of its stroke):
      // it is scored by the length of the curves its edges lie on, and
      // holds only what no stroke holds.
      const bool gap = overlap <= 0 || width > 4 * overlap;
      double value = 0;
      if (gap) {
        const double reach =
            std::min(low.reachTo, high.reachTo) - std::max(low.reachFrom, high.reachFrom);
        if (reach < -1)
          continue;
        value = (low.reachTo - low.reachFrom) * (high.reachTo - high.reachFrom) / (width * width);
      } else {
        value = overlap * overlap / (width * width);
      }
      for (int snap : snaps)
        if (std::fabs(width - snap) <= tolerance) {
          value *= 2;
          break;
        }
      candidates.push_back(Candidate{l, *it, value, gap});
      best[static_cast<std::size_t>(l)] = std::max(best[static_cast<std::size_t>(l)], value);
      best[static_cast<std::size_t>(*it)] = std::max(best[static_cast<std::size_t>(*it)], value);
    }
  }
  constexpr double kWeakest = 0.05;
  for (const Candidate& c : candidates) {
    const double bl = best[static_cast<std::size_t>(c.low)], bh = best[static_cast<std::size_t>(c.high)];
    if (c.value < bl && c.value < bh)
      continue;
    if (c.gap && (c.value < bl || c.value < bh))
      continue;
    if (c.value < kWeakest * std::max(bl, bh))
      continue;
    Edge& low = edges_[static_cast<std::size_t>(c.low)];
    Edge& high = edges_[static_cast<std::size_t>(c.high)];
    low.used = high.used = true;
    const int lo = roundInt(low.position), hi = roundInt(high.position);
    Stem* stem = nullptr;
    for (Stem& s : stems_)
      if (s.horizontal == horizontal && !s.ghost && s.lowAt == lo && s.highAt == hi) {
        stem = &s;
        break;
      }
    if (!stem) {
      stems_.emplace_back();
      stem = &stems_.back();
      if (!spareElements_.empty()) {
        stem->elements = std::move(spareElements_.back());
        spareElements_.pop_back();
      }
      stem->horizontal = horizontal;
      stem->low = c.low;
      stem->high = c.high;
      stem->lowAt = lo;
      stem->highAt = hi;
      stem->gap = c.gap;
    }
    stem->gap = stem->gap && c.gap;
    ++stem->pairs;
    stem->value += c.value;
    for (int side : {c.low, c.high})
      for (int element : edgeElements_[static_cast<std::size_t>(side)])
        stem->elements.push_back(element);
  }

  // A serif's span across a stroke the glyph hints anyway only adds a
  // clash: it goes.
  auto span = [&](const Stem& st) {
    return std::pair(edges_[static_cast<std::size_t>(st.low)].position,
                     edges_[static_cast<std::size_t>(st.high)].position);
  };
  std::vector<char>& drop = drop_;
  drop.assign(stems_.size(), 0);
  bool dropping = false;
  for (std::size_t a = 0; a < stems_.size(); ++a) {
    if (stems_[a].horizontal != horizontal || !stems_[a].gap)
      continue;
    const auto [alo, ahi] = span(stems_[a]);
    for (const Stem& b : stems_)
      if (b.horizontal == horizontal && !b.gap && !b.ghost) {
        const auto [blo, bhi] = span(b);
        if (blo <= ahi && alo <= bhi) {
          drop[a] = 1;
          dropping = true;
          break;
        }
      }
  }
  if (dropping)
    removeStems(drop, horizontal);
}

// The thickness of the serifs of several vertical strokes (between their
// feet and the bracketed corners where they meet the strokes) is left to
// the strokes and the zones: the feet get a ghost instead.
void Engine::dropSerifThickness() {
  const double band = std::max(2.0, unitsPerEm_ / 250.0);
  std::vector<char>& drop = drop_;
  drop.assign(stems_.size(), 0);
  bool dropping = false;
  for (std::size_t a = 0; a < stems_.size(); ++a) {
    const Stem& st = stems_[a];
    if (!st.horizontal || st.gap || st.ghost || st.pairs < 3)
      continue;
    for (int side : {st.low, st.high}) {
      const Edge& e = edges_[static_cast<std::size_t>(side)];
      if (e.flat)
        continue;
      for (const Stem& v : stems_) {
        if (v.horizontal || v.gap)
          continue;
        const double lo = edges_[static_cast<std::size_t>(v.low)].position;
        const double hi = edges_[static_cast<std::size_t>(v.high)].position;
        if (e.reachFrom - band <= hi && lo <= e.reachTo + band) {
          drop[a] = 1;
          dropping = true;
          break;
        }
      }
      if (drop[a])
        break;
    }
  }
  if (dropping)
    removeStems(drop, true);
}

// Drops the marked stems (all of one direction); their edges count as
// used only where a remaining stem holds them.
void Engine::removeStems(const std::vector<char>& drop, bool horizontal) {
  std::size_t kept = 0;
  for (std::size_t a = 0; a < stems_.size(); ++a)
    if (!drop[a]) {
      if (kept != a)
        stems_[kept] = std::move(stems_[a]);
      ++kept;
    }
  stems_.resize(kept);
  for (Edge& e : edges_)
    if (e.horizontal == horizontal)
      e.used = false;
  for (const Stem& st : stems_)
    if (st.horizontal == horizontal)
      edges_[static_cast<std::size_t>(st.low)].used = edges_[static_cast<std::size_t>(st.high)].used = true;
}

// A direction without any hint (diagonal glyphs such as V or X) is held by
// the outline's extent: a stem from its least to its greatest on-curve
// coordinate.
void Engine::addBoxStems() {
  bool has[2] = {false, false};
  for (const Stem& s : stems_)
    has[s.horizontal ? 0 : 1] = true;
  for (int axis = 0; axis < 2; ++axis) {
    if (has[axis])
      continue;
    int lo = 0, hi = 0, loElement = -1, hiElement = -1;
    for (std::size_t k = 0; k < path_.size(); ++k) {
      const Element& e = path_[k];
      if (e.kind < 0 || e.kind > 2)
        continue;
      const IntPoint& p = e.points[e.kind == 2 ? 2 : 0];
      const int v = axis == 0 ? p.y : p.x;
      if (loElement < 0 || v < lo) {
        lo = v;
        loElement = static_cast<int>(k);
      }
      if (hiElement < 0 || v > hi) {
        hi = v;
        hiElement = static_cast<int>(k);
      }
    }
    if (loElement < 0 || hi <= lo)
      continue;
    Edge low, high;
    low.horizontal = high.horizontal = axis == 0;
    low.side = 1;
    high.side = -1;
    low.position = lo;
    high.position = hi;
    low.used = high.used = true;
    edges_.push_back(low);
    edgeElements_.add().push_back(loElement);
    edges_.push_back(high);
    edgeElements_.add().push_back(hiElement);
    Stem stem;
    stem.horizontal = axis == 0;
    stem.low = static_cast<int>(edges_.size()) - 2;
    stem.high = static_cast<int>(edges_.size()) - 1;
    stem.value = 0;
    stem.elements = {loElement, hiElement};
    stems_.push_back(std::move(stem));
  }
}

// An edge in an alignment zone that no stem holds still gets hinted to the
// zone: a top edge with width -20, a bottom edge with -21.
//
// A flat edge held only by stems to edges that are not flat (the foot of
// a V and its notch, the top of an ascender and its serif's corner) gets
// its ghost as well: the flat edge's elements take the ghost, the other
// edge's the stem, in sets of their own.
void Engine::addGhosts() {
  const double shortest = unitsPerEm_ / 50.0;
  const std::size_t stemCount = stems_.size();
  auto toCorner = [&](const Stem& st) {
    return st.horizontal && !st.ghost &&
           (edges_[static_cast<std::size_t>(st.low)].flat != edges_[static_cast<std::size_t>(st.high)].flat);
  };
  std::vector<char> held(edges_.size(), 0);
  for (const Stem& st : stems_)
    if (st.horizontal && !toCorner(st))
      held[static_cast<std::size_t>(st.low)] = held[static_cast<std::size_t>(st.high)] = 1;
  for (std::size_t k = 0; k < edges_.size(); ++k) {
    const Edge& e = edges_[k];
    if (!e.horizontal || e.vertex || (e.used && held[k]) || e.to - e.from < shortest)
      continue;
    const int at = roundInt(e.position);
    const bool top = e.side < 0;
    bool inZone = false;
    for (const Zone& z : zones_)
      if (z.top == top && at >= z.low - 1 && at <= z.high + 1)
        inZone = true;
    if (!inZone)
      continue;
    bool known = false;
    for (std::size_t s = 0; s < stems_.size() && !known; ++s) {
      const Stem& stem = stems_[s];
      if (!stem.horizontal)
        continue;
      if (s < stemCount) {
        if (toCorner(stem))
          continue;
        known = std::abs(roundInt(edges_[static_cast<std::size_t>(stem.low)].position) - at) <= 1 ||
                std::abs(roundInt(edges_[static_cast<std::size_t>(stem.high)].position) - at) <= 1;
      } else if (roundInt(edges_[static_cast<std::size_t>(stem.low)].position) == at) {
        // The same ghost from another piece of the outline.
        known = true;
        for (int element : edgeElements_[k])
          stems_[s].elements.push_back(element);
      }
    }
    if (known)
      continue;
    Stem ghost;
    ghost.horizontal = true;
    ghost.low = ghost.high = static_cast<int>(k);
    ghost.ghost = top ? -20 : -21;
    ghost.value = 0;
    ghost.elements = edgeElements_[k];
    for (std::size_t s = 0; s < stemCount; ++s) {
      Stem& stem = stems_[s];
      if (toCorner(stem) && (stem.low == static_cast<int>(k) || stem.high == static_cast<int>(k))) {
        std::vector<int>& mine = stem.elements;
        for (int element : edgeElements_[k])
          mine.erase(std::remove(mine.begin(), mine.end(), element), mine.end());
      }
    }
    stems_.push_back(std::move(ghost));
  }
}

// Hint sets. Without overlapping stems in either direction one set holds
// them all. Otherwise the path is walked: each element needs the stems its
// points lie on; where one of them overlaps a stem of the current set a new
// set starts at that element, holding its stems and those of the current
// set that do not overlap them.
void Engine::buildSets() {
  const std::size_t n = stems_.size();
  if (n == 0)
    return;
  std::vector<int>& lo = lo_;
  std::vector<int>& hi = hi_;
  lo.resize(n);
  hi.resize(n);
  for (std::size_t k = 0; k < n; ++k) {
    const Stem& s = stems_[k];
    lo[k] = roundInt(edges_[static_cast<std::size_t>(s.low)].position);
    hi[k] = s.ghost ? lo[k] : roundInt(edges_[static_cast<std::size_t>(s.high)].position);
  }
  // Two stems conflict when they overlap, or when their facing edges lie
  // within BlueFuzz + 1 units: a renderer would pull both edges to one
  // pixel edge and squash the counter between them, so only one of them
  // may be in force at a time. Ghosts near a stem join it afterwards (the
  // adapter merges them) instead of starting sets of their own.
  const int reach = blueFuzz_ + 1;
  auto conflict = [&](std::size_t a, std::size_t b) {
    if (a == b || stems_[a].horizontal != stems_[b].horizontal)
      return false;
    const int margin = stems_[a].ghost || stems_[b].ghost ? 0 : reach;
    return !(hi[a] + margin < lo[b] || hi[b] + margin < lo[a]);
  };
  std::vector<int>& outputOrder = outputOrder_;
  outputOrder.resize(n);
  for (std::size_t k = 0; k < n; ++k)
    outputOrder[k] = static_cast<int>(k);
  std::sort(outputOrder.begin(), outputOrder.end(), [&](int a, int b) {
    const auto ua = static_cast<std::size_t>(a), ub = static_cast<std::size_t>(b);
    if (stems_[ua].horizontal != stems_[ub].horizontal)
      return stems_[ua].horizontal;
    if (lo[ua] != lo[ub])
      return lo[ua] < lo[ub];
    if (hi[ua] != hi[ub])
      return hi[ua] < hi[ub];
    return a < b;
  });
  auto entryOf = [&](std::size_t k) {
    const Stem& s = stems_[k];
    HintEntry e;
    e.vertical = s.horizontal ? 0 : 1;
    if (s.ghost == -20) {
      e.position = lo[k];
      e.width = -20;
    } else if (s.ghost == -21) {
      e.position = lo[k] + 21;
      e.width = -21;
    } else {
      e.position = lo[k];
      e.width = hi[k] - lo[k];
    }
    return e;
  };
  auto emit = [&](Element& at, const std::vector<char>& member, bool changed) {
    if (at.entries.capacity() == 0 && !spareEntries_.empty()) {
      at.entries = std::move(spareEntries_.back());
      spareEntries_.pop_back();
    }
    for (int k : outputOrder)
      if (member[static_cast<std::size_t>(k)])
        at.entries.push_back(entryOf(static_cast<std::size_t>(k)));
    if (!at.entries.empty()) {
      at.entries.front().count = static_cast<std::int16_t>(std::min<std::size_t>(at.entries.size(), 32767));
      at.entries.front().changed = changed ? 1 : 0;
    }
  };

  bool overlapping = false;
  for (std::size_t a = 0; a < n && !overlapping; ++a)
    for (std::size_t b = a + 1; b < n && !overlapping; ++b)
      overlapping = conflict(a, b);
  if (!overlapping) {
    all_.assign(n, 1);
    emit(start_, all_, false);
    return;
  }

  // Per element the stems on its points, strongest first.
  Rows& uses = uses_;
  uses.clear();
  for (std::size_t element = 0; element < path_.size(); ++element)
    uses.add();
  for (std::size_t k = 0; k < n; ++k) {
    std::vector<int>& elements = stems_[k].elements;
    std::sort(elements.begin(), elements.end());
    elements.erase(std::unique(elements.begin(), elements.end()), elements.end());
    for (int element : elements)
      if (element >= 0 && static_cast<std::size_t>(element) < path_.size())
        uses[static_cast<std::size_t>(element)].push_back(static_cast<int>(k));
  }
  for (std::size_t element = 0; element < uses.size(); ++element)
    stableSortShort(uses[element], [&](int a, int b) {
      return stems_[static_cast<std::size_t>(a)].value > stems_[static_cast<std::size_t>(b)].value;
    });

  std::vector<char>& current = current_;
  std::vector<char>& next = next_;
  current.assign(n, 0);
  next.assign(n, 0);
  Element* setStart = &start_;
  bool first = true;
  auto conflictsWith = [&](std::size_t k, const std::vector<char>& set) {
    for (std::size_t j = 0; j < n; ++j)
      if (set[j] && conflict(k, j))
        return true;
    return false;
  };
  for (std::size_t element = 0; element < path_.size(); ++element) {
    const std::vector<int>& u = uses[element];
    if (u.empty())
      continue;
    bool clash = false;
    for (int k : u)
      if (!current[static_cast<std::size_t>(k)] && conflictsWith(static_cast<std::size_t>(k), current)) {
        clash = true;
        break;
      }
    if (!clash) {
      for (int k : u)
        if (!current[static_cast<std::size_t>(k)] && !conflictsWith(static_cast<std::size_t>(k), current))
          current[static_cast<std::size_t>(k)] = 1;
      continue;
    }
    std::fill(next.begin(), next.end(), 0);
    for (int k : u)
      if (!conflictsWith(static_cast<std::size_t>(k), next))
        next[static_cast<std::size_t>(k)] = 1;
    for (std::size_t k = 0; k < n; ++k)
      if (current[k] && !next[k] && !conflictsWith(k, next))
        next[k] = 1;
    emit(*setStart, current, !first);
    first = false;
    setStart = &path_[element];
    current.swap(next);
  }
  emit(*setStart, current, !first);
}

}  // namespace ac
