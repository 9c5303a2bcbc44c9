/*
 * Implements hinting commands that move points of a glyph outline, and the lookups and XML output
 * that go with them. Each command keeps its point indices and options as integers in params;
 * execute() reads them and changes the interpreter's currentPoints, while links and interpolation
 * take their original geometry from unhintedPoints. One body serves both directions of a command,
 * picking the axis or zone set from isHorizontal() or code. Commands run against what earlier ones
 * left in currentPoints, so a point used as a reference has to be placed first. An index outside
 * its array makes execute() return without moving anything.
 */
#include "hinting/truetype/ttcommand.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "hinting/truetype/ttinterpreter.h"

namespace ku {

// Linear search, so the lowest code wins if two entries share a name. The empty name is refused up
// front so that it cannot match a blank table entry. The result is -1 when nothing matches.
int CommandCodeTable::find(std::string_view longName) const {
  if (longName.empty()) return -1;
  for (int code = 0; code < kCommandCodeLimit; ++code)
    if (commandNames[code] == longName) return code;
  return -1;
}

// These counts agree with the ones the constructors pass to init(), and both have to change
// together. A double link takes 3 because, unlike a single link, it has no align parameter.
// Unknown codes give 0.
int commandParamCount(CommandCode code) {
  switch (code) {
    case kCmdAlignTop:
    case kCmdAlignBottom:
    case kCmdAlignH:
    case kCmdAlignV: return 2;
    case kCmdDoubleLinkH:
    case kCmdDoubleLinkV: return 3;
    case kCmdSingleLinkH:
    case kCmdSingleLinkV:
    case kCmdInterpolateH:
    case kCmdInterpolateV:
    case kCmdMiddleDeltaH:
    case kCmdMiddleDeltaV:
    case kCmdFinalDeltaH:
    case kCmdFinalDeltaV: return 4;
    default: return 0;
  }
}

int alignKindFromName(std::string_view text) {
  // The position in this array is the numeric align kind, so the order is fixed: "center" gives 3,
  // which alignKindName() turns back into "center".
  static constexpr std::string_view kNames[] = {"round", "left", "right", "center", "double"};
  for (int i = 0; i < 5; ++i)
    if (text == kNames[i]) return i;
  return -1;
}

std::string alignKindName(int kind) {
  switch (kind) {
    case 1: return "left";
    case 2: return "right";
    case 3: return "center";
    case 4: return "double";
    // A negative kind means no alignment and gives an empty string, which the XML writer then
    // drops as an optional attribute. Kind 0 and values above 4 both come out as "round".
    default: return kind < 0 ? "" : "round";
  }
}

// The match is exact and case-sensitive: "True" or "1" gives kStemNone just as an empty attribute
// does.
int stemFromRoundAttribute(std::string_view text) { return text == "true" ? kStemRound : kStemNone; }

// Returns a command with its code set and its parameters zeroed. Zero is a usable point, zone or
// stem index rather than an unset marker, so the caller has to fill in the parameters. An unknown
// code gives nullptr, which callers must check.
std::unique_ptr<ttCommand> makeCommand(CommandCode code) {
  switch (code) {
    case kCmdAlignTop: return std::make_unique<ttCommandAlignTop>();
    case kCmdAlignBottom: return std::make_unique<ttCommandAlignBottom>();
    case kCmdSingleLinkH: return std::make_unique<ttCommandSingleLinkH>();
    case kCmdSingleLinkV: return std::make_unique<ttCommandSingleLinkV>();
    case kCmdDoubleLinkH: return std::make_unique<ttCommandDoubleLinkH>();
    case kCmdDoubleLinkV: return std::make_unique<ttCommandDoubleLinkV>();
    case kCmdAlignH: return std::make_unique<ttCommandAlignH>();
    case kCmdAlignV: return std::make_unique<ttCommandAlignV>();
    case kCmdInterpolateH: return std::make_unique<ttCommandInterpolateH>();
    case kCmdInterpolateV: return std::make_unique<ttCommandInterpolateV>();
    case kCmdMiddleDeltaH: return std::make_unique<ttCommandMiddleDeltaH>();
    case kCmdMiddleDeltaV: return std::make_unique<ttCommandMiddleDeltaV>();
    case kCmdFinalDeltaH: return std::make_unique<ttCommandFinalDeltaH>();
    case kCmdFinalDeltaV: return std::make_unique<ttCommandFinalDeltaV>();
    default: return nullptr;
  }
}

// ---------------------------------------------------------------------------
// Shared helpers

namespace {

bool inRange(int i, std::size_t size) { return i >= 0 && static_cast<std::size_t>(i) < size; }

// The non-const overload returns a reference so that callers can assign through it; the const one
// serves the unhinted points.
int& coord(ttPoint& p, bool horizontal) { return horizontal ? p.x : p.y; }
int coord(const ttPoint& p, bool horizontal) { return horizontal ? p.x : p.y; }
void touch(ttPoint& p, bool horizontal) { (horizontal ? p.touchedX : p.touchedY) = true; }
// A negative kind leaves the coordinate as it is, which is how the optional align parameter is
// switched off.
void roundBy(ttPoint& p, bool horizontal, int kind) {
  if (kind >= 0) coord(p, horizontal) = roundByKind(coord(p, horizontal), kind);
}

// The stem pixel table of a link's direction: H links measure along x with
// the vertical stems.
const std::vector<int>& stemTable(const ttInterpreter& in, bool horizontal) {
  return horizontal ? in.verticalStemTable : in.horizontalStemTable;
}
const std::vector<Stem>& stemList(const ttInterpreter& in, bool horizontal) {
  return horizontal ? in.verticalStems : in.horizontalStems;
}

// The distance a link snaps to: the stem's pixel width when the measured
// distance is within 68/64 pixel of it, else the rounded distance, at least
// one pixel.
long long stemDistance(long long a, int w) {
  // The cap is needed because the difference of two int coordinates can exceed the int that
  // roundByKind() receives.
  long long r = roundByKind(static_cast<int>(std::min<long long>(a, INT32_MAX)), kAlignRound);
  if (std::llabs(a - w) < 69) return w;
  return std::max<long long>(r, 64);
}

// Callers compute in long long and narrow here, so that extreme coordinates saturate at the int
// limits instead of overflowing.
int clampInt(long long v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int>(v);
}

// Works one character at a time, so the ampersands it emits are not escaped a second time.
void writeEscaped(std::ostream& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&': out << "&amp;"; break;
      case '<': out << "&lt;"; break;
      case '>': out << "&gt;"; break;
      case '"': out << "&quot;"; break;
      case '\'': out << "&apos;"; break;
      default: out << c;
    }
  }
}

