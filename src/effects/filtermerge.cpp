/*
 * Merges the fonts of a list of rows and shows the outcome. Each row stores an index into targets_
 * and a hue; buildOnce reads the rows in list order, hands fonts and hues to mergeFonts and keeps
 * the package in result. The preview draws from result through filter_, so a finished build and a
 * newly chosen filter both end in updatePreview. A build runs the event loop, so slots can be
 * entered in the middle of it; stop, rebuildPending_ and acceptPending_ carry their requests to
 * it.
 */
#include "effects/filtermerge.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QWindow>

#include <cmath>
#include <vector>

#include "appmodel/ctargetitem.h"
#include "appwidgets/zoom.h"
#include "effectcore/merge.h"
#include "effects/effectdialogs.h"
#include "effects/filtermergedelegate.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/programlog.h"
#include "views/kusearches.h"
#include "views/searchresult.h"
#include "workspace2/kusymbol.h"
#include "workspace2/kusymbollist.h"

namespace {

// Work shorter than this shows no progress bar.
constexpr qint64 kProgressDelayMs = 500;

}  // namespace

FilterMerge::FilterMerge(const QList<CTargetItem*>& targets, QWidget* parent)
    : QDialog(parent), targets_(targets) {
  setupUi(this);
  convertFormFonts(this);
  listFonts->setAttribute(Qt::WA_MacShowFocusRect, false);
  searchField->setAttribute(Qt::WA_MacShowFocusRect, false);

  searches_ = new KuSearches(this);
  listFonts->setItemDelegate(new FilterMergeDelegate(this, listFonts));
  // A window of its own (no parent), kept above this dialog; it takes no
  // keyboard, so typing goes on in the field while it shows.
  searchPopup_ = new SearchResult(nullptr);

  // The preview takes the larger share of the height; the rows the rest.
  splitter->setStretchFactor(0, 3);
  splitter->setStretchFactor(1, 2);
  effectdialogs::setUpPreview(preview, previewScroll);
  preview->setText(effectdialogs::previewText("previewTextLong"), false);
  preview->setFontSize(24);
  preview->setFormatMode(2);

  connect(searchField, &YLineEditArrowDown::gotFocus, searchFrame, &YSearchFrame::setFocused);
  connect(searchFrame, &YTrackingFrame::newLocation, this, &FilterMerge::newSearchLocation);
  connect(searchField, &QLineEdit::textEdited, this, &FilterMerge::searchEdited);
  connect(searchField, &YLineEditArrowDown::arrowDown, searchPopup_, &SearchResult::setFocusToResults);
  connect(searchClear, &QToolButton::clicked, this, &FilterMerge::clearSearch);
  connect(searchPopup_, &SearchResult::searchSelected, this, &FilterMerge::searchSelected);

  effectdialogs::addPreviewSizes(selectorPreviewSize, preview->fontSize());
  connect(selectorPreviewSize, &YSelector::actionActivated, this, &FilterMerge::previewSizeSelected);

  connect(buttonOK, &QPushButton::clicked, this, &FilterMerge::accept);
  connect(buttonCancel, &QPushButton::clicked, this, &FilterMerge::reject);
  connect(buttonStop, &QToolButton::clicked, this, &FilterMerge::stopButtonClicked);
  connect(listFonts, &QListWidget::itemSelectionChanged, this, &FilterMerge::listSelectionChanged);
  connect(listFonts, &FilterOverlayList::itemOrderingChanged, this, &FilterMerge::rebuildResult);

  progressBuild->hide();
  buttonStop->hide();
  labelMessage->hide();

  const int n = static_cast<int>(targets_.size());
  for (int i = 0; i < n; ++i) {
    auto* item = new QListWidgetItem;
    item->setData(FontRole, i);
    // The hues are spread evenly over the colour circle: four fonts get 0, 90, 180 and 270. The
    // hue is stored in the item, so a row keeps it when it is dragged elsewhere.
    item->setData(HueRole, i * 360.0 / n);
    if (const std::optional<ku::Package> package = targets_[i]->package(); package && package->font)
      item->setData(GlyphCountRole, static_cast<int>(package->font->glyphs.size()));
    listFonts->addItem(item);
  }
  if (n > 0) listFonts->setCurrentRow(0);
  rebuildResult();
}

FilterMerge::~FilterMerge() {
  // filter_ is a clone held by this dialog and searchPopup_ was made without a parent, so both are
  // deleted by hand.
  delete filter_;
  delete searchPopup_;
}

