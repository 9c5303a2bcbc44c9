#pragma once

#include <QImage>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QTransform>

#include <memory>

#include "model/package.h"
#include "workspace2/kusymbollist.h"

class QBrush;
class QKeyEvent;
class QPainter;
class QPoint;
class QPointF;
class KuRenderParameters;
class kuParagraphBlockPrivate;

namespace ku {
class Glyph;
struct GID;
}  // namespace ku
Q_DECLARE_OPAQUE_POINTER(ku::GID*)

// One laid-out glyph of a paragraph block. x and y are the glyph's origin
// in block coordinates (pixels, y down; y on the baseline plus the shaper's
// vertical offset).
struct kuGlyphData {
  int symbolIndex = -1;  // the symbol drawn (a cluster's first symbol); -1 in a default record
  int line = -1;
  int column = 0;        // position of the symbol within its line
  // Null for line breaks, glyphs the font lacks and the shaper's glyph 0.
  // The glyph belongs to the package's font, which the package keeps alive.
  ku::Glyph* glyph = nullptr;
  // The package the glyph comes from, shared with the block (which holds
  // a reference to its font and style); null without a package.
  std::shared_ptr<ku::Package> package;
  QImage image;
  double x = 0;
  double y = 0;
  double advanceX = 0;  // the glyph's own advance at the font size
  double advanceY = 0;
  double extra = 0;     // from the end of the own advance to the next record's pen (kerning)
  int direction = 0;    // 1 right-to-left
  int clusterSize = 1;  // symbols drawn by this one glyph
  bool lineBreak = false;
  bool space = false;
  double drawOffsetX = 0;
  double drawOffsetY = 0;
  double lineShiftX = 0;
  double lineShiftY = 0;
  double fontSize = 0;
  // The shaped run the record belongs to (counted per layout); -1 for a
  // record made for one symbol alone.
  int run = -1;

  kuGlyphData() = default;
  // A default record with that package, glyph and size; the advance is the
  // glyph's advance width scaled by size / units per em (scale 1 without
  // a package).
  kuGlyphData(std::shared_ptr<ku::Package> package, ku::Glyph* glyph, double size);
};

// One laid-out line: symbols first .. last (inclusive).
struct kuLineData {
  int first = 0;
  int last = 0;
  bool rightToLeft = false;
  // Where the line's pen started and how far it went (pixels, block
  // coordinates): the records of the line lie within, flush-right shifts
  // included.
  double x = 0;
  double width = 0;
};

// A paragraph of symbols laid out in the font library's own glyphs, each
// symbol in the font package its attribute 4 names (or the block's current
// package). Not a widget: an owner forwards events to it and supplies the
// virtual hooks; the block's own code always calls the hooks, never emits
// its signals directly.
//
// The block keeps its packages as shared references keyed by package id, so
// a package it shows stays valid after every other holder let it go.
class kuParagraphBlock : public QObject {
  Q_OBJECT
public:
  kuParagraphBlock();
  ~kuParagraphBlock() override;

  // Text.
  void setList(const kuSymbolList& list);
  kuSymbolList& getList();
  const QList<kuGlyphData>& getGlyphs() const;
  const QList<kuLineData>& getLines() const;
  // Per record: the distance from its pen to the next record's pen on its line.
  const QList<double>& getAdvances() const;
  int count() const;
  // An index above count gives the end sentinel.
  const kuSymbol& symbolAt(int index) const;
  bool isSelected(int index) const;
  int cursor() const;
  int anchor() const;
  void setCursor(int cursor, int anchor);

  // Fonts and shaping.
  void setPackage(const ku::Package* package);
  void setPackages(unsigned currentId, const QMap<unsigned, ku::Package>& packages);
  unsigned currentPackageId() const;
  void setFeatures(const QList<QString>& tags);
  void setIgnoreFontTables(bool ignore);
  void setFontSize(double size);
  double fontSize() const;
  void setFormatMode(int mode);
  int formatMode() const;
  void setLayoutFlag(bool flag);

  // Geometry.
  void setSize(double width, double height);
  void setWidth(double width);
  double width() const;
  double height() const;
  void setFixedHeight(bool fixed);
  double contentHeight() const;
  double ascent() const;
  double lineHeight() const;
  double margin() const;
  double cell() const;
  int columns() const;
  int visibleLines() const;
  void setTransform(const QTransform& transform, bool repaint);
  QTransform transform() const;

  // Lays everything out again; always true.
  bool reformat();

  void setSelectionBrush(const QBrush& brush);
  void setTextEscapes(bool escapes);
  bool textEscapes() const;
  KuRenderParameters* renderParameters();

  // Painting: selection, the owner's prepaint, glyphs, the owner's overlay,
  // the grid of grid mode and the caret, in the effective transform.
  void paint(QPainter& painter);
  void setCursorVisible(bool visible);
  bool cursorVisible() const;
  // The owner's timer calls it; the caret blinks only while the
  // application is in front.
  void blinkCursor();
  // Grid mode: the record of the cell under an owner point.
  bool hitTable(const QPointF& point, kuGlyphData& result);

  // Input from the owner, points in owner coordinates; true when used.
  bool keyPress(QKeyEvent* event);
  bool mousePress(const QPoint& point);
  bool mouseMove(const QPoint& point);
  bool mouseDoubleClick(const QPoint& point);
  bool mouseRelease();

  bool canUndo() const;
  bool canRedo() const;
  // The text as the block reports it: the symbols' text form without the
  // end sentinel.
  QString reportedText() const;

  kuParagraphBlockPrivate* d_func() { return d_.get(); }

  // Hooks for the owner.
  virtual void update() {}
  virtual void update(const QRect& /*area*/, bool /*now*/) {}
  virtual void ensureVisible(int /*x*/, int /*y*/) {}
  virtual void grabMouse() {}
  virtual void releaseMouse() {}
  virtual void overlay(QPainter* /*painter*/, const kuGlyphData& /*glyph*/, const QRectF& /*box*/) {}
  virtual void prepaint(QPainter* /*painter*/, const kuGlyphData& /*glyph*/, const QRectF& /*box*/) {}
  virtual void emit_resized(const QSize& size) { emit resized(size); }
  virtual void emit_glyphActivated(int glyphId) { emit glyphActivated(glyphId); }
  virtual void emit_selectedCharacter(int offset) { emit selectedCharacter(offset); }
  virtual void emit_textChanged(const QString& text) { emit textChanged(text); }
  virtual void emit_glyphUpdated(ku::GID* gid) { emit glyphUpdated(gid); }

public slots:
  // Edit actions: with question true they only tell whether they could act.
  bool actionCopy(bool question = false);
  bool actionCut(bool question = false);
  bool actionPaste(bool question = false);
  bool actionDelete(bool question = false);
  bool actionBackspace(bool question = false);
  bool actionSelectAll(bool question = false);
  bool actionUndo(bool question = false);
  bool actionRedo(bool question = false);

signals:
  void glyphActivated(int glyphID);
  void selectedCharacter(int characterOffset);
  void textChanged(QString text);
  void resized(QSize size);
  void glyphUpdated(ku::GID* gid);

private:
  std::unique_ptr<kuParagraphBlockPrivate> d_;
};
