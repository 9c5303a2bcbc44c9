#include "opentype/cff/t2interpreter.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "model/contour.h"
#include "model/contourflags.h"
#include "model/glyph.h"
#include "model/hint.h"
#include "model/hintcommand.h"
#include "model/layer.h"
#include "model/shape.h"
#include "otcore/exception.h"
#include "postscript/cffindex.h"
#include "postscript/charstringreader.h"

namespace ot {

namespace {

// Type 2 operators (one byte) and escapes (1000 + second byte).
enum : int {
  kHstem = 1, kVstem = 3, kVmoveto = 4, kRlineto = 5, kHlineto = 6, kVlineto = 7, kRrcurveto = 8,
  kClosepath = 9, kCallsubr = 10, kReturn = 11, kEndchar = 14, kBlend = 16, kHstemhm = 18,
  kHintmask = 19, kCntrmask = 20, kRmoveto = 21, kHmoveto = 22, kVstemhm = 23, kRcurveline = 24,
  kRlinecurve = 25, kVvcurveto = 26, kHhcurveto = 27, kCallgsubr = 29, kVhcurveto = 30,
  kHvcurveto = 31,
  kAnd = 1003, kOr = 1004, kNot = 1005, kStore = 1008, kAbs = 1009, kAdd = 1010, kSub = 1011,
  kDiv = 1012, kLoad = 1013, kNeg = 1014, kEq = 1015, kDrop = 1018, kPut = 1020, kGet = 1021,
  kIfelse = 1022, kRandom = 1023, kMul = 1024, kSqrt = 1026, kDup = 1027, kExch = 1028,
  kIndex = 1029, kRoll = 1030, kHflex = 1034, kFlex = 1035, kHflex1 = 1036, kFlex1 = 1037,
};

// Integer twins wrap like the 32-bit arithmetic of the format instead of
// overflowing.
int32_t wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

}  // namespace

struct CharstringInterpreter::Drawing {
  ku::Contour working;
  std::vector<ku::Hint> hints;
  std::vector<ku::HintCommand> hintCommands;
  std::vector<ku::Contour> contours;
  bool busy = false;
};

CharstringInterpreter::CharstringInterpreter(CharstringReader* reader, ku::Glyph* glyph,
                                             const CffIndex* globalSubroutines, const CffIndex* localSubroutines)
    : reader_(reader),
      globalSubroutines_(globalSubroutines),
      localSubroutines_(localSubroutines),
      glyph_(glyph) {
  if (glyph_) {
    layer_ = &glyph_->kumoData()->bodyLayer();
    layerHints_ = layer_->hints.size();
  }
  contour_ = &drawing().working;
}

CharstringInterpreter::~CharstringInterpreter() {
  if (drawing_) {
    handOver();
    drawing_->busy = false;
  }
}

CharstringInterpreter::Drawing& CharstringInterpreter::drawing() {
  if (drawing_) return *drawing_;
  // One per thread serves glyph after glyph; an interpreter started while
  // another on the same thread holds it gets one of its own.
  thread_local Drawing shared;
  Drawing* d = &shared;
  if (d->busy) {
    ownDrawing_ = std::make_unique<Drawing>();
    d = ownDrawing_.get();
  }
  // The working contour keeps its room from glyph to glyph.
  d->working.name = ku::NameHandle();
  d->working.init();
  d->working.nodes.clear();
  d->working.nodes.reserve(64);
  d->hints.clear();
  d->hintCommands.clear();
  d->contours.clear();
  d->busy = true;
  drawing_ = d;
  return *d;
}

const ku::Hint& CharstringInterpreter::hintAt(std::size_t index) const {
  return index < layerHints_ ? layer_->hints[index] : drawing_->hints[index - layerHints_];
}

std::size_t CharstringInterpreter::hintCount() const {
  return layerHints_ + (drawing_ ? drawing_->hints.size() : 0);
}

void CharstringInterpreter::handOver() {
  // Hints, hint commands and contours came one at a time: the glyph gets
  // them at their own size, not at the room their growth left.
  Drawing& d = *drawing_;
  if (!layer_) return;
  auto append = [](auto& to, auto& from) {
    if (from.empty()) return;
    to.reserve(to.size() + from.size());
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
    from.clear();
  };
  append(layer_->hints, d.hints);
  append(layer_->hintCommands, d.hintCommands);
  if (!d.contours.empty()) {
    if (layer_->shapes.empty()) layer_->shapes.emplace_back();
    append(layer_->shapes.front().contours, d.contours);
  }
}

void CharstringInterpreter::requireReader() const {
  if (!reader_) throw Exception(Exception::kNoCharstringReader);
}

void CharstringInterpreter::requireTarget() const {
  requireReader();
  if (!glyph_ || !layer_) throw Exception(Exception::kNoDrawTarget);
}

void CharstringInterpreter::addNode(int kind) {
  contour_->nodes.emplace_back(static_cast<ku::Node::Kind>(kind), x_, y_);
}

void CharstringInterpreter::closeContour() {
  requireTarget();
  if (contour_->nodes.empty()) return;
  // Both flags in one walk over the nodes: a CJK font closes some 300 000
  // contours.
  ku::detectSmoothAndExtremes(*contour_);
  const std::size_t nodes = contour_->nodes.size();
  nodesSoFar_ += static_cast<int>(nodes);
  // The glyph gets an exact-size copy; the working contour keeps its room
  // for the next one. Moving it would leave every stored contour with the
  // working capacity, many times the size of a CJK glyph's small contours.
  drawing().contours.push_back(*contour_);
  contour_->nodes.clear();
}

void CharstringInterpreter::takeWidth() {
  requireTarget();
  OperandStack& st = reader_->stack;
  if (st.count <= 0) return;
  glyph_->advance.x = st.realAt(0) + nominalWidth;
  st.count = 0;
}

void CharstringInterpreter::stems(bool horizontal) {
  requireTarget();
  OperandStack& st = reader_->stack;
  int n = st.count;
  // An odd count carries the width below the pairs.
  int first = n % 2;
  double p = 0, w = 0;
  for (int k = first; k + 1 < n; k += 2) {
    p = p + w + st.realAt(k);
    w = st.realAt(k + 1);
    drawing().hints.emplace_back(p, w, horizontal);
    ++(horizontal ? horizontalHints_ : verticalHints_);
  }
  st.count = first;
  takeWidth();
}

void CharstringInterpreter::hintMask(bool counter) {
  stems(false);
  int bytes = (horizontalHints_ + verticalHints_ + 7) / 8;
  int next = static_cast<int>(contour_->nodes.size()) + nodesSoFar_;
  std::vector<ku::HintCommand>& commands = drawing().hintCommands;
  if (!counter && next >= 1) commands.emplace_back(3, next);
  const std::size_t hints = hintCount();
  for (int b = 0; b < bytes; ++b) {
    uint8_t mask = reader_->nextByte();
    if (counter) continue;
    for (int bit = 0; bit < 8; ++bit) {
      if (!(mask & (0x80 >> bit))) continue;
      std::size_t k = static_cast<std::size_t>(b) * 8 + bit;
      if (k >= hints) continue;
      commands.emplace_back(hintAt(k).horizontal ? 1 : 2, static_cast<int32_t>(k));
    }
  }
  reader_->stack.count = 0;
}

void CharstringInterpreter::endChar() {
  if (glyph_) {
    closeContour();
    OperandStack& st = reader_->stack;
    if (st.count >= 4) {
      // Accented character: base and accent by StandardEncoding code; the
      // importer turns the codes into glyph names.
      uint32_t bchar = static_cast<uint32_t>(st.peekInt(2));
      uint32_t achar = static_cast<uint32_t>(st.peekInt(1));
      double adx = st.peekReal(4), ady = st.peekReal(3);
      glyph_->components.emplace_back(std::to_string(bchar), ku::Matrix());
      glyph_->components.emplace_back(std::to_string(achar), ku::Matrix::translation(adx, ady));
      st.count -= 4;
    }
    takeWidth();
  }
  ended_ = true;
}

void CharstringInterpreter::callSubroutine(const CffIndex* subroutines, bool& stop, bool& result) {
  requireTarget();
  int32_t number = reader_->stack.popInt();
  if (!subroutines || subroutines->count() == 0) throw Exception(Exception::kBadSubroutine);
  int64_t c = subroutines->count();
  int64_t bias = c < 1240 ? 107 : c < 33900 ? 1131 : 32768;
  int64_t index = number + bias;
  if (index < 0 || index >= c) throw Exception(Exception::kBadSubroutine);
  if (depth_ >= kMaxSubroutineDepth) throw Exception(Exception::kBadSubroutine);

  const uint8_t* savedData = reader_->data;
  uint32_t savedPosition = reader_->position;
  uint32_t savedLimit = reader_->limit;
  reader_->setIndexItem(*subroutines, static_cast<unsigned>(index));
  ++depth_;
  bool ok = run();
  --depth_;
  stop = false;
  if (!ok) {
    ended_ = true;
    stop = true;
    result = false;
    return;
  }
  if (ended_) {
    stop = true;
    result = true;
    return;
  }
  reader_->data = savedData;
  reader_->position = savedPosition;
  reader_->limit = savedLimit;
}

void CharstringInterpreter::curveTo(double dxa, double dya, double dxb, double dyb, double dxc, double dyc) {
  x_ += dxa;
  y_ += dya;
  addNode(ku::Node::Cubic);
  x_ += dxb;
  y_ += dyb;
  addNode(ku::Node::Cubic);
  x_ += dxc;
  y_ += dyc;
  addNode(ku::Node::Line);
}

void CharstringInterpreter::alternatingCurves(bool startHorizontal) {
  OperandStack& st = reader_->stack;
  int n = st.count;
  int groups = n / 4;
  for (int g = 0; g < groups; ++g) {
    int base = g * 4;
    double d1 = st.realAt(base), d2 = st.realAt(base + 1), d3 = st.realAt(base + 2), d4 = st.realAt(base + 3);
    bool lastWithExtra = base + 4 == n - 1;
    double extra = lastWithExtra ? st.realAt(n - 1) : 0;
    bool horizontal = (g % 2 == 0) == startHorizontal;
    if (horizontal) {
      x_ += d1;
      addNode(ku::Node::Cubic);
      x_ += d2;
      y_ += d3;
      addNode(ku::Node::Cubic);
      y_ += d4;
      x_ += extra;
    } else {
      y_ += d1;
      addNode(ku::Node::Cubic);
      x_ += d2;
      y_ += d3;
      addNode(ku::Node::Cubic);
      x_ += d4;
      y_ += extra;
    }
    addNode(ku::Node::Line);
  }
}

void CharstringInterpreter::arithmetic(int op) {
  OperandStack& st = reader_->stack;
  int32_t i1, i2;
  double r1, r2;
  switch (op) {
    case kAnd:
      i2 = st.popInt();
      i1 = st.popInt();
      st.pushInt(i1 != 0 && i2 != 0 ? 1 : 0);
      break;
    case kOr:
      i2 = st.popInt();
      i1 = st.popInt();
      st.pushInt(i1 != 0 || i2 != 0 ? 1 : 0);
      break;
    case kNot:
      st.pushInt(st.popInt() == 0 ? 1 : 0);
      break;
    case kStore:
      if (st.count < 4) throw Exception(Exception::kStackUnderflow);
      st.count -= 4;
      break;
    case kAbs:
      st.pop(i1, r1);
      st.push(wrap(std::llabs(static_cast<int64_t>(i1))), std::fabs(r1));
      break;
    case kAdd:
      st.pop(i2, r2);
      st.pop(i1, r1);
      st.push(wrap(int64_t(i1) + i2), r1 + r2);
      break;
    case kSub:
      st.pop(i2, r2);
      st.pop(i1, r1);
      st.push(wrap(int64_t(i1) - i2), r1 - r2);
      break;
    case kDiv:
      st.pop(i2, r2);
      st.pop(i1, r1);
      if (r2 == 0) throw Exception(Exception::kDivisionByZero);
      st.push(i2 == 0 ? i1 : wrap(int64_t(i1) / i2), r1 / r2);
      break;
    case kLoad:
      if (st.count < 3) throw Exception(Exception::kStackUnderflow);
      st.count -= 3;
      break;
    case kNeg:
      st.pop(i1, r1);
      st.push(wrap(-int64_t(i1)), -r1);
      break;
    case kEq:
      r2 = st.popReal();
      r1 = st.popReal();
      st.pushInt(r1 == r2 ? 1 : 0);
      break;
    case kDrop:
      if (st.count < 1) throw Exception(Exception::kStackUnderflow);
      st.count -= 1;
      break;
    case kPut: {
      int index = st.popInt();
      st.pop(i1, r1);
      st.put(index, i1, r1);
      break;
    }
    case kGet: {
      int index = st.popInt();
      st.get(index, i1, r1);
      st.push(i1, r1);
      break;
    }
    case kIfelse: {
      r2 = st.popReal();
      r1 = st.popReal();
      int32_t s2 = st.popInt();
      int32_t s1 = st.popInt();
      st.pushInt(r1 <= r2 ? s1 : s2);
      break;
    }
    case kRandom:
      if (!randomStarted_) {
        random_.seed(randomSeed + 1u);
        randomStarted_ = true;
      }
      st.pushReal(static_cast<double>(random_() % 2147483647) / 2147483647.0);
      break;
    case kMul:
      st.pop(i2, r2);
      st.pop(i1, r1);
      st.push(wrap(int64_t(i1) * i2), r1 * r2);
      break;
    case kSqrt:
      r1 = st.popReal();
      if (r1 < 0) throw Exception(Exception::kNegativeSqrt);
      st.pushReal(std::sqrt(r1));
      break;
    case kDup:
      st.pop(i1, r1);
      st.push(i1, r1);
      st.push(i1, r1);
      break;
    case kExch:
      st.pop(i2, r2);
      st.pop(i1, r1);
      st.push(i2, r2);
      st.push(i1, r1);
      break;
    case kIndex: {
      int32_t i = st.popInt();
      if (i < 0) i = 0;
      if (i >= st.count) throw Exception(Exception::kStackUnderflow);
      unsigned depth = static_cast<unsigned>(i) + 1;
      st.push(st.peekInt(depth), st.peekReal(depth));
      break;
    }
    case kRoll: {
      int32_t j = st.popInt();
      int32_t n = st.popInt();
      if (n < 0) throw Exception(Exception::kNegativeOperand);
      if (n > st.count) throw Exception(Exception::kStackUnderflow);
      if (n == 0 || j == 0) break;
      // A full turn of n changes nothing, so huge shift counts cost no time.
      int64_t turns = std::llabs(static_cast<int64_t>(j)) % n;
      for (int64_t k = 0; k < turns; ++k) j > 0 ? st.rollUp(n) : st.rollDown(n);
      break;
    }
    default:
      break;
  }
}

void CharstringInterpreter::flexOperator(int op) {
  requireTarget();
  OperandStack& st = reader_->stack;
  double x0 = x_, y0 = y_;
  auto at = [&](unsigned depth) { return st.peekReal(depth); };
  switch (op) {
    case kHflex: {
      double dx1 = at(7), dx2 = at(6), dy2 = at(5), dx3 = at(4), dx4 = at(3), dx5 = at(2), dx6 = at(1);
      curveTo(dx1, 0, dx2, dy2, dx3, 0);
      x_ += dx4;
      addNode(ku::Node::Cubic);
      x_ += dx5;
      y_ -= dy2;
      addNode(ku::Node::Cubic);
      x_ += dx6;
      y_ = y0;
      addNode(ku::Node::Line);
      break;
    }
    case kFlex: {
      double d[12];
      for (int k = 0; k < 12; ++k) d[k] = at(13 - k);
      curveTo(d[0], d[1], d[2], d[3], d[4], d[5]);
      curveTo(d[6], d[7], d[8], d[9], d[10], d[11]);
      break;
    }
    case kHflex1: {
      double dx1 = at(9), dy1 = at(8), dx2 = at(7), dy2 = at(6), dx3 = at(5), dx4 = at(4), dx5 = at(3),
             dy5 = at(2), dx6 = at(1);
      curveTo(dx1, dy1, dx2, dy2, dx3, 0);
      x_ += dx4;
      addNode(ku::Node::Cubic);
      x_ += dx5;
      y_ += dy5;
      addNode(ku::Node::Cubic);
      x_ += dx6;
      y_ = y0;
      addNode(ku::Node::Line);
      break;
    }
    case kFlex1: {
      double d[11];
      for (int k = 0; k < 11; ++k) d[k] = at(11 - k);
      curveTo(d[0], d[1], d[2], d[3], d[4], d[5]);
      x_ += d[6];
      y_ += d[7];
      addNode(ku::Node::Cubic);
      x_ += d[8];
      y_ += d[9];
      addNode(ku::Node::Cubic);
      if (std::fabs(y_ - y0) < std::fabs(x_ - x0)) {
        x_ += d[10];
        y_ = y0;
      } else {
        y_ += d[10];
        x_ = x0;
      }
      addNode(ku::Node::Line);
      break;
    }
    default:
      break;
  }
  st.count = 0;
}

bool CharstringInterpreter::run() {
  requireReader();
  OperandStack& st = reader_->stack;
  for (;;) {
    if (ended_) return false;
    if (++operators_ > kMaxOperators) throw Exception(Exception::kCharstringFailed);
    int op = reader_->nextOperator();
    switch (op) {
      case CharstringReader::kEndOfData:
        // Bytes that run out: a subroutine's end is its return, a glyph's
        // end its endchar (without the accent form or a width).
        if (depth_ == 0) {
          if (glyph_ && layer_) closeContour();
          ended_ = true;
        }
        return true;
      case kHstem:
      case kHstemhm:
        stems(true);
        break;
      case kVstem:
      case kVstemhm:
        stems(false);
        break;
      case kVmoveto:
        closeContour();
        y_ += st.popReal();
        addNode(ku::Node::Move);
        takeWidth();
        break;
      case kHmoveto:
        closeContour();
        x_ += st.popReal();
        addNode(ku::Node::Move);
        takeWidth();
        break;
      case kRmoveto: {
        closeContour();
        double dy = st.popReal();
        double dx = st.popReal();
        x_ += dx;
        y_ += dy;
        addNode(ku::Node::Move);
        takeWidth();
        break;
      }
      case kRlineto:
        requireTarget();
        for (int k = 0; k + 1 < st.count; k += 2) {
          x_ += st.realAt(k);
          y_ += st.realAt(k + 1);
          addNode(ku::Node::Line);
        }
        st.count = 0;
        break;
      case kHlineto:
      case kVlineto: {
        requireTarget();
        bool horizontal = op == kHlineto;
        for (int k = 0; k < st.count; ++k, horizontal = !horizontal) {
          (horizontal ? x_ : y_) += st.realAt(k);
          addNode(ku::Node::Line);
        }
        st.count = 0;
        break;
      }
      case kRrcurveto:
        requireTarget();
        for (int k = 0; k + 5 < st.count; k += 6)
          curveTo(st.realAt(k), st.realAt(k + 1), st.realAt(k + 2), st.realAt(k + 3), st.realAt(k + 4),
                  st.realAt(k + 5));
        st.count = 0;
        break;
      case kRcurveline: {
        requireTarget();
        int curves = (st.count - 2) / 6;
        for (int c = 0; c < curves; ++c) {
          int k = c * 6;
          curveTo(st.realAt(k), st.realAt(k + 1), st.realAt(k + 2), st.realAt(k + 3), st.realAt(k + 4),
                  st.realAt(k + 5));
        }
        // Indexed from the bottom, so too few operands are an index beyond
        // the entries (Exception 39).
        unsigned last = static_cast<unsigned>(st.count - 2);
        double dx = st.realAt(last), dy = st.realAt(last + 1);
        x_ += dx;
        y_ += dy;
        addNode(ku::Node::Line);
        st.count = 0;
        break;
      }
      case kRlinecurve: {
        requireTarget();
        int lines = st.count / 2 - 3;
        for (int l = 0; l < lines; ++l) {
          x_ += st.realAt(2 * l);
          y_ += st.realAt(2 * l + 1);
          addNode(ku::Node::Line);
        }
        double d[6];
        unsigned first = static_cast<unsigned>(st.count - 6);
        for (unsigned k = 0; k < 6; ++k) d[k] = st.realAt(first + k);
        curveTo(d[0], d[1], d[2], d[3], d[4], d[5]);
        st.count = 0;
        break;
      }
      case kVvcurveto:
      case kHhcurveto: {
        requireTarget();
        bool vertical = op == kVvcurveto;
        int k = 0;
        if (st.count % 2 == 1) {
          (vertical ? x_ : y_) += st.realAt(0);
          k = 1;
        }
        for (; k + 3 < st.count; k += 4) {
          double a = st.realAt(k), b = st.realAt(k + 1), c = st.realAt(k + 2), d = st.realAt(k + 3);
          if (vertical)
            curveTo(0, a, b, c, 0, d);
          else
            curveTo(a, 0, b, c, d, 0);
        }
        st.count = 0;
        break;
      }
      case kVhcurveto:
      case kHvcurveto:
        requireTarget();
        alternatingCurves(op == kHvcurveto);
        st.count = 0;
        break;
      case kClosepath:
        closeContour();
        break;
      case kCallsubr:
      case kCallgsubr: {
        bool stop = false, result = true;
        callSubroutine(op == kCallsubr ? localSubroutines_ : globalSubroutines_, stop, result);
        if (stop) return result;
        break;
      }
      case kReturn:
        return true;
      case kEndchar:
        endChar();
        return true;
      case kBlend:
        throw Exception(Exception::kBadOperator);
      case kHintmask:
      case kCntrmask:
        hintMask(op == kCntrmask);
        break;
      case kAnd: case kOr: case kNot: case kStore: case kAbs: case kAdd: case kSub: case kDiv:
      case kLoad: case kNeg: case kEq: case kDrop: case kPut: case kGet: case kIfelse: case kRandom:
      case kMul: case kSqrt: case kDup: case kExch: case kIndex: case kRoll:
        arithmetic(op);
        break;
      case kHflex:
      case kFlex:
      case kHflex1:
      case kFlex1:
        flexOperator(op);
        break;
      default:
        // Reserved and unused operators are skipped with the stack as it is.
        break;
    }
  }
}

}  // namespace ot