int FilterMerge::rowHue(const QVariant& value) {
  const double hue = value.toDouble();
  if (!std::isfinite(hue)) return 0;
  // fmod keeps the sign and rounding can reach 360 again, so the value is wrapped once more below:
  // 359.7 rounds to 360 and becomes 0, and -30 becomes 330.
  const long rounded = std::lround(std::fmod(hue, 360.0));
  return static_cast<int>((rounded % 360 + 360) % 360);
}

// isHidden looks at the label's own state, not at whether it is on screen, so a message set in the
// constructor is reported before the dialog is shown.
QString FilterMerge::message() const { return labelMessage->isHidden() ? QString() : labelMessage->text(); }

void FilterMerge::showMessage(const QString& text) {
  labelMessage->setText(text);
  labelMessage->setVisible(!text.isEmpty());
  if (!text.isEmpty()) logLine(("merge: " + text).toStdString());
}

// ---- preview and filter -------------------------------------------------

int FilterMerge::fillSymbols(ku::Package* package, KuSearchAbstract* filter, kuSymbolList& out, bool fixedList) {
  if (!package || !package->font) return 0;
  // When list returns false the code falls through, and the glyphs are tested one by one with
  // fits.
  if (filter && fixedList && filter->list(out)) return static_cast<int>(out.size());
  QList<kuSymbol> symbols;
  symbols.reserve(static_cast<qsizetype>(package->font->glyphs.size()));
  for (const ku::Glyph* glyph : package->font->glyphs) {
    if (!glyph || (filter && !filter->fits(glyph))) continue;
    kuSymbol symbol(glyph->uniqueId, package);
    symbol.setData(10, static_cast<int>(glyph->mark));
    symbols.append(symbol);
  }
  out += kuSymbolList(symbols);
  // The count is the size of the whole list, so symbols that were in `out` before the call are
  // counted too.
  return static_cast<int>(out.size());
}

void FilterMerge::updatePreview() {
  kuSymbolList symbols;
  // fixedList is false here: the filter is asked about each glyph of the merged font, even if the
  // search could name characters of its own. Without a result the list stays empty.
  fillSymbols(result ? &*result : nullptr, filter_, symbols, false);
  preview->setList(symbols);
}

void FilterMerge::setFilter(const KuSearchAbstract* search) {
  // The old filter is deleted before the new one is cloned, so the argument must never be filter_
  // itself. Callers pass null or an entry of matches_.
  delete filter_;
  filter_ = KuSearches::clone(search);
  if (filter_) staticQueryContent->setText(filter_->status());
  else staticQueryContent->clear();
  updatePreview();
}

void FilterMerge::hidePopup() {
  searchPopup_->hide();
  searchFrame->stopTracking();
}

void FilterMerge::searchEdited(QString text) {
  // Cleared before anything else, so that searchSelected cannot reach a match of the previous
  // text, whichever way this method ends.
  matches_.clear();
  // An edited text drops the chosen search, and the preview shows every
  // glyph again until another is chosen.
  if (filter_) setFilter(nullptr);
  if (text.trimmed().isEmpty()) {
    hidePopup();
    return;
  }
  // While a build runs, result is empty and the search is given a null package.
  searches_->search(text, result ? &*result : nullptr, matches_);
  if (matches_.isEmpty()) {
    // Rows of an earlier text must not stay to be chosen.
    hidePopup();
  } else {
    searchPopup_->setResults(matches_);
    searchPopup_->move(searchFrame->mapToGlobal(QPoint(0, searchFrame->height() - 1)) + QPoint(0, 8));
    if (!searchPopup_->isVisible()) {
      // winId makes Qt create the native window now; before that windowHandle would return null.
      // The transient parent is set before the popup is first shown, and it ties the parentless
      // popup to this dialog's window.
      searchPopup_->winId();
      if (QWindow* own = window()->windowHandle()) searchPopup_->windowHandle()->setTransientParent(own);
      searchPopup_->show();
      searchFrame->startTracking();
    }
  }
  searchField->setFocus();
}

// QRect::bottom is top plus height minus 1, which gives the same gap as the first placement in
// searchEdited: a frame with its top at 100 and a height of 30 puts the popup at 137.
void FilterMerge::newSearchLocation(QRect r) { searchPopup_->move(r.left(), r.bottom() + 8); }

void FilterMerge::searchSelected(int i) {
  // A row of a list that no longer stands selects nothing.
  if (i >= 0 && i < matches_.size()) setFilter(matches_.at(i));
  hidePopup();
}