// Writes attributes separated by one space; empty values are left out when
// `optional` is set.
class AttributeWriter {
 public:
  // Keeps only a reference to the stream, which must outlive the writer. The caller has to have
  // written the element's opening and the space after it, since the first attribute gets no
  // leading space and end() writes just the closing.
  explicit AttributeWriter(std::ostream& out) : out_(out) {}
  void put(std::string_view name, std::string_view value, bool optional = false) {
    if (optional && value.empty()) return;
    if (!first_) out_ << ' ';
    first_ = false;
    out_ << name << "=\"";
    writeEscaped(out_, value);
    out_ << '"';
  }
  void end() { out_ << "/>\n" << std::flush; }

 private:
  std::ostream& out_;
  bool first_ = true;
};

// A missing name yields an empty string, so a required point attribute is still written, with an
// empty value.
std::string nameAt(const ttCommand& c, int i) { return inRange(i, c.names.size()) ? c.names[i] : std::string(); }

// The negative stem markers fail the range check and give an empty name, so the stem attribute is
// left out for them.
std::string stemName(const ttCommand& c, const ttInterpreter& in) {
  const auto& stems = stemList(in, c.isHorizontal());
  int s = c.param(2);
  return inRange(s, stems.size()) ? stems[s].name : std::string();
}

}  // namespace

// ---------------------------------------------------------------------------
// ttCommand

void ttCommand::init(CommandCode c, int count) {
  code = c;
  // A negative count would turn into a huge size in resize().
  if (count < 0) count = 0;
  params.resize(count, 0);
}

// Neutral defaults: a command type overrides only those queries and hooks that apply to it.
bool ttCommand::isBasePoint(int) const { return false; }
bool ttCommand::isTouchedPoint(int) const { return false; }
void ttCommand::testParams(ttInterpreter&) {}

