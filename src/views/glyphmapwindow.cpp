/*
 * Shows the glyphs of one font in a map and narrows them by a search. Typing fills results_ and
 * the popup; choosing a row clones that search into activeSearch_, and refresh() then rebuilds the
 * symbol list and the glyph count. The active search outlives a change of font, so setPackage()
 * applies it to the new one. Every path that ends a search hides the popup, which is a separate
 * window, and the chosen map size is kept in the settings. PDF export is left to the map widget,
 * whose progress signals are passed on.
 */
#include "views/glyphmapwindow.h"

#include <QAction>
#include <QEvent>
#include <QScrollBar>
#include <QSettings>
#include <QWindow>

#include <algorithm>
#include <optional>

#include "appmodel/ctargetitem.h"
#include "appwidgets/zoom.h"
#include "model/font.h"
#include "model/glyph.h"
#include "views/kusearches.h"
#include "workspace2/kusymbollist.h"

namespace {

constexpr char kSizeKey[] = "mapFontSize";
constexpr int kMenuSizes[] = {18, 24, 36, 48, 64, 72, 96, 144};

// A decimal size; nothing for a text that is no number.
std::optional<int> readSize(const QString& text) {
  bool ok = false;
  const int size = text.trimmed().toInt(&ok, 10);
  if (!ok) return std::nullopt;
  return size;
}

}  // namespace

