#pragma once

#include <cstddef>
#include <cstdint>

#include "model/node.h"
#include "model/point.h"

namespace ku {

// The nodes of one contour that draw something, for the writers that draw
// outlines (SVG paths, charstrings).
//
// The rule: a segment whose points (its controls and its end) all sit
// where the pen is draws nothing, filled or stroked with butt caps, and is
// left out; so is a move after which nothing is drawn. A few bytes of input
// can hold millions of such segments ('glyf' repeats a point in no
// coordinate byte, "0 0 rlineto" takes two), and every writer would spend
// its output on them. A curve that leaves its start and comes back draws,
// and stays.
//
// The way in: nodes come one at a time. A node away from the pen is passed
// on at once, after whatever was held before it, and the segment it belongs
// to draws. A node at the pen is held back until its segment ends: at an
// on-curve node, or, in a run of off-curve points, halfway to the next one
// (the TrueType rule: the pen passes the middle of two off-curve points).
// If the segment ended at the pen with nothing passed on, its held nodes
// and its end are left out; otherwise they are passed on as they came. A
// closed contour's last segment ends at the subpath's start, which the
// writer adds itself. The state is where the pen is, what of the current
// segment was passed on, the controls held at the pen and the held move:
// a few points and counts, however many nodes are held back.
//
// Two details keep what writers and their readers expect:
// - In a run of off-curve points, a segment that goes nowhere ends where
//   the one before it ended; when an on-curve node at the pen closes it,
//   that node stays to end the segment before, and the held point goes.
// - Node sequences no writer draws the same way (a cubic control after a
//   quadratic one, or the reverse) are passed on whole up to the next
//   on-curve node.
//
// With `keepLoneSegments` (the charstring writers), a segment that goes
// nowhere alone between two that draw (or before the end of its subpath)
// is kept; runs of them, and those that start a subpath, are still left
// out. Real fonts hold such lone ones (WenQuanYi Zen Hei: a quadratic
// segment from a point through itself to itself), their Type 1 and CFF
// outputs have always held them, and those outputs stay as they were: each
// costs the input the segment before it.
//
// The caller passes `first` with the contour's first node and calls end()
// after its last, in the order it draws them (forwards, reversed, already
// mapped). The sink receives kept(point, kind, first) for each node kept,
// `first` on the first one kept, and dropped() for each node left out:
// each node once, in the order they came, so that a writer numbering its
// items by node stays in step. Kinds are passed on as they came, so a
// writer reads the nodes it gets as it read all of them.
//
// The component budget still counts every node: a writer that decomposes
// a glyph copies all of them before it draws.
class DrawnNodes {
public:
  explicit DrawnNodes(bool keepLoneSegments = false) : keepLone_(keepLoneSegments) {}

  template <class Sink>
  [[gnu::always_inline]] void node(const Point& p, Node::Kind kind, bool first, Sink& sink) {
    if (first || kind == Node::Move) {
      endSubpath(sink, first);
      move_ = p;
      moveKind_ = kind;
      moveHeld_ = true;
      pen_ = start_ = p;
      return;
    }
    if (passed_ == Passed::Mixed) {
      keep(sink, p, kind);
      if (kind == Node::Line) {
        passed_ = Passed::Nothing;
        pen_ = p;
      }
      return;
    }
    switch (kind) {
      case Node::Line:
        line(sink, p);
        break;
      case Node::Off:
        off(sink, p);
        break;
      case Node::Cubic:
        cubic(sink, p);
        break;
      default:
        keep(sink, p, kind);
        break;
    }
  }

  // After the contour's last node.
  template <class Sink>
  void end(Sink& sink) {
    endSubpath(sink, true);
  }

private:
  // What of the segment being read has been passed on.
  enum class Passed : std::uint8_t {
    Nothing,    // the segment so far is held at the pen, or empty
    Quadratic,  // its off-curve point (`offAt_`): the pen is where it started
    Cubic,      // one of its cubic controls or more
    Mixed,      // a mixed sequence, passed on whole up to the next on-curve node
  };

  // The nodes of one segment that goes nowhere, all at `at`: an off-curve
  // point or cubic controls, then the on-curve end unless the segment ends
  // halfway to the next off-curve point or at the subpath's start.
  struct Nowhere {
    Point at;
    bool off = false;
    std::size_t cubics = 0;
    bool line = false;
    std::size_t nodes() const { return (off ? 1 : 0) + cubics + (line ? 1 : 0); }
  };