// Relies on point indices coming first in params, so that zones, stems, align kinds and ppm limits
// behind them stay as they are. The bound also covers a params vector shorter than nodesCount().
void ttCommand::nodeShift(int shift) {
  int n = std::min<int>(nodesCount(), static_cast<int>(params.size()));
  for (int i = 0; i < n; ++i) params[i] = clampInt(static_cast<long long>(params[i]) + shift);
}

void ttCommand::render2XML(std::ostream&, const ttInterpreter&) const {}

std::unique_ptr<ttCommand> ttCommand::clone() const {
  // Building through the factory gives the copy the right dynamic type and code; the remaining
  // state is then copied by hand, so a new field has to be added here too. A code the factory does
  // not know makes the clone nullptr.
  std::unique_ptr<ttCommand> copy = makeCommand(code);
  if (!copy) return nullptr;
  copy->params = params;
  copy->names = names;
  copy->order = order;
  return copy;
}

// Measures in font units rather than scaled pixels. The difference is signed: x from 100 to 180
// gives 80, and the reverse order gives -80. A horizontal link is checked against vertical stems
// because it spans their width.
void ttCommandBasic::testStemH(ttInterpreter& in) {
  if (params.size() < 3) return;
  int d = clampInt(static_cast<long long>(in.fontUnitPoint(params[1]).x) - in.fontUnitPoint(params[0]).x);
  in.checkVerticalStem(params[2], d);
}

void ttCommandBasic::testStemV(ttInterpreter& in) {
  if (params.size() < 3) return;
  int d = clampInt(static_cast<long long>(in.fontUnitPoint(params[1]).y) - in.fontUnitPoint(params[0]).y);
  in.checkHorizontalStem(params[2], d);
}

// ---------------------------------------------------------------------------
// Align to zone

ttCommandAlignTop::ttCommandAlignTop() { init(kCmdAlignTop, 2); }
// Delegating first sets code, which execute() needs to choose between the top and bottom zones.
// The list assigned afterwards must keep the length given to init().
ttCommandAlignTop::ttCommandAlignTop(int point, int zone) : ttCommandAlignTop() {
  params = {point, zone};
}
ttCommandAlignBottom::ttCommandAlignBottom() { init(kCmdAlignBottom, 2); }
ttCommandAlignBottom::ttCommandAlignBottom(int point, int zone) : ttCommandAlignBottom() {
  params = {point, zone};
}

void ttCommandAlignTop::execute(ttInterpreter& in) {
  // Top and bottom alignment differ only in the table consulted, so the zone index has meaning
  // only together with code.
  const auto& table = code == kCmdAlignTop ? in.topZoneTable : in.bottomZoneTable;
  int p = param(0), z = param(1);
  if (!inRange(p, in.currentPoints.size()) || !inRange(z, table.size())) return;
  ttPoint& pt = in.currentPoints[p];
  // A zone entry with non-zero height rounds the point's own y to the grid; one with zero height
  // puts the point at the entry's position. The point counts as touched either way.
  if (table[z].height != 0)
    pt.roundY(kAlignRound);
  else
    pt.y = table[z].position;
  pt.touchedY = true;
}

bool ttCommandAlignTop::isTouchedPoint(int p) const { return p == param(0); }

void ttCommandAlignTop::render2XML(std::ostream& out, const ttInterpreter& in) const {
  AttributeWriter w(out);
  w.put("point", nameAt(*this, 0));
  // Names come from the zone list whereas execute() reads the zone table, so one index has to
  // address the same zone in both.
  const auto& zones = code == kCmdAlignTop ? in.topZones : in.bottomZones;
  int z = param(1);
  w.put("zone", inRange(z, zones.size()) ? zones[z].name : std::string(), true);
  w.end();
}

// ---------------------------------------------------------------------------
// Align to grid

ttCommandAlignH::ttCommandAlignH() { init(kCmdAlignH, 2); }
ttCommandAlignH::ttCommandAlignH(int point, int align) : ttCommandAlignH() { params = {point, align}; }
ttCommandAlignV::ttCommandAlignV() { init(kCmdAlignV, 2); }
ttCommandAlignV::ttCommandAlignV(int point, int align) : ttCommandAlignV() { params = {point, align}; }

