#include "opentype/cff/cffbuilder.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <tuple>
#include <unordered_map>

#include "model/font.h"
#include "model/glyph.h"
#include "model/heap.h"
#include "model/loggednames.h"
#include "model/namehelpers.h"
#include "model/numbers.h"
#include "model/package.h"
#include "model/programlog.h"
#include "model/workers.h"
#include "model/style.h"
#include "opentype/cff/cffimpl.h"
#include "opentype/cff/tcff.h"
#include "otcore/exception.h"
#include "opentype/sfnt/fontfile.h"
#include "opentype/tables/thead.h"
#include "opentype/tables/tmaxp.h"
#include "postscript/cffdata.h"
#include "postscript/cffdict.h"
#include "postscript/pslimits.h"
#include "postscript/psoutline.h"
#include "postscript/subroutinizer.h"
#include "postscript/type1/glyphnames.h"
#include "postscript/type1/t1parser.h"
#include "postscript/type1/t1source.h"
#include "postscript/type1/t1writer.h"

namespace {

std::atomic<bool> forcedFailure{false};

// Type 1 limits the builder enforces while running a charstring.
constexpr int kMaxSubrDepth = 10;
constexpr int kStackLimit = 48;
constexpr long kMaxOperators = 1L << 20;

// A hint mask or a flex of a glyph, before the item it names.
struct Mark {
  enum Kind { kMask, kFlex } kind = kMask;
  size_t at = 0;     // items before it
  size_t index = 0;  // into Glyph2::masks or Glyph2::flexes
};

struct StemKey {
  bool horizontal;
  double position, width;
  bool operator<(const StemKey& o) const {
    return std::tie(horizontal, position, width) < std::tie(o.horizontal, o.position, o.width);
  }
};

// A glyph run from its Type 1 charstring, ready to be written as Type 2.
struct Glyph2 {
  double width = 0;
  bool seac = false;
  double accent[4] = {};  // adx ady bchar achar
  // The path's items in order, and the masks and flexes between them (in
  // order too): the items' runs between marks are written from where they
  // stand.
  std::vector<ps::Item> items;
  std::vector<Mark> marks;
  std::vector<std::array<double, 13>> flexes;  // six relative points and the depth
  std::vector<StemKey> stems;                  // every stem, once
  std::vector<std::vector<size_t>> masks;      // stems (indices into `stems`) of each mask
  bool replaced = false;                       // hint replacement happened

  // Empties it for the next glyph, keeping the room it has.
  void clear() {
    width = 0;
    seac = false;
    std::fill(std::begin(accent), std::end(accent), 0.0);
    items.clear();
    marks.clear();
    flexes.clear();
    stems.clear();
    masks.clear();
    replaced = false;
  }
};

// The stem's index in `stems`, where it is added unless an equal one is
// there. A glyph has few stems: they are looked up one by one.
size_t stemOnce(std::vector<StemKey>& stems, const StemKey& key) {
  for (size_t k = 0; k < stems.size(); ++k)
    if (stems[k].horizontal == key.horizontal && stems[k].position == key.position && stems[k].width == key.width)
      return k;
  stems.push_back(key);
  return stems.size() - 1;
}

// Runs one Type 1 charstring. Failures are reported as text.
class Type1Runner {
public:
  // With `widthOnly` the run stops at the width (hsbw or sbw).
  Type1Runner(const t1::FontDict& dict, const std::map<int32_t, size_t>& subrs, bool widthOnly = false)
      : dict_(dict), subrs_(subrs), widthOnly_(widthOnly) {}

  // Empty on success, otherwise why the glyph cannot be built. A runner
  // may run one glyph after another.
  std::string run(std::span<const uint8_t> bytes, Glyph2& glyph) {
    glyph_ = &glyph;
    count_ = 0;
    ps_.clear();
    operators_ = 0;
    ended_ = false;
    sbx_ = sby_ = x_ = y_ = penX_ = penY_ = lastX_ = lastY_ = 0;
    flex_ = false;
    flexPoints_.clear();
    current_.clear();
    drawing_ = maskDirty_ = false;
    try {
      interpret(bytes, 0);
    } catch (const std::string& why) {
      return why;
    }
    return {};
  }

private:
  std::span<const uint8_t> body(std::span<const uint8_t> bytes) const {
    const size_t lead = dict_.lenIV < 0 ? 0 : size_t(dict_.lenIV);
    return bytes.size() < lead ? std::span<const uint8_t>() : bytes.subspan(lead);
  }

  // The throw kept out of line: the checks that call it run for every
  // number and operator, and stay small enough to be inlined.
  [[noreturn, gnu::noinline, gnu::cold]] static void refuse(const char* why) { throw std::string(why); }
  void need(int n) const {
    if (count_ < n) refuse("too few operands");
  }
  void push(double v) {
    if (count_ >= kStackLimit) refuse("operand stack overflow");
    stack_[count_++] = v;
  }

  void stem(bool horizontal, double position, double width) {
    if (horizontal) position += sby_;
    else position += sbx_;
    // The stems in force, in ascending order without repeats.
    const size_t index = stemOnce(glyph_->stems, {horizontal, position, width});
    auto at = std::lower_bound(current_.begin(), current_.end(), index);
    if (at == current_.end() || *at != index) current_.insert(at, index);
    if (drawing_) maskDirty_ = true;
  }