  // --- The segments

  template <class Sink>
  [[gnu::always_inline]] void line(Sink& sink, const Point& p) {
    if (passed_ == Passed::Nothing && p == pen_) {
      // Everything since the pen, and this end, sits at the pen.
      nowhere(sink, Nowhere{pen_, heldOff_, heldCubics_, true});
      heldOff_ = false;
      heldCubics_ = 0;
      return;
    }
    if (heldOff_ && p == pen_) {
      // The segment after an off-curve point passed on goes nowhere: the
      // node ends the segment before in the held point's place.
      heldOff_ = false;
      if (keepLone_)
        keep(sink, pen_, Node::Off);
      else
        drop(sink);
    }
    passHeld(sink);
    keep(sink, p, Node::Line);
    pen_ = p;
    passed_ = Passed::Nothing;
  }

  template <class Sink>
  [[gnu::always_inline]] void off(Sink& sink, const Point& p) {
    if (heldCubics_ > 0 || passed_ == Passed::Cubic) {
      passHeld(sink);
      startMixed(sink, p, Node::Off);
      return;
    }
    if (heldOff_) {
      // The held point's segment ends halfway to this one: at the pen when
      // both sit there.
      if (p == pen_) {
        nowhere(sink, Nowhere{pen_, true, 0, false});
        return;  // this point is held in its place
      }
      passHeld(sink);
      passed_ = Passed::Quadratic;
      offAt_ = pen_;
    }
    // Between two off-curve points the pen passes the middle of the two.
    if (passed_ == Passed::Quadratic) pen_ = (offAt_ + p) * 0.5;
    if (p == pen_) {
      heldOff_ = true;
      return;
    }
    keep(sink, p, Node::Off);
    passed_ = Passed::Quadratic;
    offAt_ = p;
  }

  template <class Sink>
  void cubic(Sink& sink, const Point& p) {
    if (heldOff_ || passed_ == Passed::Quadratic) {
      passHeld(sink);
      startMixed(sink, p, Node::Cubic);
      return;
    }
    if (passed_ == Passed::Nothing && p == pen_) {
      ++heldCubics_;
      return;
    }
    passHeld(sink);
    keep(sink, p, Node::Cubic);
    passed_ = Passed::Cubic;
  }

  template <class Sink>
  void startMixed(Sink& sink, const Point& p, Node::Kind kind) {
    keep(sink, p, kind);
    passed_ = Passed::Mixed;
  }

  // The controls held at the pen, passed on: their segment draws. Inline
  // for the test every node makes; the passing on is out of line.
  template <class Sink>
  [[gnu::always_inline]] void passHeld(Sink& sink) {
    if (heldOff_ || heldCubics_ > 0) [[unlikely]]
      passHeldNodes(sink);
  }

  template <class Sink>
  [[gnu::noinline]] void passHeldNodes(Sink& sink) {
    if (heldOff_) {
      heldOff_ = false;
      keep(sink, pen_, Node::Off);
    }
    if (heldCubics_ > 0) {
      passed_ = Passed::Cubic;
      for (; heldCubics_ > 0; --heldCubics_) keep(sink, pen_, Node::Cubic);
    }
  }

  // Settles what is held at a move or at the contour's end. The closing
  // segment runs from the pen to the subpath's start; controls held at the
  // pen make it go nowhere when the start is there too.
  template <class Sink>
  void endSubpath(Sink& sink, bool contourEnds) {
    if (heldOff_ || heldCubics_ > 0) {
      if (pen_ == start_)
        nowhere(sink, Nowhere{pen_, heldOff_, heldCubics_, false});
      else
        passHeld(sink);
      heldOff_ = false;
      heldCubics_ = 0;
    }
    // A lone segment at the end of a subpath that drew.
    keepLoneHeld(sink);
    if (moveHeld_) {
      sink.dropped();
      droppedAfterMove(sink);
    }
    moveHeld_ = lastDrew_ = false;
    passed_ = Passed::Nothing;
    if (contourEnds) started_ = false;
  }

  // --- Passing on and leaving out