void ttCommandAlignH::execute(ttInterpreter& in) {
  int p = param(0);
  if (!inRange(p, in.currentPoints.size())) return;
  bool h = isHorizontal();
  // With a negative align kind the point does not move but is still marked as touched, which fixes
  // it where it is.
  roundBy(in.currentPoints[p], h, param(1));
  touch(in.currentPoints[p], h);
}

bool ttCommandAlignH::isTouchedPoint(int p) const { return p == param(0); }

void ttCommandAlignH::render2XML(std::ostream& out, const ttInterpreter&) const {
  AttributeWriter w(out);
  w.put("point", nameAt(*this, 0));
  w.put("align", alignKindName(param(1)), true);
  w.end();
}

// ---------------------------------------------------------------------------
// Single link

ttCommandSingleLinkH::ttCommandSingleLinkH() { init(kCmdSingleLinkH, 4); }
ttCommandSingleLinkH::ttCommandSingleLinkH(int base, int linked, int stem, int align) : ttCommandSingleLinkH() {
  params = {base, linked, stem, align};
}
ttCommandSingleLinkV::ttCommandSingleLinkV() { init(kCmdSingleLinkV, 4); }
ttCommandSingleLinkV::ttCommandSingleLinkV(int base, int linked, int stem, int align) : ttCommandSingleLinkV() {
  params = {base, linked, stem, align};
}

void ttCommandSingleLinkH::execute(ttInterpreter& in) {
  int b = param(0), l = param(1), stem = param(2);
  auto& cur = in.currentPoints;
  const auto& unh = in.unhintedPoints;
  if (!inRange(b, cur.size()) || !inRange(l, cur.size()) || !inRange(b, unh.size()) || !inRange(l, unh.size())) return;
  bool h = isHorizontal();
  // The distance comes from the unhinted outline, while the offset is applied to the base point's
  // current position, so the linked point follows whatever moved the base. The sign of d is kept
  // apart and restored after rounding: base 100 and linked 30 give d = -70, which kStemRound turns
  // into an offset of -64.
  long long d = static_cast<long long>(coord(unh[l], h)) - coord(unh[b], h);
  long long a = std::llabs(d);
  long long dist;
  // Values from 0 up are stem indices, so kStemRound and kStemNone have to be negative to reach
  // the later branches.
  if (stem >= 0) {
    const auto& table = stemTable(in, h);
    if (!inRange(stem, table.size())) return;
    dist = stemDistance(a, 64 * table[stem]);
  } else if (stem == kStemRound) {
    dist = std::max<long long>(roundByKind(clampInt(a), kAlignRound), 64);
  } else {
    // Without a stem or rounding, the unhinted distance is kept exactly, with no one-pixel
    // minimum.
    dist = a;
  }
  int offset = clampInt(d < 0 ? -dist : dist);
  if (h)
    cur[l].placeX(cur[b], offset);
  else
    cur[l].placeY(cur[b], offset);
  // Alignment comes after placement, so it can change the distance just set.
  roundBy(cur[l], h, param(3));
  touch(cur[l], h);
}

bool ttCommandSingleLinkH::isBasePoint(int p) const { return p == param(0); }
bool ttCommandSingleLinkH::isTouchedPoint(int p) const { return p == param(1); }

void ttCommandSingleLinkH::testParams(ttInterpreter& in) {
  if (isHorizontal())
    testStemH(in);
  else
    testStemV(in);
  int b = param(0), l = param(1);
  const auto& unh = in.unhintedPoints;
  if (!inRange(b, unh.size()) || !inRange(l, unh.size())) return;
  bool h = isHorizontal();
  long long d = std::llabs(static_cast<long long>(coord(unh[l], h)) - coord(unh[b], h));
  // Points at most 2/64 pixel apart are treated as level. Left at kStemRound, execute() would push
  // them a full pixel apart because of its 64-unit minimum.
  if (d <= 2 && params[2] == kStemRound) params[2] = kStemNone;
}

