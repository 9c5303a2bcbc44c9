#pragma once

// The paragraph block's state and layout steps, for the block's own
// sources and its tests.

#include <QBrush>
#include <QList>
#include <QPainterPath>
#include <QUndoStack>
#include <QMap>
#include <QPen>
#include <QString>
#include <QTransform>
#include <QVector>

#include <unicode/brkiter.h>

#include <map>
#include <memory>
#include <utility>

#include "workspace2/kuparagraphblock.h"
#include "shaping/kufontinstance.h"

class KuDrawer;
class KuRenderParameters;

// One piece of the selection on one line, in block x coordinates.
struct SelectionBox {
  int line = 0;
  double left = 0;
  double right = 0;
};


class kuParagraphBlockPrivate {
public:
  explicit kuParagraphBlockPrivate(kuParagraphBlock* owner);
  ~kuParagraphBlockPrivate();
  kuParagraphBlockPrivate(const kuParagraphBlockPrivate&) = delete;
  kuParagraphBlockPrivate& operator=(const kuParagraphBlockPrivate&) = delete;

  kuSymbolList symbols;
  QList<kuGlyphData> glyphs;
  QList<kuLineData> lines;
  QList<double> advances;
  int cursor = -1;
  int anchor = -1;
  double width = 0;
  double height = 0;
  double cell = 0;
  double ascent = 0;
  double descent = 0;
  double lineGap = 0;
  double lineHeight = 0;
  double margin = 0;
  double fontSize = 42;
  int formatMode = 1;
  bool layoutFlag = true;
  bool ignoreFontTables = false;
  int columns = 0;
  double cursorX = 0;
  double cursorY = 0;
  double cursorHeight = 0;
  bool cursorVisible = false;
  int visibleLines = -1;
  KuRenderParameters* renderParameters = nullptr;
  kuParagraphBlock* owner = nullptr;
  QTransform baseTransform;
  QTransform viewTransform;
  QTransform effectiveTransform;
  QTransform inverseTransform;
  QBrush selectionBrush;
  QPen selectionPen;
  bool fixedHeight = true;
  int count = 0;
  QList<QString> features;
  KuDrawer* drawer = nullptr;
  bool ownsDrawer = true;
  bool blinkPhase = true;
  bool rightToLeftCaret = false;
  QVector<uint> codePoints;
  QVector<ushort> utf16;
  QVector<int> utf16ToSymbol;
  QVector<int> symbolToUtf16;
  icu::BreakIterator* breakIterator = nullptr;  // reads the UTF-16 text in place
  unsigned currentPackageId = 0;
  // Shared references: a package stays valid while the block or one of its
  // records holds it, whatever the other holders do.
  QMap<unsigned, std::shared_ptr<ku::Package>> packages;
  bool dragging = false;
  bool textEscapes = true;
  // Per symbol (the sentinel included): the summed pen advances of the
  // records whose cluster starts at it, the room the symbol takes on its
  // line. Made by each layout.
  QVector<double> symbolWidths;
  // Per record: how far the shaper set the glyph right of its pen (0 for
  // a record made for one symbol alone).
  QVector<double> penOffsets;
  // Shaped runs made by the current layout.
  int runCount = 0;
  // The shaping fonts of the layout under way, one per package and size:
  // the runs of a long text (a run ends at every line break) share one
  // font's glyph list and HarfBuzz objects instead of making them again
  // each. Emptied when the records are made, so no later edit of a font
  // meets an instance made before it.
  std::map<std::pair<const ku::Package*, double>, std::unique_ptr<KuFontInstance>> shapingFonts;
  // The selection as painted; empty without a selection.
  QPainterPath selectionShape;
  bool hasSelectionShape = false;
  // The block's own edit history; emptied whenever the list is replaced,
  // since its steps hold indexes into the old list.
  QUndoStack undoStack;

  void init(KuDrawer* drawer);
  void reset();
  void setPackage(const ku::Package* package);
  void setPackages(unsigned currentId, const QMap<unsigned, ku::Package>& map);
  void clearAttributes();
  void updateTransform();

  std::shared_ptr<ku::Package> getPackage(const kuSymbol& symbol) const;
  double getFontSize(const kuSymbol& symbol) const;
  // The record symbol `index` names (attribute 0); null above count or when
  // it has none. offset gets the symbol's attribute 1.
  kuGlyphData* getGlyphData(int index, int* offset = nullptr);

  // Layout.
  bool reformat();
  void appendGlyph(int index);
  void appendString(int first, int length);
  void breakLines();
  void appendLine(int lineNumber, int first, int last, bool rightToLeft);
  void placeRecords();
  int previousBreak(int index);
  bool checkBreakIterator();
  void deleteBreakIterator();
  double lineWidth(const kuLineData& line) const;
  void updateLocation();

  // Caret, selection, painting and hit tests.
  double caretX(const kuGlyphData& record, int offset) const;
  bool computeSelectionBoxes(QList<SelectionBox>& boxes, bool grid);
  static void addBox(QList<SelectionBox>& boxes, const SelectionBox& box);
  void paint(QPainter& painter);
  void drawCursor(QPainter& painter);
  void updateCursor();
  // The line under an owner point (through the inverse transform) and the
  // block x there; false without lines.
  bool lineAt(const QPointF& point, int& line, double& x) const;
  int hitInLine(double x, int line, bool whole) const;
  bool hitTable(const QPointF& point, kuGlyphData& result);

  // Editing.
  bool keyPress(QKeyEvent* event);
  bool deleteCharacter(bool backward);
  // One step back or forward in the edit history, reported as a change of
  // the text; nothing when there is no such step.
  void undo();
  void redo();
  bool replaceSelection(const kuSymbolList& inserted);
  bool goRight(bool move, bool word);
  bool goLeft(bool move, bool word);
  bool goDown(bool move);
  bool goUp(bool move);
  bool goLineStart(bool move);
  bool goLineEnd(bool move);
  bool actionCopy(bool question);
  bool actionCut(bool question);
  bool actionPaste(bool question);
  bool mousePress(const QPoint& point);
  bool mouseMove(const QPoint& point);
  bool mouseDoubleClick(const QPoint& point);
  // Sets the caret (and with move the anchor) clamped to 0 .. count.
  void moveTo(int position, bool move);
  // The symbol at a UTF-16 boundary the break iterator gave; -1 for none.
  int symbolAtBoundary(int utf16Index) const;
  // The record that places the caret on its line: the cursor's, or at the
  // end the one of the symbol before it.
  kuGlyphData* caretRecord(int* offset);
  QString reportedText() const;
  void clearLayoutAttributes();
};

// A control character (C0 or C1, a tab for one) that stands inside a
// shaped run: it takes the advance the shaper gives it and draws nothing,
// neither a glyph nor a placeholder.
bool isInvisibleControl(const kuSymbol& symbol);

// The glyphs that draw one symbol in the package at the size, placed from
// the symbol's own origin (y down), with their total advance; false (and
// no records) when nothing draws it. Falls back on the decomposition (marks
// centred on the base's advance), on the name before its first '.', and on
// the parts of a name joined by '+' (a mark on the part before) or '_' (the
// next part in a row).
bool findSymbolGlyphs(const kuSymbol& symbol, const std::shared_ptr<ku::Package>& package,
                      QList<kuGlyphData>& records, double& advance, double fontSize);