  // Before anything is drawn: the stems in force, when they changed.
  void beforeDrawing() {
    if (!drawing_ || maskDirty_) startDrawing();  // most calls: nothing changed
  }
  [[gnu::noinline]] void startDrawing() {
    if (glyph_->masks.empty() || glyph_->masks.back() != current_) {
      glyph_->masks.push_back(current_);
      glyph_->marks.push_back(Mark{Mark::kMask, glyph_->items.size(), glyph_->masks.size() - 1});
    }
    drawing_ = true;
    maskDirty_ = false;
  }

  void moveTo(double dx, double dy) {
    x_ += dx;
    y_ += dy;
    if (flex_) return;
    beforeDrawing();
    // Consecutive moves are one move.
    if (lastIsItem() && glyph_->items.back().isMove) {
      glyph_->items.back().dx1 = x_ - lastX_;
      glyph_->items.back().dy1 = y_ - lastY_;
      penX_ = x_;
      penY_ = y_;
      return;
    }
    // Items are made in place: a glyph holds many.
    ps::Item& item = glyph_->items.emplace_back();
    item.isMove = true;
    item.dx1 = x_ - penX_;
    item.dy1 = y_ - penY_;
    lastX_ = penX_;
    lastY_ = penY_;
    penX_ = x_;
    penY_ = y_;
  }
  void lineTo(double dx, double dy) {
    beforeDrawing();
    x_ += dx;
    y_ += dy;
    ps::Item& item = glyph_->items.emplace_back();
    item.dx1 = x_ - penX_;
    item.dy1 = y_ - penY_;
    penX_ = x_;
    penY_ = y_;
  }
  void curveTo(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3) {
    beforeDrawing();
    const double x1 = x_ + dx1, y1 = y_ + dy1, x2 = x1 + dx2, y2 = y1 + dy2;
    x_ = x2 + dx3;
    y_ = y2 + dy3;
    ps::Item& item = glyph_->items.emplace_back();
    item.isCurve = true;
    item.dx1 = x1 - penX_;
    item.dy1 = y1 - penY_;
    item.dx2 = x2 - x1;
    item.dy2 = y2 - y1;
    item.dx3 = x_ - x2;
    item.dy3 = y_ - y2;
    penX_ = x_;
    penY_ = y_;
  }

  void callOtherSubr() {
    need(2);
    const int32_t other = int32_t(stack_[--count_]);
    const int32_t n = int32_t(stack_[--count_]);
    if (n < 0 || n > count_) throw std::string("bad othersubr argument count");
    count_ -= n;
    const double* args = stack_ + count_;
    ps_.clear();
    switch (other) {
      case 0: {  // end of flex
        if (!flex_ || n != 3 || flexPoints_.size() != 7) throw std::string("malformed flex");
        beforeDrawing();
        const Mark mark{Mark::kFlex, glyph_->items.size(), glyph_->flexes.size()};
        std::array<double, 13>& flex = glyph_->flexes.emplace_back();
        double px = penX_, py = penY_;
        for (int k = 0; k < 6; ++k) {
          flex[2 * k] = flexPoints_[k + 1].first - px;
          flex[2 * k + 1] = flexPoints_[k + 1].second - py;
          px = flexPoints_[k + 1].first;
          py = flexPoints_[k + 1].second;
        }
        flex[12] = args[0];
        glyph_->marks.push_back(mark);
        flex_ = false;
        x_ = penX_ = px;
        y_ = penY_ = py;
        ps_ = {py, px};
        break;
      }
      case 1:
        flex_ = true;
        flexPoints_.clear();
        break;
      case 2:
        if (!flex_) throw std::string("flex point outside flex");
        flexPoints_.emplace_back(x_, y_);
        break;
      case 3:  // hint replacement: the subroutine called next holds the new stems
        if (n != 1) throw std::string("bad hint replacement");
        ps_ = {args[0]};
        current_.clear();
        glyph_->replaced = true;
        maskDirty_ = true;
        break;
      default:
        // Other othersubrs (counter control and the like) give their
        // arguments back.
        for (int k = n - 1; k >= 0; --k) ps_.push_back(args[k]);
        break;
    }
  }