void ttCommandSingleLinkH::render2XML(std::ostream& out, const ttInterpreter& in) const {
  AttributeWriter w(out);
  w.put("point1", nameAt(*this, 0));
  w.put("point2", nameAt(*this, 1));
  w.put("stem", stemName(*this, in), true);
  // At most one of stem and round is written, since both derive from the same parameter.
  w.put("round", param(2) == kStemRound ? "true" : "", true);
  w.put("align", alignKindName(param(3)), true);
  w.end();
}

// ---------------------------------------------------------------------------
// Double link

ttCommandDoubleLinkH::ttCommandDoubleLinkH() { init(kCmdDoubleLinkH, 3); }
ttCommandDoubleLinkH::ttCommandDoubleLinkH(int point1, int point2, int stem) : ttCommandDoubleLinkH() {
  params = {point1, point2, stem};
}
ttCommandDoubleLinkV::ttCommandDoubleLinkV() { init(kCmdDoubleLinkV, 3); }
ttCommandDoubleLinkV::ttCommandDoubleLinkV(int point1, int point2, int stem) : ttCommandDoubleLinkV() {
  params = {point1, point2, stem};
}

void ttCommandDoubleLinkH::execute(ttInterpreter& in) {
  int p1 = param(0), p2 = param(1), stem = param(2);
  auto& cur = in.currentPoints;
  const auto& unh = in.unhintedPoints;
  if (!inRange(p1, cur.size()) || !inRange(p2, cur.size()) || !inRange(p1, unh.size()) || !inRange(p2, unh.size()))
    return;
  bool h = isHorizontal();
  const auto& table = stemTable(in, h);
  // Checked before any rounding so that a bad stem index leaves both points unmoved. A negative
  // value passes and selects the rounded distance below, for kStemNone as well, unlike in a single
  // link.
  if (stem >= 0 && !inRange(stem, table.size())) return;
  // The positions before rounding are needed afterwards, both to measure how far each point moved
  // and to break ties.
  int oldP = coord(cur[p1], h), oldQ = coord(cur[p2], h);
  roundBy(cur[p1], h, kAlignRound);
  roundBy(cur[p2], h, kAlignRound);
  long long eP = std::llabs(static_cast<long long>(coord(cur[p1], h)) - oldP);
  long long eQ = std::llabs(static_cast<long long>(coord(cur[p2], h)) - oldQ);
  long long d = static_cast<long long>(coord(unh[p2], h)) - coord(unh[p1], h);
  long long a = std::llabs(d);
  long long dist = stem >= 0 ? stemDistance(a, 64 * table[stem])
                             : std::max<long long>(roundByKind(clampInt(a), kAlignRound), 64);
  int sd = clampInt(d < 0 ? -dist : dist);
  // The point that rounding moved less stays as the anchor, and the other is placed from it. For
  // 70 and 150, rounding gives 64 and 128 with errors 6 and 22, so the first stays; an unhinted
  // distance of 80 rounds to 64 and puts the second at 128. On equal errors the point with the
  // lower coordinate stays.
  if (eP < eQ || (eP == eQ && oldP < oldQ)) {
    if (h)
      cur[p2].placeX(cur[p1], sd);
    else
      cur[p2].placeY(cur[p1], sd);
  } else {
    if (h)
      cur[p1].placeX(cur[p2], clampInt(-static_cast<long long>(sd)));
    else
      cur[p1].placeY(cur[p2], clampInt(-static_cast<long long>(sd)));
  }
  touch(cur[p1], h);
  touch(cur[p2], h);
}

// Either point may be the one that moves, so both count as touched.
bool ttCommandDoubleLinkH::isTouchedPoint(int p) const { return p == param(0) || p == param(1); }

void ttCommandDoubleLinkH::testParams(ttInterpreter& in) {
  if (isHorizontal())
    testStemH(in);
  else
    testStemV(in);
}

void ttCommandDoubleLinkH::render2XML(std::ostream& out, const ttInterpreter& in) const {
  AttributeWriter w(out);
  w.put("point1", nameAt(*this, 0));
  w.put("point2", nameAt(*this, 1));
  w.put("stem", stemName(*this, in), true);
  w.put("round", param(2) == kStemRound ? "true" : "", true);
  w.end();
}

// ---------------------------------------------------------------------------
// Interpolation

