#pragma once

#include <QList>
#include <QWidget>

#include "ui_searchresult.h"

class KuSearchAbstract;

// The popup under a filter field that lists the offered glyph searches, one
// row each, with the category shown on the first row of each run. A window
// of the tool-tip kind without parent, shown only while it has rows; it
// never scrolls: its height follows the row count.
class SearchResult : public QWidget, public Ui_SearchResult {
  Q_OBJECT

 public:
  explicit SearchResult(QWidget* parent = nullptr);

  // Fills the rows from the offered searches in their order; an empty list
  // hides the popup.
  void setResults(const QList<KuSearchAbstract*>& results);

 public slots:
  // Filter fields connect their down-arrow signal here.
  void setFocusToResults();
  void selectionChanged(int index);

 signals:
  void searchSelected(int s);
};
