#pragma once

#include <cstddef>

#include "model/node.h"
#include "model/point.h"

namespace ku {

// The nodes of one contour that draw something, for the writers that draw
// outlines (SVG paths, charstrings). A node is left out when the only
// segment it makes has no length: a line to the point it starts from, a
// curve whose controls and end all sit on its start (a curve that leaves
// its start and comes back is kept), and a move after which nothing is
// drawn. Such segments draw nothing, filled or stroked with butt caps, but
// a few bytes of input can hold millions of them ('glyf' repeats a point
// in no coordinate byte, "0 0 rlineto" takes two), and every writer would
// spend its output on them. The closing segment of a closed contour ends
// at its subpath's start, which the writer adds itself: controls held
// before it are left out when they and that start sit where the pen is.
//
// With `keepLoneSegments`, a segment that goes nowhere alone between two
// that draw (or the end of its subpath) is kept; runs of them, and those
// that start a subpath, are still left out. Real fonts hold such lone ones
// (WenQuanYi Zen Hei: a quadratic segment from a point through itself to
// itself), and writers whose output must stay as it was for them keep
// them: each costs the input the segment before it.
//
// Nodes come in one at a time, in the order the caller draws them
// (forwards, reversed, already mapped), with `first` on the contour's
// first; end() follows the last. The sink receives kept(point, kind,
// first) for each node kept, `first` on the first one kept, and dropped()
// for each node left out: each node once, in the order they came. Kinds
// are passed on as they came, so a writer reads the nodes it gets as it
// read all of them. Node sequences no writer draws the same way (a cubic
// control after a quadratic one, or the reverse) are passed on whole up to
// the next on-curve node. The state is a few points and counts, however
// many nodes are held back.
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
      at_ = start_ = p;
      return;
    }
    if (mixed_) {
      keep(sink, p, kind);
      if (kind == Node::Line) {
        mixed_ = false;
        at_ = p;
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
  // The nodes of one segment that goes nowhere, all at `at`: an off-curve
  // point or cubic controls, then the on-curve end unless the segment ends
  // halfway to the next off-curve point or at the subpath's start.
  struct Nowhere {
    Point at;
    bool off = false;
    std::size_t cubics = 0;
    bool line = false;
  };

  // A node of a segment that draws (after the held move, and a lone
  // segment that goes nowhere held before it).
  // Inline, as nearly every node of an outline goes through it; what was
  // held before it is settled out of line.
  template <class Sink>
  [[gnu::always_inline]] void keep(Sink& sink, const Point& p, Node::Kind kind) {
    if (moveHeld_ || nowhereHeld_) [[unlikely]]
      keepHeld(sink);
    inRun_ = false;
    drew_ = true;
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
    keepNowhere(sink);
  }

  // A segment that goes nowhere: left out, or with keepLone_ held until
  // the next segment says whether it is alone.
  template <class Sink>
  void nowhere(Sink& sink, const Nowhere& segment) {
    if (keepLone_ && !inRun_ && drew_ && !nowhereHeld_) {
      held_ = segment;
      nowhereHeld_ = true;
      return;
    }
    if (nowhereHeld_) dropNodes(sink, held_);
    nowhereHeld_ = false;
    inRun_ = true;
    dropNodes(sink, segment);
  }

  template <class Sink>
  void dropNodes(Sink& sink, const Nowhere& segment) {
    const std::size_t count = (segment.off ? 1 : 0) + segment.cubics + (segment.line ? 1 : 0);
    for (std::size_t k = 0; k < count; ++k) drop(sink);
  }

  template <class Sink>
  void keepNowhere(Sink& sink) {
    if (!nowhereHeld_) return;
    nowhereHeld_ = false;
    if (held_.off) sink.kept(held_.at, Node::Off, false);
    for (std::size_t k = 0; k < held_.cubics; ++k) sink.kept(held_.at, Node::Cubic, false);
    if (held_.line) sink.kept(held_.at, Node::Line, false);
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

  template <class Sink>
  [[gnu::always_inline]] void line(Sink& sink, const Point& p) {
    if (cubicsHeld_ > 0) {
      // Controls at the pen: the curve goes nowhere when its end is there too.
      if (p == at_) {
        nowhere(sink, Nowhere{at_, false, cubicsHeld_, true});
        cubicsHeld_ = 0;
        return;
      }
      keepHeldCubics(sink);
    } else if (offHeld_) {
      offHeld_ = false;
      if (p == at_ && !offKept_) {
        nowhere(sink, Nowhere{at_, true, 0, true});
        return;
      }
      // After an off-curve point kept, the node ends that point's segment
      // in the held point's place: the held point alone goes, or stays
      // with lone segments (at most once after each point kept).
      if (p == at_ && !keepLone_)
        drop(sink);
      else
        keep(sink, at_, Node::Off);
    } else if (!offKept_ && cubicsKept_ == 0 && p == at_) {
      nowhere(sink, Nowhere{at_, false, 0, true});
      return;
    }
    keep(sink, p, Node::Line);
    at_ = p;
    offKept_ = false;
    cubicsKept_ = 0;
  }

  template <class Sink>
  [[gnu::always_inline]] void off(Sink& sink, const Point& p) {
    if (cubicsHeld_ > 0 || cubicsKept_ > 0) {
      keepHeldCubics(sink);
      startMixed(sink, p, Node::Off);
      return;
    }
    if (offHeld_) {
      // The held point's segment ends halfway to this one, where the pen
      // is when both sit there.
      offHeld_ = false;
      if (p == at_) {
        nowhere(sink, Nowhere{at_, true, 0, false});
        offHeld_ = true;
        return;
      }
      keep(sink, at_, Node::Off);
      offKept_ = true;
      offAt_ = at_;
    }
    // Between two off-curve points the pen passes the middle of the two.
    if (offKept_) at_ = (offAt_ + p) * 0.5;
    if (p == at_) {
      offHeld_ = true;
      return;
    }
    keep(sink, p, Node::Off);
    offKept_ = true;
    offAt_ = p;
  }

  template <class Sink>
  void cubic(Sink& sink, const Point& p) {
    if (offHeld_ || offKept_) {
      if (offHeld_) keep(sink, at_, Node::Off);
      offHeld_ = false;
      startMixed(sink, p, Node::Cubic);
      return;
    }
    if (cubicsKept_ == 0 && p == at_) {
      ++cubicsHeld_;
      return;
    }
    keepHeldCubics(sink);
    keep(sink, p, Node::Cubic);
    ++cubicsKept_;
  }

  template <class Sink>
  void startMixed(Sink& sink, const Point& p, Node::Kind kind) {
    keep(sink, p, kind);
    mixed_ = true;
    offKept_ = false;
    cubicsKept_ = 0;
  }

  template <class Sink>
  void keepHeldCubics(Sink& sink) {
    cubicsKept_ += cubicsHeld_;
    for (; cubicsHeld_ > 0; --cubicsHeld_) keep(sink, at_, Node::Cubic);
  }

  // Settles what is held at a move or at the contour's end. The closing
  // segment runs from the pen to the subpath's start; controls held at the
  // pen make it go nowhere when the start is there too.
  template <class Sink>
  void endSubpath(Sink& sink, bool contourEnds) {
    if (offHeld_) {
      if (at_ == start_)
        nowhere(sink, Nowhere{at_, true, 0, false});
      else
        keep(sink, at_, Node::Off);
    }
    if (cubicsHeld_ > 0) {
      if (at_ == start_)
        nowhere(sink, Nowhere{at_, false, cubicsHeld_, false});
      else
        keepHeldCubics(sink);
      cubicsHeld_ = 0;
    }
    // A lone segment at the end of a subpath that drew.
    keepNowhere(sink);
    if (moveHeld_) {
      sink.dropped();
      droppedAfterMove(sink);
    }
    moveHeld_ = offHeld_ = offKept_ = mixed_ = inRun_ = drew_ = false;
    cubicsHeld_ = cubicsKept_ = 0;
    if (contourEnds) started_ = false;
  }

  Point at_;     // where the pen is (a quadratic run's middle point too)
  Point start_;  // the subpath's start
  Point move_;   // the move held until something is drawn from it
  Point offAt_;  // the last off-curve point passed on
  Node::Kind moveKind_ = Node::Move;
  bool moveHeld_ = false;
  bool started_ = false;  // a node of the contour has been passed on
  bool offHeld_ = false;  // an off-curve point at the pen is held
  bool offKept_ = false;  // the last node passed on is an off-curve point
  bool mixed_ = false;    // passing nodes on up to the next on-curve node
  std::size_t cubicsHeld_ = 0;  // cubic controls at the pen held
  std::size_t cubicsKept_ = 0;  // cubic controls passed on since the pen moved
  std::size_t droppedAfterMove_ = 0;  // nodes left out after the held move
  const bool keepLone_;
  bool drew_ = false;         // the subpath's last settled segment draws
  bool inRun_ = false;        // in a run of segments that go nowhere
  bool nowhereHeld_ = false;  // `held_` waits for the next segment
  Nowhere held_;
};

}  // namespace ku