  void interpret(std::span<const uint8_t> bytes, int depth) {
    if (depth > kMaxSubrDepth) refuse("subroutines nested too deeply");
    // The count of numbers and operators run so far is kept in a local while
    // this charstring runs (it is counted for every byte or two), handed to
    // a subroutine it calls and taken back from it, and stored on every way
    // out.
    struct CountBack {
      long& local;
      long& member;
      ~CountBack() { member = local; }
    };
    long operators = operators_;
    const CountBack countBack{operators, operators_};
    size_t i = 0;
    while (i < bytes.size()) {
      if (++operators > kMaxOperators) refuse("charstring does not end");
      const uint8_t v = bytes[i++];
      if (v >= 32) {
        if (v <= 246) {
          push(int(v) - 139);
        } else if (v <= 254) {
          if (i >= bytes.size()) refuse("truncated number");
          const int w = bytes[i++];
          push(v <= 250 ? (int(v) - 247) * 256 + w + 108 : -(int(v) - 251) * 256 - w - 108);
        } else {
          if (i + 4 > bytes.size()) refuse("truncated number");
          const uint32_t u = uint32_t(bytes[i]) << 24 | uint32_t(bytes[i + 1]) << 16 | uint32_t(bytes[i + 2]) << 8 |
                             bytes[i + 3];
          i += 4;
          push(double(int32_t(u)));
        }
        continue;
      }
      int32_t op = v;
      if (v == 12) {
        if (i >= bytes.size()) refuse("truncated operator");
        op = 1000 + bytes[i++];
      }
      double* a = stack_;
      switch (op) {
        case 1: need(2); stem(true, a[0], a[1]); break;
        case 3: need(2); stem(false, a[0], a[1]); break;
        case 1002: need(6); for (int k = 0; k < 3; ++k) stem(true, a[2 * k], a[2 * k + 1]); break;
        case 1001: need(6); for (int k = 0; k < 3; ++k) stem(false, a[2 * k], a[2 * k + 1]); break;
        case 4: need(1); moveTo(0, a[count_ - 1]); break;
        case 22: need(1); moveTo(a[count_ - 1], 0); break;
        case 21: need(2); moveTo(a[count_ - 2], a[count_ - 1]); break;
        case 5: need(2); lineTo(a[0], a[1]); break;
        case 6: need(1); lineTo(a[0], 0); break;
        case 7: need(1); lineTo(0, a[0]); break;
        case 8: need(6); curveTo(a[0], a[1], a[2], a[3], a[4], a[5]); break;
        case 30: need(4); curveTo(0, a[0], a[1], a[2], a[3], 0); break;
        case 31: need(4); curveTo(a[0], 0, a[1], a[2], 0, a[3]); break;
        case 9: break;     // closepath: the next move closes the contour
        case 1000: break;  // dotsection
        case 13:
          need(2);
          sbx_ = x_ = a[0];
          sby_ = y_ = 0;
          glyph_->width = a[1];
          if (widthOnly_) ended_ = true;
          if (ended_) return;
          break;
        case 1007:
          need(4);
          sbx_ = x_ = a[0];
          sby_ = y_ = a[1];
          glyph_->width = a[2];
          if (widthOnly_) ended_ = true;
          if (ended_) return;
          break;
        case 1006: {
          need(5);
          // The accent's offset from the base's origin: seac's adx counts
          // from the side-bearing points.
          glyph_->seac = true;
          glyph_->accent[0] = a[1] + sbx_ - a[0];
          glyph_->accent[1] = a[2];
          glyph_->accent[2] = a[3];
          glyph_->accent[3] = a[4];
          ended_ = true;
          return;
        }
        case 14:
          ended_ = true;
          return;
        case 1012: {
          need(2);
          const double divisor = a[count_ - 1];
          if (divisor == 0) throw std::string("division by zero");
          a[count_ - 2] /= divisor;
          --count_;
          continue;
        }
        case 10: {
          need(1);
          const int32_t number = int32_t(a[--count_]);
          auto it = subrs_.find(number);
          if (it == subrs_.end()) throw std::string("call of a missing subroutine " + std::to_string(number));
          operators_ = operators;
          interpret(body(dict_.subrs[it->second].bytes), depth + 1);
          operators = operators_;
          if (ended_) return;
          continue;  // the operands the subroutine left stay
        }
        case 11:
          return;
        case 1016:
          callOtherSubr();
          continue;
        case 1017:
          push(ps_.empty() ? 0 : ps_.back());
          if (!ps_.empty()) ps_.pop_back();
          continue;
        case 1033:
          need(2);
          // After flex the point is where the flex ended already.
          if (!flexEnded()) {
            x_ = a[count_ - 2];
            y_ = a[count_ - 1];
          }
          break;
        default:
          throw std::string("unknown operator " + std::to_string(op));
      }
      count_ = 0;
    }
  }
  // What the glyph got last: a mark stands after the items before it.
  bool lastIsItem() const {
    return !glyph_->items.empty() && (glyph_->marks.empty() || glyph_->marks.back().at < glyph_->items.size());
  }
  bool flexEnded() const {
    return !glyph_->marks.empty() && glyph_->marks.back().at == glyph_->items.size() &&
           glyph_->marks.back().kind == Mark::kFlex;
  }

