/*
 * Keeps the state behind a laid-out paragraph: construction, resetting, font packages, transforms,
 * and the thin public accessors that pass on to the private object. Symbols are the input, glyph
 * records and lines are the result of a layout, and a symbol finds its record through the layout
 * index stored in its attributes. Package, size and feature setters leave the new layout to a
 * later reformat(), while setLayoutFlag() and setFixedHeight() run it themselves. Packages are
 * held as shared copies keyed by id, and a symbol's own id or size goes before the block's.
 */
#include "workspace2/kuparagraphblock.h"

#include <unicode/brkiter.h>
#include <unicode/chariter.h>

#include "model/font.h"
#include "model/glyph.h"
#include "model/style.h"
#include "workspace2/kudrawer.h"
#include "workspace2/kuparagraphblock_p.h"
#include "workspace2/kurenderparameters.h"

kuGlyphData::kuGlyphData(std::shared_ptr<ku::Package> sharedPackage, ku::Glyph* drawn, double size)
    : glyph(drawn), package(std::move(sharedPackage)), fontSize(size) {
  double scale = 1;
  // Without a positive units-per-em value the scale stays 1, which also avoids a division by zero;
  // otherwise size 42 with 1000 units turns an advance of 500 into 21.
  if (package && package->style && package->style->metrics.unitsPerEm > 0)
    scale = size / package->style->metrics.unitsPerEm;
  if (glyph) advanceX = scale * glyph->advance.x;
}

// ---------------------------------------------------------------------------
// Private state

kuParagraphBlockPrivate::kuParagraphBlockPrivate(kuParagraphBlock* block)
    : owner(block) {
  selectionBrush = QBrush(QColor(140, 160, 210, 50), Qt::SolidPattern);
  selectionPen = QPen(Qt::transparent);
  auto* ownDrawer = new KuDrawer;
  init(ownDrawer);
  ownsDrawer = true;
}

kuParagraphBlockPrivate::~kuParagraphBlockPrivate() {
  deleteBreakIterator();
  delete renderParameters;
  if (ownsDrawer) delete drawer;
}

void kuParagraphBlockPrivate::init(KuDrawer* usedDrawer) {
  drawer = usedDrawer;
  count = 0;
  width = height = 0;
  cursor = anchor = -1;
  currentPackageId = 0;
  formatMode = 1;
  fontSize = 42;
  cell = ascent = descent = lineGap = lineHeight = 0;
  deleteBreakIterator();
  visibleLines = -1;
  fixedHeight = true;
  features.clear();
  textEscapes = true;
  layoutFlag = true;
  ignoreFontTables = false;
  cursorVisible = false;
  blinkPhase = true;
  rightToLeftCaret = false;
  dragging = false;
  delete renderParameters;
  renderParameters = new KuRenderParameters;
  renderParameters->showNodes = true;
  renderParameters->setDefaults();
  // The drawer is pointed at the new parameters, since the ones it may have used before were
  // deleted above.
  if (drawer) drawer->parameters = renderParameters;
}

// Drops the results of the last layout along with the caret and selection, but keeps symbols,
// packages, size, features and render parameters for the next layout to start from.
void kuParagraphBlockPrivate::reset() {
  cell = ascent = descent = lineGap = lineHeight = 0;
  columns = 0;
  visibleLines = -1;
  dragging = false;
  count = 0;
  cursor = anchor = -1;
  blinkPhase = false;
  selectionShape = QPainterPath();
  hasSelectionShape = false;
  lines.clear();
  glyphs.clear();
  advances.clear();
  symbolWidths.clear();
  penOffsets.clear();
  runCount = 0;
}

// Index -1 clears all of a symbol's attributes, its own package id and font size included, so
// getPackage() and getFontSize() then fall back on the block's values; clearLayoutAttributes() is
// the variant that keeps those two.
void kuParagraphBlockPrivate::clearAttributes() {
  for (qsizetype i = 0; i < symbols.size(); ++i) symbols[i].clearData(-1);
}