ttCommandInterpolateH::ttCommandInterpolateH() { init(kCmdInterpolateH, 4); }
ttCommandInterpolateH::ttCommandInterpolateH(int point, int reference1, int reference2, int align)
    : ttCommandInterpolateH() {
  params = {point, reference1, reference2, align};
}
ttCommandInterpolateV::ttCommandInterpolateV() { init(kCmdInterpolateV, 4); }
ttCommandInterpolateV::ttCommandInterpolateV(int point, int reference1, int reference2, int align)
    : ttCommandInterpolateV() {
  params = {point, reference1, reference2, align};
}

void ttCommandInterpolateH::execute(ttInterpreter& in) {
  int p = param(0), r1 = param(1), r2 = param(2);
  auto& cur = in.currentPoints;
  const auto& unh = in.unhintedPoints;
  for (int i : {p, r1, r2})
    if (!inRange(i, cur.size()) || !inRange(i, unh.size())) return;
  // The references' unhinted positions are passed along with their current ones, so that the point
  // can be carried from the old span to the new one. Both references should have reached their
  // hinted places by now.
  Point ua(unh[r1].x, unh[r1].y), ub(unh[r2].x, unh[r2].y);
  bool h = isHorizontal();
  if (h)
    cur[p].interpolateX(cur[r1], cur[r2], ua, ub);
  else
    cur[p].interpolateY(cur[r1], cur[r2], ua, ub);
  roundBy(cur[p], h, param(3));
  touch(cur[p], h);
}

// The two references are only read; the interpolated point is the one that changes.
bool ttCommandInterpolateH::isBasePoint(int p) const { return p == param(1) || p == param(2); }
bool ttCommandInterpolateH::isTouchedPoint(int p) const { return p == param(0); }

void ttCommandInterpolateH::render2XML(std::ostream& out, const ttInterpreter&) const {
  AttributeWriter w(out);
  w.put("point", nameAt(*this, 0));
  w.put("point1", nameAt(*this, 1));
  w.put("point2", nameAt(*this, 2));
  w.put("align", alignKindName(param(3)), true);
  w.end();
}

// ---------------------------------------------------------------------------
// Deltas

ttCommandMiddleDeltaH::ttCommandMiddleDeltaH() { init(kCmdMiddleDeltaH, 4); }
ttCommandMiddleDeltaH::ttCommandMiddleDeltaH(int point, int delta, int ppm1, int ppm2) : ttCommandMiddleDeltaH() {
  params = {point, delta, ppm1, ppm2};
}
ttCommandMiddleDeltaV::ttCommandMiddleDeltaV() { init(kCmdMiddleDeltaV, 4); }
ttCommandMiddleDeltaV::ttCommandMiddleDeltaV(int point, int delta, int ppm1, int ppm2) : ttCommandMiddleDeltaV() {
  params = {point, delta, ppm1, ppm2};
}
ttCommandFinalDeltaH::ttCommandFinalDeltaH() { init(kCmdFinalDeltaH, 4); }
ttCommandFinalDeltaV::ttCommandFinalDeltaV() { init(kCmdFinalDeltaV, 4); }

void ttCommandMiddleDeltaH::execute(ttInterpreter& in) {
  int p = param(0);
  if (!inRange(p, in.currentPoints.size())) return;
  // Both ppm limits are inclusive, so equal limits select a single size, and a first limit above
  // the second disables the delta.
  if (!(param(2) <= in.ppm && in.ppm <= param(3))) return;
  bool h = isHorizontal();
  int& v = coord(in.currentPoints[p], h);
  // Delta steps are eighths of a pixel, 8 units of 1/64 each: a delta of 3 moves the point by 24,
  // and -8 moves it back one whole pixel.
  v = clampInt(static_cast<long long>(v) + static_cast<long long>(param(1)) * 8);
  // A final delta shifts the point but leaves its touched flag as it was.
  if (!isFinalDelta()) touch(in.currentPoints[p], h);
}

void ttCommandMiddleDeltaH::render2XML(std::ostream& out, const ttInterpreter&) const {
  AttributeWriter w(out);
  w.put("point", nameAt(*this, 0));
  // Delta and ppm values are written even when zero, since they are not passed as optional.
  w.put("delta", std::to_string(param(1)));
  w.put("ppm1", std::to_string(param(2)));
  w.put("ppm2", std::to_string(param(3)));
  w.end();
}

}  // namespace ku
