#include <cmath>
#include <limits>

#include "model/contour.h"
#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/layer.h"
#include "otcore/limits.h"
#include "postscript/type1/t1operators.h"
#include "postscript/type1/t1parser.h"

namespace t1 {

namespace {

int32_t truncateToInt(double v) {
  if (!(v > std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (v >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

}  // namespace

CharstringRunner::CharstringRunner(const FontDict& dict, std::vector<ComponentRecord>& records)
    : dict_(dict), records_(records) {
  for (std::size_t i = 0; i < dict_.subrs.size(); ++i) subrIndex_.emplace(dict_.subrs[i].number, i);
}

CharstringRunner::~CharstringRunner() = default;

const char* CharstringRunner::errorText() const {
  switch (error_) {
    case Exception::kStackOverflow: return "operand stack overflow";
    case Exception::kTooFewOperands: return "too few operands";
    case Exception::kUnknownOperator: return "unknown operator";
    case Exception::kBlendCount: return "blend count does not match the masters";
    case kErrorDepth: return "subroutines nested too deep";
    case kErrorBudget: return "too many operators";
    default: return "";
  }
}

ku::Ref<ku::Glyph> CharstringRunner::parseGlyph(const std::vector<uint8_t>& bytes, int index) {
  count_ = 0;
  error_ = 0;
  depth_ = 0;
  operators_ = 0;
  ended_ = false;
  flex_ = false;
  flexCount_ = 0;
  sbx_ = sby_ = x_ = y_ = 0;
  nodes_ = 0;
  index_ = index;
  if (index >= 0) {
    if (records_.size() <= static_cast<std::size_t>(index)) records_.resize(static_cast<std::size_t>(index) + 1);
    records_[static_cast<std::size_t>(index)] = ComponentRecord();
  }
  auto glyph = ku::Ref<ku::Glyph>::adopt(new ku::Glyph());
  glyph_ = glyph.get();
  ku::KumoData* data = glyph_->kumoData();
  layer_ = &data->bodyLayer();
  contour_ = std::make_unique<ku::Contour>();
  interpret(bytes);
  // A contour still open at the end is dropped.
  contour_.reset();
  glyph_ = nullptr;
  layer_ = nullptr;
  if (error_ != 0) return nullptr;
  if (!data->hasBody(false)) data->editLayers().clear();
  data->updated();
  return glyph;
}

bool CharstringRunner::need(int count) {
  if (count_ >= count) return true;
  error_ = Exception::kTooFewOperands;
  return false;
}

void CharstringRunner::push(double value) {
  if (count_ >= kStackSize) {
    error_ = Exception::kStackOverflow;
    return;
  }
  stack_[count_++] = value;
}

double CharstringRunner::pop() { return stack_[--count_]; }

void CharstringRunner::dropOperands() {
  if (!need(1)) return;
  int32_t k = truncateToInt(pop());
  if (k < 0 || !need(k)) {
    error_ = Exception::kTooFewOperands;
    return;
  }
  count_ -= k;
}

void CharstringRunner::setSideBearing(double sbx, double sby, double wx, double wy) {
  glyph_->advance.x = wx;
  glyph_->advance.y = wy;
  x_ = sbx_ = sbx;
  y_ = sby_ = sby;
  if (index_ >= 0) {
    records_[static_cast<std::size_t>(index_)].sbx = sbx;
    records_[static_cast<std::size_t>(index_)].isSeac = false;
  }
}

void CharstringRunner::addNode(int kind) {
  contour_->nodes.emplace_back(static_cast<ku::Node::Kind>(kind), x_, y_);
}

void CharstringRunner::flushContour() {
  if (contour_->nodes.empty()) return;
  contour_->detectSmooth();
  contour_->detectExtremes();
  layer_->addContour(*contour_);
  nodes_ += static_cast<int>(contour_->nodes.size());
  contour_->nodes.clear();
}

void CharstringRunner::moveTo(double dx, double dy) {
  x_ += dx;
  y_ += dy;
  if (flex_) return;
  flushContour();
  addNode(ku::Node::Move);
}

void CharstringRunner::lineTo(double dx, double dy) {
  x_ += dx;
  y_ += dy;
  addNode(contour_->nodes.empty() ? ku::Node::Move : ku::Node::Line);
}

void CharstringRunner::curveTo(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3) {
  // A curve cannot open a contour: it starts where the pen is.
  if (contour_->nodes.empty()) addNode(ku::Node::Move);
  x_ += dx1;
  y_ += dy1;
  addNode(ku::Node::Cubic);
  x_ += dx2;
  y_ += dy2;
  addNode(ku::Node::Cubic);
  x_ += dx3;
  y_ += dy3;
  addNode(ku::Node::Line);
}

void CharstringRunner::hint(double position, double width, bool horizontal) {
  ku::Hint h(position, width, horizontal);
  // Equal position and width in the other direction is another stem.
  int found = -1;
  for (std::size_t i = 0; i < layer_->hints.size(); ++i) {
    const ku::Hint& other = layer_->hints[i];
    if (other.horizontal == horizontal && other.position == position && other.width == width && !other.isLinked()) {
      found = static_cast<int>(i);
      break;
    }
  }
  if (found < 0) {
    found = static_cast<int>(layer_->hints.size());
    layer_->hints.push_back(h);
  }
  layer_->hintCommands.emplace_back(horizontal ? 1 : 2, found);
}

void CharstringRunner::blend(int n) {
  if (!need(1)) return;
  int32_t k = truncateToInt(pop());
  const int masters = dict_.masters;
  if (k != n * masters) {
    error_ = Exception::kBlendCount;
    return;
  }
  if (!need(n * masters)) return;
  // Master 0's values come first; the groups after them are the other
  // masters' differences. The font is read as its first master.
  int base = count_ - n * masters;
  double values[6];
  for (int i = 0; i < n; ++i) values[i] = stack_[base + i];
  count_ = base;
  for (int i = 0; i < n; ++i) push(values[i]);
}

void CharstringRunner::callOtherSubr() {
  if (!need(1)) return;
  int32_t number = truncateToInt(pop());
  switch (number) {
    case kFlexEnd:
      if (!need(2)) return;
      count_ -= 2;
      break;
    case kFlexStart:
      flex_ = true;
      flexCount_ = 0;
      dropOperands();
      break;
    case kFlexPoint:
      if (flex_) {
        int c = flexCount_++;
        if (c > 0 && c <= 6) {
          flexPoints_[c][0] = x_;
          flexPoints_[c][1] = y_;
        }
        if (flexCount_ == 7) {
          flex_ = false;
          if (contour_->nodes.empty()) addNode(ku::Node::Move);
          static constexpr int kinds[6] = {ku::Node::Cubic, ku::Node::Cubic, ku::Node::Line,
                                           ku::Node::Cubic, ku::Node::Cubic, ku::Node::Line};
          for (int i = 0; i < 6; ++i)
            contour_->nodes.emplace_back(static_cast<ku::Node::Kind>(kinds[i]), flexPoints_[i + 1][0],
                                         flexPoints_[i + 1][1]);
        }
      }
      dropOperands();
      break;
    case kHintReplacement:
      layer_->hintCommands.emplace_back(3, nodes_ + static_cast<int32_t>(contour_->nodes.size()));
      // The argument count goes; the subroutine number stays for the
      // following pop and callsubr.
      if (!need(1)) return;
      --count_;
      break;
    case kBlend1: blend(1); break;
    case kBlend2: blend(2); break;
    case kBlend3: blend(3); break;
    case kBlend4: blend(4); break;
    case kBlend6: blend(6); break;
    default: dropOperands(); break;
  }
}

void CharstringRunner::interpret(const std::vector<uint8_t>& bytes) {
  if (depth_ > kMaxDepth) {
    error_ = kErrorDepth;
    return;
  }
  std::size_t i = dict_.lenIV < 0 ? 0 : static_cast<std::size_t>(dict_.lenIV);
  const std::size_t n = bytes.size();
  while (i < n && error_ == 0 && !ended_) {
    if (++operators_ > ot::kMaxCharstringOperators || ++fontOperators_ > kMaxFontOperators) {
      error_ = kErrorBudget;
      return;
    }
    const int b = bytes[i++];
    if (b >= 32) {
      if (b <= 246) {
        push(b - 139);
      } else if (b <= 254) {
        if (i >= n) return;
        int w = bytes[i++];
        push(b <= 250 ? (b - 247) * 256 + w + 108 : -(b - 251) * 256 - w - 108);
      } else {
        if (i + 4 > n) return;
        uint32_t v = uint32_t(bytes[i]) << 24 | uint32_t(bytes[i + 1]) << 16 | uint32_t(bytes[i + 2]) << 8 | bytes[i + 3];
        i += 4;
        push(static_cast<int32_t>(v));
      }
      continue;
    }
    int op = b;
    if (b == kEscape) {
      if (i >= n) return;
      op = 1000 + bytes[i++];
    }
    switch (op) {
      case kHsbw: {
        if (!need(2)) return;
        double wx = pop();
        double sbx = pop();
        setSideBearing(sbx, 0, wx, 0);
        break;
      }
      case kSbw: {
        if (!need(4)) return;
        double wy = pop(), wx = pop(), sby = pop(), sbx = pop();
        setSideBearing(sbx, sby, wx, wy);
        break;
      }
      case kRmoveto: {
        if (!need(2)) return;
        double dy = pop(), dx = pop();
        moveTo(dx, dy);
        break;
      }
      case kHmoveto:
        if (!need(1)) return;
        moveTo(pop(), 0);
        break;
      case kVmoveto:
        if (!need(1)) return;
        moveTo(0, pop());
        break;
      case kRlineto: {
        if (!need(2)) return;
        double dy = pop(), dx = pop();
        lineTo(dx, dy);
        break;
      }
      case kHlineto:
        if (!need(1)) return;
        lineTo(pop(), 0);
        break;
      case kVlineto:
        if (!need(1)) return;
        lineTo(0, pop());
        break;
      case kRrcurveto: {
        if (!need(6)) return;
        double dy3 = pop(), dx3 = pop(), dy2 = pop(), dx2 = pop(), dy1 = pop(), dx1 = pop();
        curveTo(dx1, dy1, dx2, dy2, dx3, dy3);
        break;
      }
      case kVhcurveto: {
        if (!need(4)) return;
        double dx3 = pop(), dy2 = pop(), dx2 = pop(), dy1 = pop();
        curveTo(0, dy1, dx2, dy2, dx3, 0);
        break;
      }
      case kHvcurveto: {
        if (!need(4)) return;
        double dy3 = pop(), dy2 = pop(), dx2 = pop(), dx1 = pop();
        curveTo(dx1, 0, dx2, dy2, 0, dy3);
        break;
      }
      case kClosepath:
        flushContour();
        break;
      case kEndchar:
        flushContour();
        ended_ = true;
        return;
      case kHstem: {
        if (!need(2)) return;
        double dy = pop(), y = pop();
        hint(y + sby_, dy, true);
        break;
      }
      case kVstem: {
        if (!need(2)) return;
        double dx = pop(), x = pop();
        hint(x + sbx_, dx, false);
        break;
      }
      case kHstem3:
      case kVstem3: {
        if (!need(6)) return;
        const bool horizontal = op == kHstem3;
        const double offset = horizontal ? sby_ : sbx_;
        double d2 = pop(), p2 = pop(), d1 = pop(), p1 = pop(), d0 = pop(), p0 = pop();
        hint(p2 + offset, d2, horizontal);
        hint(p1 + offset, d1, horizontal);
        hint(p0 + offset, d0, horizontal);
        break;
      }
      case kDotsection:
        break;
      case kSeac: {
        if (!need(5)) return;
        double achar = pop(), bchar = pop(), ady = pop(), adx = pop(), asb = pop();
        if (index_ >= 0) {
          ComponentRecord& r = records_[static_cast<std::size_t>(index_)];
          r.isSeac = true;
          r.bchar = truncateToInt(bchar);
          r.achar = truncateToInt(achar);
          r.adx = adx;
          r.ady = ady;
          r.asb = asb;
          r.sbx = sbx_;
        }
        break;
      }
      case kDiv: {
        if (count_ == 0) throw Exception(Exception::kDivision);
        double divisor = pop();
        if (divisor == 0) throw Exception(Exception::kDivision);
        if (!need(1)) return;
        double dividend = pop();
        push(dividend / divisor);
        break;
      }
      case kCallsubr: {
        if (!need(1)) return;
        auto it = subrIndex_.find(truncateToInt(pop()));
        if (it == subrIndex_.end()) throw Exception(Exception::kMissingSubroutine);
        ++depth_;
        interpret(dict_.subrs[it->second].bytes);
        --depth_;
        break;
      }
      case kReturn:
      case 15:
        return;
      case kCallothersubr:
        callOtherSubr();
        break;
      case kPop:
        break;
      case kSetcurrentpoint:
        if (!need(2)) return;
        count_ -= 2;
        break;
      default:
        error_ = Exception::kUnknownOperator;
        return;
    }
  }
}

}  // namespace t1