  // A node of a segment that draws, after the held move (and a lone
  // segment held before it). Inline, as nearly every node of an outline
  // goes through it; what was held before it is settled out of line.
  template <class Sink>
  [[gnu::always_inline]] void keep(Sink& sink, const Point& p, Node::Kind kind) {
    if (moveHeld_ || loneHeld_) [[unlikely]]
      keepHeld(sink);
    lastDrew_ = true;
    sink.kept(p, kind, false);
  }

  template <class Sink>
  [[gnu::noinline]] void keepHeld(Sink& sink) {
    if (moveHeld_) {
      sink.kept(move_, moveKind_, !started_);
      moveHeld_ = false;
      started_ = true;
      droppedAfterMove(sink);
    }
    keepLoneHeld(sink);
  }

  // A segment that goes nowhere: left out, or with lone segments kept,
  // held until the next segment says whether it is alone.
  template <class Sink>
  void nowhere(Sink& sink, const Nowhere& segment) {
    if (keepLone_ && lastDrew_ && !loneHeld_) {
      lone_ = segment;
      loneHeld_ = true;
      return;
    }
    if (loneHeld_) {
      loneHeld_ = false;
      for (std::size_t k = lone_.nodes(); k > 0; --k) drop(sink);
    }
    lastDrew_ = false;
    for (std::size_t k = segment.nodes(); k > 0; --k) drop(sink);
  }

  template <class Sink>
  void keepLoneHeld(Sink& sink) {
    if (!loneHeld_) return;
    loneHeld_ = false;
    if (lone_.off) sink.kept(lone_.at, Node::Off, false);
    for (std::size_t k = 0; k < lone_.cubics; ++k) sink.kept(lone_.at, Node::Cubic, false);
    if (lone_.line) sink.kept(lone_.at, Node::Line, false);
  }

  // Nodes left out while a move is held are named after it is settled.
  template <class Sink>
  void drop(Sink& sink) {
    if (moveHeld_)
      ++droppedAfterMove_;
    else
      sink.dropped();
  }

  template <class Sink>
  void droppedAfterMove(Sink& sink) {
    for (; droppedAfterMove_ > 0; --droppedAfterMove_) sink.dropped();
  }

  // The pen and the segment being read.
  Point pen_;    // where the pen is (in a run of off-curve points, a middle)
  Point start_;  // the subpath's start
  Point offAt_;  // the off-curve point passed on (Passed::Quadratic)
  Passed passed_ = Passed::Nothing;
  bool heldOff_ = false;        // an off-curve point at the pen is held
  std::size_t heldCubics_ = 0;  // cubic controls at the pen held
  // The move, held until something is drawn from it.
  Point move_;
  Node::Kind moveKind_ = Node::Move;
  bool moveHeld_ = false;
  bool started_ = false;              // a node of the contour has been passed on
  std::size_t droppedAfterMove_ = 0;  // nodes left out after the held move
  // Lone segments (keepLone_ only).
  const bool keepLone_;
  bool lastDrew_ = false;  // the subpath's last settled segment draws
  bool loneHeld_ = false;  // `lone_` waits for the next segment
  Nowhere lone_;
};

// Tells whether DrawnNodes would pass on every node of a contour as it
// came, from the same nodes in the same order: when no node sits where the
// pen is (the node before it; for an off-curve point after another, the
// middle of the two) and every move has a node after it that is not a
// move. Such contours, nearly all of them, the writers draw straight,
// each node costing a compare or two here instead of the walk's
// bookkeeping. A contour this does not pass still goes through the walk,
// which keeps what it draws.
class PlainNodes {
public:
  [[gnu::always_inline]] void node(const Point& p, Node::Kind kind, bool first) {
    if (first || kind == Node::Move) {
      // The move before it would have been left out.
      if (moveOpen_)
        plain_ = false;
      moveOpen_ = true;
    } else {
      moveOpen_ = false;
      if (p == previous_ || (kind == Node::Off && previousKind_ == Node::Off && p == (previous_ + p) * 0.5))
        plain_ = false;
    }
    previous_ = p;
    previousKind_ = kind;
  }

  // After the contour's last node: whether every node passes as it came.
  bool end() const { return plain_ && !moveOpen_; }

private:
  Point previous_;
  Node::Kind previousKind_ = Node::Move;
  bool moveOpen_ = false;  // a move with no node after it yet
  bool plain_ = true;
};

}  // namespace ku
