/*
 * Fills a two-column tree with one row per search and sizes the popup to fit. The texts go in
 * under Qt::UserRole, where SearchResultDelegate reads them, and the index from the tree's
 * itemSelected is passed on as searchSelected.
 */
#include "views/searchresult.h"

#include "appmodel/uizoom.h"
#include "appwidgets/zoom.h"
#include "views/kusearches.h"
#include "views/searchresultdelegate.h"

SearchResult::SearchResult(QWidget* parent) : QWidget(parent) {
  setupUi(this);
  convertFormFonts(this);
  setWindowFlags(windowFlags() | Qt::ToolTip);
  searchTree->setMouseTracking(true);
  searchTree->setColumnWidth(0, int(120 * uiZoom()));
  searchTree->setAttribute(Qt::WA_MacShowFocusRect, false);
  searchTree->setItemDelegate(new SearchResultDelegate(searchTree));
  zoomWidgetTree(this);
  connect(searchTree, &YSelectableTree::itemSelected, this, &SearchResult::selectionChanged);
}

void SearchResult::selectionChanged(int index) { emit searchSelected(index); }

void SearchResult::setFocusToResults() {
  if (isVisible()) searchTree->setFocus(Qt::OtherFocusReason);
}

// Only hiding happens here; showing a filled popup is left to the caller.
void SearchResult::setResults(const QList<KuSearchAbstract*>& results) {
  searchTree->clear();
  if (results.isEmpty()) {
    hide();
    return;
  }
  QString previous;
  for (qsizetype i = 0; i < results.size(); ++i) {
    auto* item = new QTreeWidgetItem(searchTree);
    const QString category = results.at(i)->category();
    // Categories A, A, B put text on rows 0 and 2 only.
    if (category != previous) item->setData(0, Qt::UserRole, category);
    previous = category;
    item->setData(1, Qt::UserRole + 1, int(i));
    item->setData(1, Qt::UserRole, results.at(i)->title());
  }
  const int w = int(380 * uiZoom());
  // Must equal the row height in the delegate's sizeHint. At zoom 1, five rows give a 100-pixel
  // tree between two 8-pixel strips, 116 in all.
  const int h = int(20 * uiZoom());
  const int n = int(results.size());
  widgetTop->setGeometry(0, 0, w, 8);
  searchTree->setGeometry(0, 8, w, n * h);
  widgetBottom->setGeometry(0, n * h + 8, w, 8);
  resize(w, n * h + 16);
}
