#include "web/svg/pathdata.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "web/svg/svglimits.h"

namespace svg {

NumberBudget::NumberBudget(std::size_t n) : left(n) {}
NumberBudget::NumberBudget() : left(kMaxPathNumbers) {}

namespace {

constexpr double kPi = 3.141592653589793;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// NaN and the infinities fail the comparison too.
bool finiteInRange(double v) { return std::fabs(v) <= kMaxCoordinate; }

// Which of the eight bytes in x (read little-endian) are no ASCII digit:
// the high bit of the first such byte is set; bytes after it may carry or
// borrow, but it is the lowest set bit that counts.
inline std::uint64_t otherBytes(std::uint64_t x) {
  return ((x + 0x4646464646464646u) | (x - 0x3030303030303030u)) & 0x8080808080808080u;
}

// The value of the first k (1..8) bytes of x, all digits.
inline std::uint64_t digitsValue(std::uint64_t x, int k) {
  // The k digits move to the high (least significant) end; the bytes
  // shifted in read as leading zeros.
  if (k < 8) x <<= 8 * (8 - k);
  x = ((x & 0x0F0F0F0F0F0F0F0Fu) * 2561) >> 8;
  x = ((x & 0x00FF00FF00FF00FFu) * 6553601) >> 16;
  return ((x & 0x0000FFFF0000FFFFu) * 42949672960001u) >> 32;
}

constexpr double kPowersOfTen[20] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                                     1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19};

// The digits at p, taken eight at a time where the text allows, added to
// `whole` while it keeps at most 19 digits; `count` counts every digit
// (past 19 the number goes to from_chars, which reads them all). Returns
// the first character that is no digit.
inline const char* digitRun(const char* p, const char* const end, std::uint64_t& whole, int& count) {
  if constexpr (std::endian::native == std::endian::little) {
    while (end - p >= 8) {
      std::uint64_t x;
      std::memcpy(&x, p, 8);
      const std::uint64_t other = otherBytes(x);
      const int k = other ? std::countr_zero(other) >> 3 : 8;
      if (k == 0) return p;
      if (count + k > 19) break;
      static constexpr std::uint64_t kScale[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
      whole = whole * kScale[k] + digitsValue(x, k);
      count += k;
      p += k;
      if (k < 8) return p;
    }
  }
  for (; p != end && isDigit(*p); ++p, ++count)
    if (count < 19) whole = whole * 10 + static_cast<std::uint64_t>(*p - '0');
  return p;
}

// Any number at `first`, the way scanNumber below does but for every form
// and length.
[[gnu::noinline]] const char* scanGeneral(const char* const first, const char* const end, double& value) {
  const char* p = first;
  const bool negative = p != end && *p == '-';
  if (p != end && (*p == '+' || *p == '-')) ++p;
  const char* const mantissa = p;
  std::uint64_t whole = 0;
  int count = 0;
  p = digitRun(p, end, whole, count);
  int fraction = 0;
  if (p != end && *p == '.') {
    const int before = count;
    p = digitRun(p + 1, end, whole, count);
    fraction = count - before;
  }
  if (count == 0) return nullptr;
  bool exponent = false;
  if (p != end && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    if (q != end && (*q == '+' || *q == '-')) ++q;
    if (q != end && isDigit(*q)) {
      while (q != end && isDigit(*q)) ++q;
      p = q;
      exponent = true;
    }
  }
  if (!exponent && count <= 19 && whole <= (std::uint64_t(1) << 53)) {
    // A plain decimal whose digits make an integer of at most 2^53, as path
    // data mostly holds: a double holds that integer exactly, and dividing
    // it by an exact power of ten rounds once, to the value from_chars gives.
    const double v = static_cast<double>(whole) / kPowersOfTen[fraction];
    value = negative ? -v : v;
    return p;
  }
  // from_chars takes no "+" sign.
  const auto result = std::from_chars(*first == '+' ? first + 1 : first, p, value, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    // Too large for a double (a tiny value rounds to 0, which is harmless).
    bool tiny = false;
    for (const char* k = mantissa; k < p && *k != 'e' && *k != 'E'; ++k)
      if (*k >= '1' && *k <= '9') tiny = true;
    const std::string_view text(first, static_cast<std::size_t>(p - first));
    const bool negativeExponent = text.find("e-") != std::string_view::npos || text.find("E-") != std::string_view::npos;
    if (!tiny || negativeExponent) {
      value = 0;
    } else {
      value = std::numeric_limits<double>::infinity();
      if (negative) value = -value;
    }
  } else if (result.ec != std::errc()) {
    return nullptr;
  }
  return p;
}

// The number at `first` (sign, digits, fraction, exponent); the end of it,
// or nullptr when there is none. "1.5.5" ends after "1.5": a second point
// starts the next number.
[[gnu::always_inline]] inline const char* scanNumber(const char* const first, const char* const end, double& value) {
  const char* p = first;
  const bool negative = p != end && *p == '-';
  if (p != end && (*p == '+' || *p == '-')) ++p;
  if constexpr (std::endian::native == std::endian::little) {
    // Most path numbers have fewer than eight digits on either side of the
    // point and no exponent: one look at eight bytes for each side. The
    // value is the one scanGeneral gives.
    if (end - p >= 8) {
      std::uint64_t x;
      std::memcpy(&x, p, 8);
      const std::uint64_t other = otherBytes(x);
      const int k = std::countr_zero(other) >> 3;  // 8 when all are digits
      // (c | 0x20) is 'e' for "e" and "E" alone.
      if (k < 8 && p[k] != '.' && (p[k] | 0x20) != 'e') {
        if (k == 0) return nullptr;
        const double v = static_cast<double>(digitsValue(x, k));
        value = negative ? -v : v;
        return p + k;
      }
      const char* const f = p + k + 1;
      if (k < 8 && p[k] == '.' && end - f >= 8) {
        std::uint64_t y;
        std::memcpy(&y, f, 8);
        const int k2 = std::countr_zero(otherBytes(y)) >> 3;
        if (k2 < 8 && k + k2 > 0 && f[k2] != 'e' && f[k2] != 'E') {
          static constexpr std::uint64_t kScale[8] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
          const std::uint64_t whole = (k ? digitsValue(x, k) : 0) * kScale[k2] + (k2 ? digitsValue(y, k2) : 0);
          const double v = static_cast<double>(whole) / kPowersOfTen[k2];
          value = negative ? -v : v;
          return f + k2;
        }
        // Generated data often holds fifteen or sixteen digits
        // ("405.3333333333333"): a third look, while they make an integer
        // of at most 2^53, as in scanGeneral.
        if (k2 == 8 && end - f >= 16) {
          std::uint64_t z;
          std::memcpy(&z, f + 8, 8);
          const int k3 = std::countr_zero(otherBytes(z)) >> 3;
          const char* const last = f + 8 + k3;
          if (k3 < 8 && k + 8 + k3 <= 19 && *last != 'e' && *last != 'E') {
            static constexpr std::uint64_t kScale[8] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
            const std::uint64_t whole = ((k ? digitsValue(x, k) : 0) * 100000000 + digitsValue(y, 8)) * kScale[k3] +
                                        (k3 ? digitsValue(z, k3) : 0);
            if (whole <= (std::uint64_t(1) << 53)) {
              const double v = static_cast<double>(whole) / kPowersOfTen[8 + k3];
              value = negative ? -v : v;
              return last;
            }
          }
        }
      }
    }
  }
  return scanGeneral(first, end, value);
}

// A cursor over path data or a transform list.
class Scanner {
public:
  Scanner(std::string_view text, NumberBudget& budget)
      : p_(text.data()), end_(text.data() + text.size()), budget_(budget) {}

  void skipSpace() {
    // Every blank is at most a space: the rest needs one comparison.
    while (p_ != end_ && static_cast<unsigned char>(*p_) <= ' ' && isSpace(*p_)) ++p_;
  }
  // Blanks, then at most one comma and the blanks after it.
  void skipCommaSpace() {
    // Signs, digits, points and command letters all sort above the comma:
    // most numbers are followed by one of them.
    if (p_ != end_ && static_cast<unsigned char>(*p_) > ',') return;
    // The next most common: one space before such a character.
    if (end_ - p_ >= 2 && *p_ == ' ' && static_cast<unsigned char>(p_[1]) > ',') {
      ++p_;
      return;
    }
    skipSpace();
    if (p_ != end_ && *p_ == ',') {
      ++p_;
      skipSpace();
    }
  }
  bool atEnd() const { return p_ == end_; }
  char peek() const { return p_ != end_ ? *p_ : '\0'; }
  void advance() { ++p_; }
  std::string_view rest() const { return std::string_view(p_, static_cast<std::size_t>(end_ - p_)); }
  void skip(std::size_t n) { p_ += n; }

  // One number at the cursor; false (cursor unchanged) when there is none.
  bool number(double& value) {
    const char* const end = scanNumber(p_, end_, value);
    if (!end) return false;
    if (budget_.left == 0) {
      exhausted = true;
      return false;
    }
    --budget_.left;
    p_ = end;
    return true;
  }
  // An arc flag: a single "0" or "1", which needs no separator after it.
  bool flag(double& value) {
    const char c = peek();
    if (c != '0' && c != '1') return false;
    value = c == '1' ? 1 : 0;
    ++p_;
    return true;
  }

  bool exhausted = false;

private:
  const char* p_;
  const char* const end_;
  NumberBudget& budget_;
};

// Builds contours from path commands, one subpath at a time.
class PathBuilder {
public:
  // `scratch` holds the nodes of the subpath being built; kept by the
  // caller between paths, so that a contour costs one allocation. Its
  // size is its room: count_ nodes of it are in use.
  PathBuilder(bool closeAll, bool keepPoints, std::vector<ku::Contour>& out, std::vector<ku::Node>& scratch)
      : closeAll_(closeAll), keepPoints_(keepPoints), out_(out), nodes_(scratch) {
    if (nodes_.size() < 256) nodes_.resize(256);
  }

  void moveTo(ku::Point p) {
    flush(false);
    put(ku::Node::Move, p);
    start_ = current_ = lastControl_ = p;
  }
  void lineTo(ku::Point p) {
    begin();
    put(ku::Node::Line, p);
    current_ = lastControl_ = p;
  }
  void cubicTo(ku::Point c1, ku::Point c2, ku::Point p) {
    begin();
    room(3);
    put(ku::Node::Cubic, c1);
    put(ku::Node::Cubic, c2);
    put(ku::Node::Line, p);
    lastControl_ = c2;
    current_ = p;
  }
  void quadTo(ku::Point q, ku::Point p) {
    begin();
    room(2);
    put(ku::Node::Off, q);
    put(ku::Node::Line, p);
    lastControl_ = q;
    current_ = p;
  }
  void close() {
    flush(true);
    current_ = lastControl_ = start_;
  }
  void finish() { flush(false); }

  // Elliptical arc to p, as cubics of at most a quarter turn each; radii
  // too small to reach p are scaled up, zero radii give a straight line.
  void arcTo(double rx, double ry, double angle, bool large, bool sweep, ku::Point p) {
    const ku::Point p0 = current_;
    if (p0 == p) return;
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    if (rx == 0 || ry == 0) {
      lineTo(p);
      return;
    }
    const double phi = angle * kPi / 180;
    const double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
    const double dx = (p0.x - p.x) / 2, dy = (p0.y - p.y) / 2;
    const double x1 = cosPhi * dx + sinPhi * dy;
    const double y1 = -sinPhi * dx + cosPhi * dy;
    const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    if (lambda > 1) {
      const double s = std::sqrt(lambda);
      rx *= s;
      ry *= s;
    }
    const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    double coef = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0;
    if (large == sweep) coef = -coef;
    const double cxp = coef * rx * y1 / ry;
    const double cyp = -coef * ry * x1 / rx;
    const double cx = cosPhi * cxp - sinPhi * cyp + (p0.x + p.x) / 2;
    const double cy = sinPhi * cxp + cosPhi * cyp + (p0.y + p.y) / 2;
    const double ux = (x1 - cxp) / rx, uy = (y1 - cyp) / ry;
    const double vx = (-x1 - cxp) / rx, vy = (-y1 - cyp) / ry;
    const double theta1 = std::atan2(uy, ux);
    double delta = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    if (!sweep && delta > 0) delta -= 2 * kPi;
    if (sweep && delta < 0) delta += 2 * kPi;
    if (!std::isfinite(delta) || !std::isfinite(cx) || !std::isfinite(cy)) {
      lineTo(p);
      return;
    }
    const int segments =
        std::clamp(static_cast<int>(std::ceil(std::fabs(delta) / (kPi / 2) - 1e-9)), 1, kMaxArcSegments);
    const double step = delta / segments;
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    auto map = [&](double ex, double ey) {
      return ku::Point(cx + rx * cosPhi * ex - ry * sinPhi * ey, cy + rx * sinPhi * ex + ry * cosPhi * ey);
    };
    double t = theta1;
    for (int i = 0; i < segments; ++i) {
      const double t2 = t + step;
      const ku::Point c1 = map(std::cos(t) - k * std::sin(t), std::sin(t) + k * std::cos(t));
      const ku::Point c2 = map(std::cos(t2) + k * std::sin(t2), std::sin(t2) - k * std::cos(t2));
      const ku::Point end = i + 1 == segments ? p : map(std::cos(t2), std::sin(t2));
      cubicTo(c1, c2, end);
      t = t2;
    }
  }

  ku::Point current() const { return current_; }
  ku::Point lastControl() const { return lastControl_; }
  void setLastControl(ku::Point p) { lastControl_ = p; }
  // Whether every node of the contours built lies within range.
  bool inRange() const { return inRange_; }

private:
  // A drawing command right after "Z" starts a new subpath at the start
  // point of the closed one.
  void begin() {
    if (count_ == 0) {
      put(ku::Node::Move, current_);
      start_ = current_;
    }
  }
  // Room for n more nodes; put() makes room for one itself.
  void room(std::size_t n) {
    if (count_ + n > nodes_.size()) nodes_.resize(2 * (count_ + n));
  }
  [[gnu::always_inline]] void put(ku::Node::Kind kind, ku::Point p) {
    if (count_ == nodes_.size()) room(1);
    nodes_[count_++] = ku::Node(kind, p);
  }
  void flush(bool closed) {
    // A lone move draws nothing; closed ("M x y z"), it is a glyph's
    // one-point contour, as FontForge writes TrueType's (Lato's accented
    // letters place their components against one): kept when asked for,
    // so that the glyph keeps its box and its points.
    if (count_ >= 2 || (count_ == 1 && closed && keepPoints_)) {
      ku::Contour& contour = out_.emplace_back();
      contour.nodes.assign(nodes_.begin(), nodes_.begin() + static_cast<std::ptrdiff_t>(count_));
      contour.open = !(closed || closeAll_);
      contour.closeIfEndsMeet();
      for (const ku::Node& node : contour.nodes)
        if (!finiteInRange(node.point.x) || !finiteInRange(node.point.y)) inRange_ = false;
    }
    count_ = 0;
  }

  bool closeAll_;
  bool keepPoints_;
  std::vector<ku::Contour>& out_;
  std::vector<ku::Node>& nodes_;
  std::size_t count_ = 0;
  bool inRange_ = true;
  ku::Point current_{0, 0}, start_{0, 0}, lastControl_{0, 0};
};

int argumentCount(char command) {
  switch (command) {
    case 'M': case 'm': case 'L': case 'l': case 'T': case 't': return 2;
    case 'H': case 'h': case 'V': case 'v': return 1;
    case 'C': case 'c': return 6;
    case 'S': case 's': case 'Q': case 'q': return 4;
    case 'A': case 'a': return 7;
    case 'Z': case 'z': return 0;
    default: return -1;
  }
}

}  // namespace

std::size_t readNumber(std::string_view text, double& value) {
  const char* const end = scanNumber(text.data(), text.data() + text.size(), value);
  return end ? static_cast<std::size_t>(end - text.data()) : 0;
}

bool contoursInRange(const std::vector<ku::Contour>& contours) {
  for (const ku::Contour& c : contours)
    for (const ku::Node& node : c.nodes)
      if (!finiteInRange(node.point.x) || !finiteInRange(node.point.y)) return false;
  return true;
}

PathStatus parsePathData(std::string_view text, bool closeAll, NumberBudget& budget,
                         std::vector<ku::Contour>& out, bool keepPoints) {
  std::vector<ku::Contour> contours;
  thread_local std::vector<ku::Node> scratch;
  PathBuilder path(closeAll, keepPoints, contours, scratch);
  Scanner in(text, budget);
  char previous = 0;  // the command of the last segment drawn
  in.skipSpace();
  bool first = true;
  while (!in.atEnd()) {
    const char command = in.peek();
    const int count = argumentCount(command);
    // Path data must open with a move; an unknown letter or a stray symbol
    // ends it, keeping what came before.
    if (count < 0 || (first && command != 'M' && command != 'm')) break;
    first = false;
    in.advance();
    in.skipSpace();
    if (count == 0) {
      path.close();
      previous = command;
      continue;
    }
    bool firstGroup = true;
    bool error = false;
    std::array<double, 7> a;  // each group sets what it uses
    for (;;) {
      int got = 0;
      for (; got < count; ++got) {
        if (got > 0) in.skipCommaSpace();
        const bool isFlag = (command == 'A' || command == 'a') && (got == 3 || got == 4);
        if (!(isFlag ? in.flag(a[got]) : in.number(a[got]))) break;
      }
      if (in.exhausted) return PathStatus::TooManyNumbers;
      if (got == 0) {
        // The command needs at least one group of arguments.
        if (firstGroup) error = true;
        break;
      }
      if (got < count) {
        error = true;
        break;
      }
      const bool rel = command >= 'a';
      const ku::Point cp = path.current();
      auto pt = [&](double x, double y) { return rel ? ku::Point(cp.x + x, cp.y + y) : ku::Point(x, y); };
      char drawn = command;
      switch (command) {
        case 'M': case 'm':
          if (firstGroup) {
            path.moveTo(pt(a[0], a[1]));
          } else {
            // Further pairs after a move are lines.
            path.lineTo(pt(a[0], a[1]));
            drawn = rel ? 'l' : 'L';
          }
          break;
        case 'L': case 'l': path.lineTo(pt(a[0], a[1])); break;
        case 'H': path.lineTo(ku::Point(a[0], cp.y)); break;
        case 'h': path.lineTo(ku::Point(cp.x + a[0], cp.y)); break;
        case 'V': path.lineTo(ku::Point(cp.x, a[0])); break;
        case 'v': path.lineTo(ku::Point(cp.x, cp.y + a[0])); break;
        case 'C': case 'c': path.cubicTo(pt(a[0], a[1]), pt(a[2], a[3]), pt(a[4], a[5])); break;
        case 'S': case 's': {
          // The reflection of the previous cubic's second control point;
          // after any other command, the current point.
          ku::Point c1 = cp;
          if (previous == 'C' || previous == 'c' || previous == 'S' || previous == 's') {
            const ku::Point lc = path.lastControl();
            c1 = ku::Point(2 * cp.x - lc.x, 2 * cp.y - lc.y);
          }
          path.cubicTo(c1, pt(a[0], a[1]), pt(a[2], a[3]));
          break;
        }
        case 'Q': case 'q': path.quadTo(pt(a[0], a[1]), pt(a[2], a[3])); break;
        case 'T': case 't': {
          if (previous == 'Q' || previous == 'q' || previous == 'T' || previous == 't') {
            const ku::Point lc = path.lastControl();
            path.quadTo(ku::Point(2 * cp.x - lc.x, 2 * cp.y - lc.y), pt(a[0], a[1]));
          } else {
            // After any other command the control point is the current
            // point: a straight segment, whose control point a following
            // "T" reflects.
            path.lineTo(pt(a[0], a[1]));
            path.setLastControl(cp);
          }
          break;
        }
        case 'A': case 'a':
          path.arcTo(a[0], a[1], a[2], a[3] != 0, a[4] != 0, pt(a[5], a[6]));
          break;
        default: break;
      }
      previous = drawn;
      firstGroup = false;
      in.skipCommaSpace();
    }
    if (error) break;
    in.skipSpace();
  }
  path.finish();
  if (!path.inRange()) return PathStatus::OutOfRange;
  if (out.empty())
    out = std::move(contours);
  else
    for (ku::Contour& c : contours) out.push_back(std::move(c));
  return PathStatus::Ok;
}

PathStatus parsePoints(std::string_view text, bool closed, NumberBudget& budget, ku::Contour& out) {
  Scanner in(text, budget);
  ku::Contour contour;
  contour.nodes.clear();
  in.skipSpace();
  for (;;) {
    double x = 0, y = 0;
    if (!in.number(x)) break;
    in.skipCommaSpace();
    if (!in.number(y)) break;
    in.skipCommaSpace();
    contour.nodes.emplace_back(contour.nodes.empty() ? ku::Node::Move : ku::Node::Line, x, y);
  }
  if (in.exhausted) return PathStatus::TooManyNumbers;
  contour.open = !closed;
  if (!contoursInRange({contour})) return PathStatus::OutOfRange;
  out = std::move(contour);
  return PathStatus::Ok;
}

std::size_t parseNumberList(std::string_view text, int maxCount, double* values, int& count, double percentScale) {
  count = 0;
  const std::size_t open = text.find('(');
  if (open == std::string_view::npos) return 0;
  const std::size_t close = text.find(')', open + 1);
  if (close == std::string_view::npos) return 0;
  std::size_t i = open + 1;
  while (i < close) {
    double v = 0;
    const std::size_t used = readNumber(text.substr(i, close - i), v);
    if (used == 0) {
      ++i;
      continue;
    }
    i += used;
    if (i < close && text[i] == '%') {
      v = v * percentScale / 100;
      ++i;
    }
    if (count >= maxCount) {
      count = 0;
      return 0;
    }
    values[count++] = v;
  }
  return close + 1;
}

bool applyTransformList(std::string_view text, NumberBudget& budget, ku::Matrix& current) {
  struct Kind {
    std::string_view name;
    int minCount, maxCount;
  };
  static constexpr Kind kKinds[] = {{"matrix", 6, 6}, {"translate", 1, 2}, {"scale", 1, 2},
                                    {"rotate", 1, 3}, {"skewX", 1, 1},     {"skewY", 1, 1}};
  Scanner in(text, budget);
  ku::Matrix list;  // the transforms so far, the first one applied last
  in.skipSpace();
  while (!in.atEnd()) {
    const Kind* kind = nullptr;
    for (const Kind& k : kKinds)
      if (in.rest().substr(0, k.name.size()) == k.name) kind = &k;
    if (!kind) return false;
    in.skip(kind->name.size());
    in.skipSpace();
    if (in.peek() != '(') return false;
    in.advance();
    in.skipSpace();
    double v[6] = {};
    int n = 0;
    while (n < 6 && in.number(v[n])) {
      ++n;
      in.skipCommaSpace();
    }
    if (in.exhausted) return false;
    in.skipSpace();
    if (in.peek() != ')' || n < kind->minCount || n > kind->maxCount) return false;
    if (kind->name == "rotate" && n == 2) return false;
    in.advance();
    ku::Matrix t;
    const std::string_view name = kind->name;
    if (name == "matrix") {
      t = ku::Matrix(v[0], v[1], v[2], v[3], v[4], v[5]);
    } else if (name == "translate") {
      t = ku::Matrix::translation(v[0], n > 1 ? v[1] : 0);
    } else if (name == "scale") {
      t = ku::Matrix::scaling(v[0], n > 1 ? v[1] : v[0]);
    } else if (name == "rotate") {
      const double r = v[0] * kPi / 180;
      const ku::Matrix rot(std::cos(r), std::sin(r), -std::sin(r), std::cos(r), 0, 0);
      if (n == 3)
        t = ku::Matrix::translation(-v[1], -v[2]).multiplied(rot).multiplied(ku::Matrix::translation(v[1], v[2]));
      else
        t = rot;
    } else if (name == "skewX") {
      t = ku::Matrix(1, 0, std::tan(v[0] * kPi / 180), 1, 0, 0);
    } else {
      t = ku::Matrix(1, std::tan(v[0] * kPi / 180), 0, 1, 0, 0);
    }
    list = t.multiplied(list);
    in.skipCommaSpace();
  }
  const ku::Matrix result = list.multiplied(current);
  for (double x : {result.a, result.b, result.c, result.d, result.e, result.f})
    if (!finiteInRange(x)) return false;
  current = result;
  return true;
}

}  // namespace svg