  const t1::FontDict& dict_;
  const std::map<int32_t, size_t>& subrs_;
  const bool widthOnly_;
  Glyph2* glyph_ = nullptr;
  double stack_[kStackLimit] = {};
  int count_ = 0;
  std::vector<double> ps_;
  long operators_ = 0;
  bool ended_ = false;
  double sbx_ = 0, sby_ = 0;
  double x_ = 0, y_ = 0;         // the current point
  double penX_ = 0, penY_ = 0;   // where the Type 2 charstring stands
  double lastX_ = 0, lastY_ = 0; // where it stood before the last move
  bool flex_ = false;
  std::vector<std::pair<double, double>> flexPoints_;
  std::vector<size_t> current_;
  bool drawing_ = false;
  bool maskDirty_ = false;
};

void flush(ps::PsOutline& outline, ps::Charstring& cs) {
  cs.putOperators(outline.operators.data(), outline.operators.size(), false);
  outline.operators.clear();
}

// Working room of encodeType2, reused from glyph to glyph.
struct Type2Room {
  ps::PsOutline outline;
  ps::Charstring cs;
  std::vector<size_t> hOrder, vOrder, bit;
};

// The Type 2 charstring of a run glyph. A glyph whose stems are more than
// a hint mask can hold keeps the stems in force where its drawing starts,
// without hint replacement, and `firstSetOnly` says so; the charstring is
// empty when even those are too many. The glyph's items get their kinds
// stored. `path`: the bytes of a path written already, which go after the
// items' (a glyph handed over as Type 2 has no items).
std::vector<uint8_t> encodeType2(Glyph2& g, double defaultWidthX, double nominalWidthX, Type2Room& room,
                                 bool& firstSetOnly, std::span<const uint8_t> path = {}) {
  ps::PsOutline& outline = room.outline;
  ps::Charstring& cs = room.cs;
  firstSetOnly = false;
  outline.reset();
  outline.type2 = true;
  cs.bytes.clear();
  cs.type2 = true;
  cs.precision = 1;
  int widthFlag = 0;
  if (g.width != defaultWidthX) {
    ps::Operator w;
    w.put(g.width - nominalWidthX);
    outline.operators.push_back(w);
    widthFlag = 1;
  }
  if (g.seac) {
    ps::Operator end;
    end.id = 14;
    for (double v : g.accent) end.put(v);
    outline.operators.push_back(end);
    flush(outline, cs);
    return cs.bytes;
  }
  // The stems of the first mask (ascending) when all of them are too many.
  const std::vector<size_t>* firstSet = nullptr;
  if (g.stems.size() > ps::kMaxHintMaskStems) {
    if (g.masks.empty() || g.masks.front().size() > ps::kMaxHintMaskStems) return {};
    firstSet = &g.masks.front();
    firstSetOnly = true;
  }
  const size_t stemCount = firstSet ? firstSet->size() : g.stems.size();
  const bool masks = !firstSet && g.replaced && stemCount > 0;
  // Stems in the order of their lower edges; mask bits follow that order,
  // horizontal ones first.
  std::vector<size_t>& hOrder = room.hOrder;
  std::vector<size_t>& vOrder = room.vOrder;
  hOrder.clear();
  vOrder.clear();
  for (size_t k = 0; k < g.stems.size(); ++k)
    if (!firstSet || std::binary_search(firstSet->begin(), firstSet->end(), k))
      (g.stems[k].horizontal ? hOrder : vOrder).push_back(k);
  auto byEdge = [&](size_t a, size_t b) {
    const ku::PsHint x{g.stems[a].position, g.stems[a].width, {}}, y{g.stems[b].position, g.stems[b].width, {}};
    return x < y || (!(y < x) && a < b);
  };
  std::sort(hOrder.begin(), hOrder.end(), byEdge);
  std::sort(vOrder.begin(), vOrder.end(), byEdge);
  std::vector<size_t>& bit = room.bit;
  bit.assign(g.stems.size(), 0);
  for (size_t k = 0; k < hOrder.size(); ++k) {
    bit[hOrder[k]] = k;
    outline.hstems.push_back({g.stems[hOrder[k]].position, g.stems[hOrder[k]].width, {}});
  }
  for (size_t k = 0; k < vOrder.size(); ++k) {
    bit[vOrder[k]] = hOrder.size() + k;
    outline.vstems.push_back({g.stems[vOrder[k]].position, g.stems[vOrder[k]].width, {}});
  }
  outline.writeType2Stems(widthFlag);
  if (masks)
    for (ps::Operator& op : outline.operators) op.id = op.id == 1 ? 18 : op.id == 3 ? 23 : op.id;
  flush(outline, cs);
  // A hint mask right after the stems declares the vertical ones itself.
  if (masks && !vOrder.empty() && !g.marks.empty() && g.marks.front().at == 0 && g.marks.front().kind == Mark::kMask &&
      !cs.bytes.empty() && cs.bytes.back() == 23)
    cs.bytes.pop_back();

  // The path's bytes go to the charstring as the items are merged, run by
  // run from where they stand, without an operator list in between (the
  // stems before were flushed). Masks left out do not end a run.
  std::size_t written = 0;
  auto writeItems = [&](std::size_t end) {
    if (end > written) outline.writeType2Path(cs, g.items.data() + written, end - written);
    written = end;
  };
  for (const Mark& mark : g.marks) {
    switch (mark.kind) {
      case Mark::kMask: {
        if (!masks) break;
        writeItems(mark.at);
        cs.putOperator(19);
        const size_t start = cs.bytes.size();
        cs.bytes.resize(start + (stemCount + 7) / 8, 0);
        for (size_t k : g.masks[mark.index]) cs.bytes[start + bit[k] / 8] |= uint8_t(0x80 >> (bit[k] % 8));
        break;
      }
      case Mark::kFlex:
        writeItems(mark.at);
        for (double v : g.flexes[mark.index]) cs.putNumber(v);
        cs.putOperator(1035);
        break;
    }
  }
  writeItems(g.items.size());
  cs.bytes.insert(cs.bytes.end(), path.begin(), path.end());
  cs.putOperator(14);
  return cs.bytes;
}

// String ids: the standard strings, then the String INDEX being built.
// The texts are looked up where they stand (the standard strings, the
// program's glyph names and DICT strings, literals), which outlive the
// table: a look-up per glyph name, on one thread, neither copies the name
// nor allocates a node for it.
class Strings {
public:
  explicit Strings(std::size_t expected = 0) : ids_(ot::kCffStandardStringCount + expected) {
    for (unsigned k = 0; k < ot::kCffStandardStringCount; ++k) idOf(ot::cffStandardStrings[k], false);
  }
  uint16_t sid(std::string_view text) { return idOf(text, true); }
  // A temporary's text would be gone before the table is.
  uint16_t sid(std::string&&) = delete;
  ot::CffIndex index;

private:
  // The ids are given in order: the standard strings' first, then each new
  // text the next.
  uint16_t idOf(std::string_view text, bool indexed) {
    std::size_t id = ids_.find(text);
    if (id == t1::NameViews::kNone) {
      id = count_++;
      ids_.insert(text, id);
      if (indexed) index.addString(text);
    }
    return static_cast<uint16_t>(id);
  }
  t1::NameViews ids_;
  std::size_t count_ = 0;
};

}  // namespace

// ---------------------------------------------------------------------------
// The builder

CffBuilder::CffBuilder() : impl_(std::make_unique<CffBuilderImpl>()) {}
CffBuilder::~CffBuilder() = default;
std::string CffBuilder::compile(uint32_t flags, std::istream& input) { return impl_->compile(flags, input); }
std::size_t CffBuilder::glyphCount() const { return impl_->glyphCount; }
void CffBuilder::forceFailure(bool on) { forcedFailure = on; }