void kuParagraphBlockPrivate::setPackage(const ku::Package* package) {
  if (!package) {
    currentPackageId = 0;
    if (!packages.isEmpty()) packages.clear();
    return;
  }
  // The same id counts as the same package, and the earlier copy and layout stay. The contains()
  // test matters when the current id has no entry, as at the start, when the id is 0 and the map
  // is empty.
  if (package->id == currentPackageId && packages.contains(currentPackageId)) return;
  currentPackageId = 0;
  packages.clear();
  reset();
  currentPackageId = package->id;
  packages.insert(package->id, std::make_shared<ku::Package>(*package));
  clearAttributes();
}

void kuParagraphBlockPrivate::setPackages(unsigned currentId, const QMap<unsigned, ku::Package>& map) {
  reset();
  currentPackageId = currentId;
  packages.clear();
  for (auto it = map.begin(); it != map.end(); ++it) packages.insert(it.key(), std::make_shared<ku::Package>(it.value()));
  clearAttributes();
}

void kuParagraphBlockPrivate::updateTransform() {
  // QTransform products apply the left factor first: base, then view. For a matrix that cannot be
  // inverted, inverted() gives the identity, so hit tests then read owner points as block points.
  effectiveTransform = baseTransform * viewTransform;
  inverseTransform = effectiveTransform.inverted();
}

std::shared_ptr<ku::Package> kuParagraphBlockPrivate::getPackage(const kuSymbol& symbol) const {
  unsigned id = currentPackageId;
  const QVariant value = symbol.data(kuSymbol::kPackageId);
  if (value.isValid()) {
    bool ok = false;
    const unsigned own = value.toUInt(&ok);
    if (ok) id = own;
  }
  // An id with no entry gives a null pointer, even if the symbol named it itself; there is no
  // second try with the current package.
  return packages.value(id);
}

double kuParagraphBlockPrivate::getFontSize(const kuSymbol& symbol) const {
  const QVariant value = symbol.data(kuSymbol::kFontSize);
  if (value.isValid()) {
    bool ok = false;
    const double own = value.toDouble(&ok);
    if (ok) return own;
  }
  return fontSize;
}

kuGlyphData* kuParagraphBlockPrivate::getGlyphData(int index, int* offset) {
  // index == count is let through, as that is the place of the end sentinel. On a null result
  // offset is not written, so callers set it beforehand. The pointer leads into glyphs and is good
  // only until that list changes.
  if (index < 0 || index > count || index >= symbols.size()) return nullptr;
  const kuSymbol& symbol = symbols.at(index);
  const int record = symbol.layoutIndex();
  if (record < 0 || record >= glyphs.size()) return nullptr;
  if (offset) *offset = symbol.clusterOffset();
  return &glyphs[record];
}

void kuParagraphBlockPrivate::deleteBreakIterator() {
  delete breakIterator;
  breakIterator = nullptr;
}

// ---------------------------------------------------------------------------
// The block

kuParagraphBlock::kuParagraphBlock() : QObject(nullptr), d_(std::make_unique<kuParagraphBlockPrivate>(this)) {}

// Defined here because the unique_ptr needs the complete private class to delete it, and the
// public header only declares that class.
kuParagraphBlock::~kuParagraphBlock() = default;

void kuParagraphBlock::setList(const kuSymbolList& list) {
  d_->undoStack.clear();
  d_->symbols = list;
  // Symbol 1 is the end sentinel, which reportedText() strips again. count stays as it was until
  // the next layout.
  d_->symbols.append(kuSymbol(1));
}

kuSymbolList& kuParagraphBlock::getList() { return d_->symbols; }
const QList<kuGlyphData>& kuParagraphBlock::getGlyphs() const { return d_->glyphs; }
const QList<kuLineData>& kuParagraphBlock::getLines() const { return d_->lines; }
const QList<double>& kuParagraphBlock::getAdvances() const { return d_->advances; }
int kuParagraphBlock::count() const { return d_->count; }