GlyphMapWindow::GlyphMapWindow(QWidget* parent) : QDockWidget(parent) {
  searches_ = new KuSearches(this);
  hide();
  setupUi(this);
  convertFormFonts(this);
  searchField->setAttribute(Qt::WA_MacShowFocusRect, false);
  widgetMap->setScrollBar(scrollMap);
  connect(scrollMap, &QScrollBar::valueChanged, widgetMap, &FontPreviewWidget::scrollTo);

  widgetMap->setText(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"), true);
  widgetMap->setFormatMode(2);
  widgetMap->setEditable(false);
  widgetMap->paragraph().setCursorVisible(false);

  connect(searchField, &YLineEditArrowDown::gotFocus, searchFrame, &YSearchFrame::setFocused);
  connect(searchFrame, &YTrackingFrame::newLocation, this, &GlyphMapWindow::newSearchLocation);
  // textEdited comes only from the user's typing, so the clear() in clearSearch() does not run
  // searchEdited() as textChanged would.
  connect(searchField, &QLineEdit::textEdited, this, &GlyphMapWindow::searchEdited);
  connect(searchField, &YLineEditArrowDown::arrowDown, &popup_, &SearchResult::setFocusToResults);
  connect(searchClear, &QToolButton::clicked, this, &GlyphMapWindow::clearSearch);
  connect(widgetMap, &FontPreviewWidget::exportPfdRequested, this, &GlyphMapWindow::exportPDF);
  connect(widgetMap, &FontPreviewWidget::pdfExportBegin, this, &GlyphMapWindow::on_printBegin);
  connect(widgetMap, &FontPreviewWidget::pdfExportEnd, this, &GlyphMapWindow::on_printEnd);
  connect(widgetMap, &FontPreviewWidget::pdfExportPage, this, &GlyphMapWindow::on_printPage);
  connect(&popup_, &SearchResult::searchSelected, this, &GlyphMapWindow::searchSelected);

  for (int size : kMenuSizes) {
    // previewSizeSelected() reads the size back from this text by cutting off its last two
    // characters, so the unit must stay two characters long.
    auto* action = new QAction(QStringLiteral("%1pt").arg(size), selectorPreviewSize);
    selectorPreviewSize->addAction(action);
  }
  connect(selectorPreviewSize, &YSelector::actionActivated, this, &GlyphMapWindow::previewSizeSelected);

  // A damaged stored size keeps the default; one out of range is brought
  // into range.
  QSettings settings;
  const std::optional<int> stored = readSize(settings.value(kSizeKey, kDefaultSize).toString());
  setMapSize(stored.value_or(kDefaultSize));
  selectorPreviewSize->setColorBg(QColor(QStringLiteral("#404040")));
}

GlyphMapWindow::~GlyphMapWindow() { delete activeSearch_; }

void GlyphMapWindow::setMapSize(int size) {
  // A stored 0 becomes 6 and a stored 9999 becomes 512.
  size_ = std::clamp(size, kMinSize, kMaxSize);
  widgetMap->setFontSize(size_);
  selectorPreviewSize->setText(QString::number(size_));
}

void GlyphMapWindow::setTarget(CTargetItem* target) {
  if (!target) {
    setPackage(nullptr, QString(), QString());
    return;
  }
  // This local copy lives until the function returns, which is long enough because setPackage()
  // copies what the pointer refers to.
  std::optional<ku::Package> package = target->package();
  setPackage(package ? &*package : nullptr, target->fullName, target->postScriptName);
}

void GlyphMapWindow::setPackage(const ku::Package* package, const QString& fullName,
                                const QString& postScriptName) {
  // A package without a font counts as none; refresh() relies on this flag before it and
  // collectSymbols() use package_.font.
  hasPackage_ = package && package->font;
  package_ = hasPackage_ ? *package : ku::Package();
  labelName->setText(fullName);
  widgetMap->fullName = fullName;
  widgetMap->postScriptName = postScriptName;
  if (hasPackage_) {
    widgetMap->setPanicMessage(QString());
    widgetMap->setPackage(package_, true);
    refresh();
  } else {
    // Lets go of the previous font; an export then has nothing to print.
    widgetMap->setPackages({});
    widgetMap->setPanicMessage(tr("no font is selected"));
    labelGlyphCount->clear();
  }
}

bool GlyphMapWindow::mapHasFocus() const { return widgetMap->hasFocus(); }

kuParagraphBlock* GlyphMapWindow::mapParagraph() { return &widgetMap->paragraph(); }

void GlyphMapWindow::collectSymbols(kuSymbolList& out) {
  // Where the search lists its symbols itself, they are taken as they come; otherwise each glyph
  // is tested with fits(), and without a search all of them pass.
  if (activeSearch_ && activeSearch_->list(out)) return;
  for (const ku::Glyph* glyph : package_.font->glyphs) {
    if (!glyph) continue;
    if (!activeSearch_ || activeSearch_->fits(glyph)) out.append(kuSymbol(glyph->uniqueId, &package_));
  }
}

void GlyphMapWindow::refresh() {
  if (!hasPackage_) {
    labelGlyphCount->clear();
    return;
  }
  kuSymbolList symbols;
  collectSymbols(symbols);
  // The second number is the size of the font's glyph list, including the null entries that
  // collectSymbols() skips.
  labelGlyphCount->setText(tr("Glyphs: %1/%2").arg(symbols.size()).arg(package_.font->glyphs.size()));
  widgetMap->setList(symbols);
}

void GlyphMapWindow::setActiveSearch(const KuSearchAbstract* search) {
  // The window owns this clone. Callers here pass an entry of results_ or null, so the old clone
  // can go before the new one is made.
  delete activeSearch_;
  activeSearch_ = KuSearches::clone(search);
  if (activeSearch_) staticQueryContent->setText(activeSearch_->status());
  else staticQueryContent->clear();
  refresh();
}

void GlyphMapWindow::showPopup() {
  // Places the popup 8 pixels below the frame's last row, as newSearchLocation() does: a frame 30
  // high at screen height 100 ends at 129, so the popup starts at 137. The move comes before the
  // visibility check so that an open popup is placed again too.
  popup_.move(searchFrame->mapToGlobal(QPoint(0, searchFrame->height() - 1)) + QPoint(0, 8));
  if (popup_.isVisible()) return;
  // A window placed in screen coordinates belongs to this one, so that the
  // window system keeps it above it.
  popup_.winId();
  // The winId() call above forces the native window into being; until then windowHandle() can be
  // null.
  if (QWindow* own = window()->windowHandle()) popup_.windowHandle()->setTransientParent(own);
  popup_.show();
  searchFrame->startTracking();
}

// Typing only offers searches: the map keeps its present list until a row is chosen or the field
// is emptied. A text of blanks alone counts as empty and removes the filter.
void GlyphMapWindow::searchEdited(QString search) {
  results_.clear();
  delete activeSearch_;
  activeSearch_ = nullptr;
  if (!search.trimmed().isEmpty()) {
    searches_->search(search, hasPackage_ ? &package_ : nullptr, results_);
    popup_.setResults(results_);
    if (!results_.isEmpty()) showPopup();
    // The focus goes back to the field so that typing can continue while the popup is open.
    searchField->setFocus();
    return;
  }
  popup_.hide();
  searchFrame->stopTracking();
  setActiveSearch(nullptr);
}

void GlyphMapWindow::searchSelected(int s) {
  // Rows come from the current results; anything else is stale.
  if (s < 0 || s >= results_.size()) return;
  // The search is cloned, so the filter stays valid when later typing clears results_.
  setActiveSearch(results_.at(s));
  popup_.hide();
  searchFrame->stopTracking();
}

void GlyphMapWindow::clearSearch() {
  popup_.hide();
  searchField->clear();
  setActiveSearch(nullptr);
}

void GlyphMapWindow::changeEvent(QEvent* event) {
  QDockWidget::changeEvent(event);
  // Goes on only when the window has just been disabled while the popup is showing.
  if (event->type() != QEvent::EnabledChange || isEnabled() || !popup_.isVisible()) return;
  popup_.hide();
  searchFrame->stopTracking();
}

void GlyphMapWindow::hideEvent(QHideEvent* event) {
  QDockWidget::hideEvent(event);
  // The popup is a window of its own, placed over the screen: it goes with
  // the map (closed, hidden from the menu, its window minimized).
  popup_.hide();
  searchFrame->stopTracking();
}

void GlyphMapWindow::newSearchLocation(QRect r) { popup_.move(r.left(), r.bottom() + 8); }

void GlyphMapWindow::previewSizeSelected(QAction* a) {
  if (!a) return;
  // "96pt" becomes "96"; the minimum keeps the cut within texts shorter than two characters.
  const QString text = a->text().chopped(std::min<qsizetype>(2, a->text().size()));
  if (text.isEmpty()) return;
  // A text that is no number keeps the size shown.
  const std::optional<int> size = readSize(text);
  if (!size) return;
  // This puts the bare number on the selector, so the menu's text has to be set after it.
  setMapSize(*size);
  // The menu's own text stays on the selector ("96pt").
  selectorPreviewSize->setText(a->text());
  // Stores the size after clamping, not the number read from the menu.
  QSettings().setValue(kSizeKey, size_);
}

QString GlyphMapWindow::pdfFileName() const {
  // The size comes from the widget that prints; "Foo-Bold" at 36 gives a name ending in
  // "Foo-Bold_GlyphMap_36pt.pdf".
  return QStringLiteral("Kestrel_%1_GlyphMap_%2pt.pdf").arg(widgetMap->postScriptName).arg(widgetMap->fontSize());
}

void GlyphMapWindow::exportPDF() { widgetMap->exportPdf(pdfFileName()); }

void GlyphMapWindow::stopPressed() { widgetMap->stopPrint(); }

void GlyphMapWindow::on_printBegin(int count) { emit pdfExportBegin(count); }

void GlyphMapWindow::on_printEnd() { emit pdfExportEnd(); }

void GlyphMapWindow::on_printPage(int pageIndex) { emit pdfExportPage(pageIndex); }