void FilterMerge::clearSearch() {
  hidePopup();
  // Clearing the field from code sends no textEdited, so searchEdited does not run and the matches
  // and the filter are reset here.
  searchField->clear();
  matches_.clear();
  setFilter(nullptr);
}

void FilterMerge::previewSizeSelected(QAction* a) {
  const int size = effectdialogs::previewSizeOf(a);
  if (size <= 0) return;
  preview->setFontSize(size);
  selectorPreviewSize->setText(QString::number(size));
}

void FilterMerge::listSelectionChanged() {}

// Only sets a flag; the progress callback returns it after its next event pass, and the merge ends
// from there.
void FilterMerge::stopButtonClicked() { stop = true; }

// ---- building -----------------------------------------------------------

void FilterMerge::rebuildResult() {
  // A build running meanwhile reads rows that are moving: it stops at its
  // next event pass and builds once more.
  if (!effectdialogs::runBuilds(building_, rebuildPending_, [this] { buildOnce(); })) return;
  progressBuild->hide();
  buttonStop->hide();
  emit built();
  // An OK that came during the build is carried out here, after the bar is hidden and built has
  // been emitted. The base class is called directly because the wait that accept arranges is over.
  if (acceptPending_) {
    acceptPending_ = false;
    QDialog::accept();
  }
}

void FilterMerge::buildOnce() {
  // Dropped at the start, so a build that is refused or finds no readable font leaves result empty
  // instead of holding a package of an older order.
  result.reset();
  // The rows as they are now: what the build reads no longer moves.
  std::vector<effects::Source> rows;
  std::vector<int> hues;
  QStringList unreadable;
  for (int row = 0; row < listFonts->count(); ++row) {
    const QListWidgetItem* item = listFonts->item(row);
    const int index = item->data(FontRole).toInt();
    if (index < 0 || index >= targets_.size()) continue;
    CTargetItem* target = targets_[index];
    const std::optional<ku::Package> package = target->package();
    // unusableFont returns a text, and only an empty one lets the font into the merge.
    if (!package || !effects::unusableFont(*package).empty()) {
      unreadable << target->fullName;
      continue;
    }
    // Both lists grow together, after the checks that skip a row, so one index means the same font
    // in each.
    rows.emplace_back(*package, target->toTarget());
    hues.push_back(rowHue(item->data(HueRole)));
  }
  showMessage(unreadable.isEmpty()
                  ? QString()
                  : tr("Left out, its font cannot be read: %1").arg(unreadable.join(QStringLiteral(", "))));
  if (rows.empty()) {
    preview->setPackages({});
    return;
  }
  // A stop left over from an earlier build would otherwise end this one at its first progress
  // report.
  stop = false;
  QElapsedTimer clock;
  clock.start();
  progressBuild->setRange(0, 100);
  progressBuild->setValue(0);
  const effects::ProgressCallback progress = [&](int, int percent) {
    // The clock is looked at only when the merge reports, so the bar appears with the first report
    // that comes 500 ms or more after the start.
    if (progressBuild->isHidden() && clock.elapsed() >= kProgressDelayMs) {
      progressBuild->show();
      buttonStop->show();
    }
    progressBuild->setValue(percent);
    // The stop button and the list act here; a drop only marks the build
    // to start again.
    QApplication::processEvents();
    return stop || rebuildPending_;
  };
  effects::Result built = effects::mergeFonts(rows, hues, progress);
  // The rows changed while this package was made, so it is thrown away and result stays empty for
  // the next build.
  if (rebuildPending_) return;
  if (!built) {
    showMessage(QString::fromStdString(built.refusal));
    preview->setPackages({});
    return;
  }
  if (built.stopped) showMessage(tr("Stopped: the result holds the fonts merged so far."));
  result = *built.package;
  ++buildCount_;
  preview->setPackage(*result, true);
  updatePreview();
}

void FilterMerge::accept() {
  if (!building_) {
    QDialog::accept();
    return;
  }
  // Everything but the stop button and the bar goes grey until the build
  // has ended; then the dialog closes with its result.
  effectdialogs::greyAllBut(this, {buttonStop, progressBuild});
  acceptPending_ = true;
}

void FilterMerge::reject() {
  // This runs inside the build's event pass and returns into it. stop ends the merge, and clearing
  // the two flags keeps it from starting again or from accepting a dialog that was cancelled.
  if (building_) {
    stop = true;
    rebuildPending_ = false;
    acceptPending_ = false;
  }
  hidePopup();
  QDialog::reject();
}