const kuSymbol& kuParagraphBlock::symbolAt(int index) const {
  static const kuSymbol kNone;
  if (d_->symbols.isEmpty()) return kNone;
  const int last = static_cast<int>(d_->symbols.size()) - 1;
  // With count 5 and six stored symbols, index 9 becomes 5, the sentinel; min() covers a list
  // shorter than count.
  if (index > d_->count || index > last) index = std::min(d_->count, last);
  if (index < 0) return kNone;
  return d_->symbols.at(index);
}

bool kuParagraphBlock::isSelected(int index) const {
  if (d_->cursor < 0 || d_->anchor < 0) return false;
  // The range is half open and works in both directions: cursor 5 and anchor 2 select 2, 3 and 4.
  return index >= std::min(d_->cursor, d_->anchor) && index < std::max(d_->cursor, d_->anchor);
}

int kuParagraphBlock::cursor() const { return d_->cursor; }
int kuParagraphBlock::anchor() const { return d_->anchor; }
void kuParagraphBlock::setCursor(int cursor, int anchor) {
  d_->cursor = cursor;
  d_->anchor = anchor;
}

void kuParagraphBlock::setPackage(const ku::Package* package) { d_->setPackage(package); }
void kuParagraphBlock::setPackages(unsigned currentId, const QMap<unsigned, ku::Package>& packages) {
  d_->setPackages(currentId, packages);
}
unsigned kuParagraphBlock::currentPackageId() const { return d_->currentPackageId; }

void kuParagraphBlock::setFeatures(const QList<QString>& tags) {
  d_->features = tags;
  d_->clearAttributes();
}

void kuParagraphBlock::setIgnoreFontTables(bool ignore) { d_->ignoreFontTables = ignore; }
void kuParagraphBlock::setFontSize(double size) { d_->fontSize = size; }
double kuParagraphBlock::fontSize() const { return d_->fontSize; }
void kuParagraphBlock::setFormatMode(int mode) { d_->formatMode = mode; }
int kuParagraphBlock::formatMode() const { return d_->formatMode; }

void kuParagraphBlock::setLayoutFlag(bool flag) {
  if (flag == d_->layoutFlag) return;
  d_->layoutFlag = flag;
  reformat();
}

void kuParagraphBlock::setSize(double width, double height) {
  d_->width = width;
  d_->height = height;
}
void kuParagraphBlock::setWidth(double width) { d_->width = width; }
double kuParagraphBlock::width() const { return d_->width; }
double kuParagraphBlock::height() const { return d_->height; }

void kuParagraphBlock::setFixedHeight(bool fixed) {
  d_->fixedHeight = fixed;
  reformat();
}

double kuParagraphBlock::contentHeight() const { return d_->lines.size() * d_->lineHeight + 2 * d_->margin; }
double kuParagraphBlock::ascent() const { return d_->ascent; }
double kuParagraphBlock::lineHeight() const { return d_->lineHeight; }
double kuParagraphBlock::margin() const { return d_->margin; }
double kuParagraphBlock::cell() const { return d_->cell; }
int kuParagraphBlock::columns() const { return d_->columns; }
int kuParagraphBlock::visibleLines() const { return d_->visibleLines; }

void kuParagraphBlock::setTransform(const QTransform& transform, bool repaint) {
  if (transform == d_->viewTransform) return;
  d_->viewTransform = transform;
  d_->updateTransform();
  if (repaint) update();
}

QTransform kuParagraphBlock::transform() const { return d_->effectiveTransform; }

bool kuParagraphBlock::reformat() { return d_->reformat(); }

void kuParagraphBlock::setSelectionBrush(const QBrush& brush) { d_->selectionBrush = brush; }
void kuParagraphBlock::setTextEscapes(bool escapes) { d_->textEscapes = escapes; }
bool kuParagraphBlock::textEscapes() const { return d_->textEscapes; }
KuRenderParameters* kuParagraphBlock::renderParameters() { return d_->renderParameters; }