bool CffBuilderImpl::messageFunction(const std::string& text, int32_t type) {
  if (text.empty()) return true;
  static const char* const kPrefix[4] = {"[NOTE] ", "[WARNING] ", "[E] ", "[F] "};
  const std::string prefixed = (type >= 0 && type <= 3 ? kPrefix[type] : "") + text;
  if (type == 2 || type == 3)
    logLine("CFF builder error: " + prefixed);
  else
    std::cerr << prefixed << std::endl;
  return true;
}

void CffBuilderImpl::fatal() { throw 1; }

void CffBuilderImpl::fail(const std::string& text) {
  messageFunction(text, 3);
  fatal();
  // An override of fatal that returns still ends the compile.
  throw 1;
}

namespace {

// The whole program, read into a growing buffer.
std::string readProgram(std::istream& input) {
  std::string program;
  char chunk[1024];
  while (input.read(chunk, sizeof chunk) || input.gcount() > 0) program.append(chunk, size_t(input.gcount()));
  return program;
}

std::string asString(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace

std::string CffBuilderImpl::compile(uint32_t flags, std::istream& input) {
  return asString(compileProgram(flags, readProgram(input), nullptr));
}

std::string CffBuilderImpl::compile(uint32_t flags, std::istream& input, std::vector<t1::CharString> charStrings) {
  return asString(compileProgram(flags, readProgram(input), &charStrings));
}

std::string CffBuilderImpl::compile(uint32_t flags, std::string program, std::vector<t1::CharString> charStrings) {
  return asString(compileProgram(flags, std::move(program), &charStrings));
}

std::vector<uint8_t> CffBuilderImpl::compileTable(uint32_t flags, std::string program,
                                                  std::vector<t1::CharString> charStrings,
                                                  std::optional<std::vector<t1::Subroutine>> subroutines) {
  return compileProgram(flags, std::move(program), &charStrings, subroutines ? &*subroutines : nullptr);
}

std::vector<uint8_t> CffBuilderImpl::compileProgram(uint32_t flags, std::string program,
                                                    std::vector<t1::CharString>* charStrings,
                                                    std::vector<t1::Subroutine>* subroutines) {
  glyphCount = 0;
  if (forcedFailure) fail("failure forced for a check of the fallback");
  if (program.empty()) return {};

  t1::FontDict dict;
  try {
    t1::ProgramSource source(std::move(program));
    ku::Options::T1Import options;
    options.skipGlyphs = charStrings != nullptr;
    t1::DictReader reader(source, options);
    if (!reader.read(dict)) return {};
  } catch (const t1::Exception& e) {
    fail("the Type 1 program cannot be read (" + std::to_string(e.code) + ")");
  }
  if (charStrings) dict.charStrings = std::move(*charStrings);
  if (subroutines) dict.subrs = std::move(*subroutines);
  if (dict.charStrings.empty()) fail("the Type 1 program has no CharStrings");
  if (dict.charStringsCut) fail("the Type 1 program ends inside its CharStrings");
  if (dict.masters != 1) fail("multiple master programs are not supported");

  // Glyph order: .notdef first, then the program's order or by name.
  std::vector<t1::CharString*> order;
  order.reserve(dict.charStrings.size());
  for (t1::CharString& c : dict.charStrings) order.push_back(&c);
  auto notdef = std::find_if(order.begin(), order.end(), [](const t1::CharString* c) { return c->name == ".notdef"; });
  if (notdef == order.end()) fail("the Type 1 program has no .notdef glyph");
  std::rotate(order.begin(), notdef, notdef + 1);
  if (!(flags & CffBuilder::kKeepGlyphOrder))
    std::stable_sort(order.begin() + 1, order.end(),
                     [](const t1::CharString* a, const t1::CharString* b) { return a->name < b->name; });
  // A name used twice is found in one pass over the glyphs, in a table
  // of views (no node per name, no sorting of a font's names); the one
  // named is the first met again in glyph order. The glyphs of a font
  // that keeps its names get their string ids in the same pass: a name met
  // again is one whose id an earlier glyph has.
  const bool cidKeyed = order.size() > ot::kCffCidGlyphThreshold;
  Strings strings(cidKeyed ? 0 : order.size());
  std::vector<uint16_t> sids(order.size());
  if (cidKeyed) {
    t1::NameViews seen(order.size());
    for (size_t k = 0; k < order.size(); ++k) {
      if (!seen.insert(order[k]->name, 0)) fail("glyph name " + order[k]->name + " used twice");
      sids[k] = uint16_t(k);
    }
  } else {
    std::vector<char> named(ot::kCffStandardStringCount + order.size(), 0);
    for (size_t k = 0; k < order.size(); ++k) {
      sids[k] = strings.sid(order[k]->name);
      if (named[sids[k]]) fail("glyph name " + order[k]->name + " used twice");
      named[sids[k]] = 1;
    }
  }
  if (order.size() > 0xFFFF) fail("more glyphs than a CFF table can hold");

  std::map<int32_t, size_t> subrs;
  for (size_t k = 0; k < dict.subrs.size(); ++k) subrs.emplace(dict.subrs[k].number, k);
  const size_t lead = dict.lenIV < 0 ? 0 : size_t(dict.lenIV);

  auto bodyOf = [&](size_t k) {
    std::span<const uint8_t> body(order[k]->bytes);
    return body.size() < lead ? std::span<const uint8_t>() : body.subspan(lead);
  };
  // The widths first (each glyph run up to its width): they decide the
  // Private DICT's two width values.
  std::map<int32_t, uint32_t> widthCounts;
  Type1Runner widthRunner(dict, subrs, true);
  Glyph2 glyph;
  for (size_t k = 0; k < order.size(); ++k) {
    glyph.clear();
    if (order[k]->type2) {
      ++widthCounts[ku::saturateInt32(ku::roundHalfAway(order[k]->width))];
      continue;
    }
    const std::string why = widthRunner.run(bodyOf(k), glyph);
    if (!why.empty()) fail("glyph " + order[k]->name + ": " + why);
    ++widthCounts[ku::saturateInt32(ku::roundHalfAway(glyph.width))];
  }
  glyph = Glyph2();
  double defaultWidthX = 0, nominalWidthX = 0;
  ot::chooseCffWidths(widthCounts, defaultWidthX, nominalWidthX);

  // Then every glyph run and written as Type 2, spread over the cores; a
  // failure names the first glyph that failed, whatever the thread count.
  std::vector<std::vector<uint8_t>> charstrings(order.size());
  std::vector<char> oversized(order.size(), 0);
  // Glyphs whose stems are too many for hint replacement.
  std::vector<char> firstSets(order.size(), 0);
  {
    struct GlyphFailure {
      std::size_t glyph;
      std::string why;
    };
    // Each worker keeps its working room from glyph to glyph.
    struct Room {
      Room(const t1::FontDict& dict, const std::map<int32_t, size_t>& subrs) : runner(dict, subrs) {}
      Type1Runner runner;
      Glyph2 glyph;
      Type2Room type2;
    };
    std::vector<std::unique_ptr<Room>> rooms(ku::workersFor(order.size()));
    try {
      ku::forEachItem(order.size(), [&](std::size_t k, unsigned slot) {
        if (!rooms[slot]) rooms[slot] = std::make_unique<Room>(dict, subrs);
        Room& room = *rooms[slot];
        room.glyph.clear();
        t1::CharString& given = *order[k];
        std::string why;
        if (given.type2) {
          // What the run of its Type 1 charstring would have found, but
          // the items: those the writer drew as Type 2 already.
          room.glyph.width = given.width;
          for (const t1::RunStem& s : given.stems) stemOnce(room.glyph.stems, {s.horizontal, s.position, s.width});
        } else {
          why = room.runner.run(bodyOf(k), room.glyph);
        }
        bool firstSetOnly = false;
        if (why.empty()) {
          charstrings[k] = encodeType2(room.glyph, defaultWidthX, nominalWidthX, room.type2, firstSetOnly,
                                       given.type2 ? std::span<const uint8_t>(given.bytes) : std::span<const uint8_t>());
          if (charstrings[k].empty()) why = "more stems than a hint mask holds";
          firstSets[k] = firstSetOnly;
        }
        // Nothing reads the given charstring again: a CJK font's would
        // otherwise wait beside their Type 2 forms and the table.
        std::vector<uint8_t>().swap(given.bytes);
        std::vector<t1::RunStem>().swap(given.stems);
        if (!why.empty()) throw GlyphFailure{k, std::move(why)};
        if (charstrings[k].size() > ps::kMaxCharstringBytes) {
          // Readers refuse a longer charstring, and the whole table with
          // it: the glyph keeps its width and nothing else, before anything
          // is subroutinized.
          const double width = room.glyph.width;
          room.glyph.clear();
          room.glyph.width = width;
          charstrings[k] = encodeType2(room.glyph, defaultWidthX, nominalWidthX, room.type2, firstSetOnly);
          oversized[k] = 1;
          firstSets[k] = 0;
        }
      });
    } catch (const GlyphFailure& failure) {
      fail("glyph " + order[failure.glyph]->name + ": " + failure.why);
    }
  }
  {
    ku::LoggedNames names(10);
    for (std::size_t k = 0; k < order.size(); ++k)
      if (firstSets[k]) names.add(order[k]->name);
    if (!names.empty())
      logLine("CFF output: " + std::to_string(names.count()) +
              " glyph(s) with more stems than a hint mask holds keep only their first hint set: " + names.text());
  }
  {
    ku::LoggedNames names(10);
    for (std::size_t k = 0; k < order.size(); ++k)
      if (oversized[k]) names.add(order[k]->name);
    if (!names.empty())
      logLine("CFF output: " + std::to_string(names.count()) + " glyph(s) whose charstring would be longer than " +
              std::to_string(ps::kMaxCharstringBytes) + " bytes are written without outline: " + names.text());
  }

  const std::string fontName = ku::cleanPostScriptName(dict.fontName);

  using namespace ps::dict;
  auto newDict = [] {
    ps::Charstring d;
    d.dict = true;
    return d;
  };
  auto topDict = [&](uint32_t charset, uint32_t charStrings, uint32_t privateSize, uint32_t privateOffset,
                     uint32_t fdArray, uint32_t fdSelect) {
    ps::Charstring d = newDict();
    // The texts are the dictionary's own: the string table keeps views of
    // them.
    auto putString = [&](std::string_view text, int32_t op) {
      if (text.empty()) return;
      d.putInteger(strings.sid(text));
      d.putOperator(op);
    };
    auto stored = [](const std::optional<std::string>& text) {
      return text ? std::string_view(*text) : std::string_view();
    };
    if (cidKeyed) {
      d.putInteger(strings.sid(std::string_view("Adobe")));
      d.putInteger(strings.sid(std::string_view("Identity")));
      d.putInteger(0);
      d.putOperator(kROS);
    }
    putString(stored(dict.version), kVersion);
    putString(stored(dict.notice), kNotice);
    putString(stored(dict.copyright), kCopyright);
    putString(dict.fullName, kFullName);
    putString(dict.familyName, kFamilyName);
    putString(dict.weight, kWeight);
    if (dict.isFixedPitch.value_or(false)) {
      d.putInteger(1);
      d.putOperator(kIsFixedPitch);
    }
    d.putEntry(kItalicAngle, dict.italicAngle.value_or(kDefaultItalicAngle), kDefaultItalicAngle);
    d.putEntry(kUnderlinePosition, dict.underlinePosition.value_or(kDefaultUnderlinePosition),
               kDefaultUnderlinePosition);
    d.putEntry(kUnderlineThickness, dict.underlineThickness.value_or(kDefaultUnderlineThickness),
               kDefaultUnderlineThickness);
    if (dict.fontMatrix.size() == 6 && !std::equal(dict.fontMatrix.begin(), dict.fontMatrix.end(), kDefaultFontMatrix)) {
      for (double v : dict.fontMatrix) d.putNumber(v);
      d.putOperator(kFontMatrix);
    }
    if (dict.fontBBox.size() == 4) {
      for (double v : dict.fontBBox) d.putNumber(v);
      d.putOperator(kFontBBox);
    }
    if (cidKeyed) d.putEntry(kCIDCount, double(order.size()), kDefaultCIDCount);
    d.putInteger(ku::saturateInt32(charset));
    d.putOperator(kCharset);
    d.putInteger(ku::saturateInt32(charStrings));
    d.putOperator(kCharStrings);
    if (cidKeyed) {
      d.putInteger(ku::saturateInt32(fdArray));
      d.putOperator(kFDArray);
      d.putInteger(ku::saturateInt32(fdSelect));
      d.putOperator(kFDSelect);
    } else {
      d.putInteger(ku::saturateInt32(privateSize));
      d.putInteger(ku::saturateInt32(privateOffset));
      d.putOperator(kPrivate);
    }
    return d.bytes;
  };
  auto fontDict = [&](uint32_t privateSize, uint32_t privateOffset) {
    ps::Charstring d = newDict();
    d.putInteger(strings.sid(fontName));
    d.putOperator(kFontName);
    d.putInteger(ku::saturateInt32(privateSize));
    d.putInteger(ku::saturateInt32(privateOffset));
    d.putOperator(kPrivate);
    return d.bytes;
  };
  auto privateDict = [&] {
    ps::Charstring d = newDict();
    d.putDeltaArray(dict.blueValues, kBlueValues);
    d.putDeltaArray(dict.otherBlues, kOtherBlues);
    d.putDeltaArray(dict.familyBlues, kFamilyBlues);
    d.putDeltaArray(dict.familyOtherBlues, kFamilyOtherBlues);
    d.putEntry(kStdHW, dict.stdHW, 0);
    d.putEntry(kStdVW, dict.stdVW, 0);
    d.putDeltaArray(dict.stemSnapH, kStemSnapH);
    d.putDeltaArray(dict.stemSnapV, kStemSnapV);
    d.putEntry(kBlueScale, dict.blueScale.value_or(kDefaultBlueScale), kDefaultBlueScale);
    d.putEntry(kBlueShift, dict.blueShift.value_or(kDefaultBlueShift), kDefaultBlueShift);
    d.putEntry(kBlueFuzz, dict.blueFuzz.value_or(kDefaultBlueFuzz), kDefaultBlueFuzz);
    if (dict.forceBold.value_or(false)) {
      d.putInteger(1);
      d.putOperator(kForceBold);
    }
    d.putEntry(kDefaultWidthX, defaultWidthX, 0);
    d.putEntry(kNominalWidthX, nominalWidthX, 0);
    ot::putSubrsAtEnd(d);
    return d.bytes;
  };

  // Strings of the DICTs enter the String INDEX before it is laid out.
  topDict(0, 0, 0, 0, 0, 0);
  if (cidKeyed) fontDict(0, 0);

  // `last`: nothing reads the charstrings after this layout, so they go
  // once the table holds them (a CJK font's would otherwise be held beside
  // the table).
  auto layout = [&](std::vector<std::vector<uint8_t>>& glyphCharstrings,
                    const std::vector<std::vector<uint8_t>>& subroutines,
                    const std::vector<std::vector<uint8_t>>& globalSubroutines, bool last) {
    ot::CffSections sections;
    sections.cidKeyed = cidKeyed;
    sections.glyphCount = order.size();
    ot::CffIndex names;
    names.addString(fontName);
    sections.nameIndex = names.bytes();
    sections.stringIndex = strings.index.bytes();
    // Each INDEX is written once at its size: gathered in an INDEX first,
    // a CJK font's charstrings would be held three times over.
    sections.globalSubrIndex = ot::cffIndexBytes(globalSubroutines);
    sections.charset = cidKeyed ? ot::cffCidCharset(order.size()) : ot::cffCharset(sids);
    sections.charStrings = &glyphCharstrings;
    sections.localSubrIndex = ot::cffIndexBytes(subroutines);
    sections.privateDict = privateDict();
    sections.topDict = topDict;
    sections.fontDict = fontDict;
    std::vector<uint8_t> table = ot::layoutCff(sections);
    if (last) std::vector<std::vector<uint8_t>>().swap(glyphCharstrings);
    return table;
  };

  std::vector<uint8_t> table;
  try {
    const bool subroutinize = flags & CffBuilder::kSubroutinize;
    table = layout(charstrings, {}, {}, !subroutinize);
    if (subroutinize) {
      // One Private DICT serves every glyph, so global subroutines are as
      // good as local ones: both INDEXes share the subroutines.
      std::vector<std::vector<uint8_t>> subroutines, globalSubroutines;
      ps::Subroutinizer subroutinizer(maxSubroutines);
      if (subroutinizer.run(charstrings, subroutines, globalSubroutines)) {
        std::vector<uint8_t> smaller = layout(charstrings, subroutines, globalSubroutines, true);
        // Subroutines never make the table larger.
        if (smaller.size() < table.size()) table.swap(smaller);
      }
    }
  } catch (const ot::Exception&) {
    fail("the CFF table cannot be laid out");
  }
  glyphCount = order.size();
  return table;
}

// ---------------------------------------------------------------------------
// The table's builder road

bool writeBuilderProgram(const ku::Package& package, std::ostream& out, const t1::ProgressCallback& progress,
                         uint32_t& flags, ku::Rect& box, std::vector<t1::CharString>* charStrings,
                         const AutohintGlyph* autohinter, std::vector<t1::Subroutine>* subroutines,
                         ku::MeasuredGlyphs* measured) {
  t1::Writer writer(package, &out);
  if (progress) writer.setProgressCallback(progress);
  writer.impl().setCharStringSink(charStrings);
  writer.impl().setSubroutineSink(subroutines);
  // Kept in memory, most glyphs need not be written as Type 1 to be read
  // back at once.
  writer.impl().setType2Paths(charStrings != nullptr);
  writer.impl().setForCffBuilder(true);
  ku::Options::Type1 options;
  options.ascii = true;
  options.writeNotice = false;
  options.decompose = true;
  // The Type 1 writer hints the glyphs when the table was given an
  // autohinter, with that hinter's settings.
  options.autohint = autohinter != nullptr;
  if (autohinter && autohinter->options) writer.impl().setAutohintOptions(*autohinter->options);
  if (!writer.write(options)) return false;
  flags = CffBuilder::kKeepGlyphOrder;
  if (package.font->glyphs.size() <= 9999 && writer.averageNodes() < 300.0 && writer.averageContours() < 30.0)
    flags |= CffBuilder::kSubroutinize;
  box = writer.fontBBox();
  if (measured) *measured = writer.impl().takeMeasuredGlyphs();
  return true;
}

namespace ot {

bool CffImpl::compileWithBuilder() {
  tCff& t = *table;
  // The charstrings and subroutines stay in memory: the builder gets them
  // as the writer encoded them, without the encryption and parsing a
  // program file needs.
  std::stringstream program;
  std::vector<t1::CharString> charStrings;
  std::vector<t1::Subroutine> subroutines;
  uint32_t flags = 0;
  ku::Rect box;
  {
    // The package's glyph copies are done with once the program is
    // written: a CJK font's would otherwise be held while the table is
    // built.
    auto style = ku::Ref<ku::Style>::adopt(new ku::Style);
    style->names = t.names;
    style->flags = t.flags;
    style->metrics = t.metrics;
    auto font = ku::Ref<ku::Font>::adopt(new ku::Font);
    font->hinting = t.hinting;
    font->sourceBytes = t.sourceBytes;
    for (ku::Glyph* g : t.glyphs) font->glyphs.push_back(g ? static_cast<ku::Glyph*>(g->clone()) : nullptr);
    ku::Package package(style.get(), font.get());
    package.generateId();

    // A stop asked for through the callback ends the export; the built-in
    // encoder is the road for programs the builder cannot take, not for that.
    bool stopped = false;
    t1::ProgressCallback progress;
    if (fontFile && fontFile->progress)
      progress = [this, &stopped](int stage, int percent) { return stopped = fontFile->progress(stage, percent); };
    if (!writeBuilderProgram(package, program, progress, flags, box, &charStrings, autohinter, &subroutines,
                             &t.measured)) {
      if (stopped) throw Exception(Exception::kCancelled);
      logLine("CFF output: the font could not be written as a Type 1 program for the CFF builder; CFF outlines "
              "written by the built-in encoder");
      return false;
    }
  }

  // The Type 1 pass has let go of its copies; the table about to be built
  // is the last large allocation of a big font's export.
  if (t.glyphs.size() > ku::kPackedOutlineGlyphs) ku::returnFreedMemory();

  std::vector<uint8_t> bytes;
  size_t count = 0;
  try {
    CffBuilder builder;
    // The program text moves to the builder, which lets it go once read.
    bytes = builder.impl().compileTable(flags, std::move(program).str(), std::move(charStrings),
                                        std::move(subroutines));
    count = builder.glyphCount();
  } catch (int) {
    logLine("CFF output: the CFF builder failed; CFF outlines written by the built-in encoder");
    return false;
  }
  if (bytes.empty()) {
    logLine("CFF output: the CFF builder produced nothing; CFF outlines written by the built-in encoder");
    return false;
  }
  if (count != t.glyphs.size()) {
    logLine("CFF output: the CFF builder's table holds " + std::to_string(count) + " glyphs of " +
            std::to_string(t.glyphs.size()) + "; CFF outlines written by the built-in encoder");
    return false;
  }
  compiled = std::move(bytes);
  // The font box is the Type 1 program's, whole units toward zero.
  encoder.fontBox = ku::Rect();
  if (box.isValid()) {
    encoder.fontBox = box;
    encoder.fontBox.x0 = std::trunc(box.x0);
    encoder.fontBox.y0 = std::trunc(box.y0);
    encoder.fontBox.x1 = std::trunc(box.x1);
    encoder.fontBox.y1 = std::trunc(box.y1);
  }
  return true;
}

}  // namespace ot
