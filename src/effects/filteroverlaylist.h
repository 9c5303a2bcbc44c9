#pragma once

#include <QListWidget>

// The layer list of the overlay and merge dialogs: rows are reordered by
// dragging inside the list, after which itemOrderingChanged() tells the
// dialog to build again.
class FilterOverlayList : public QListWidget {
  Q_OBJECT

 public:
  explicit FilterOverlayList(QWidget* parent = nullptr);

 signals:
  void itemOrderingChanged();

 protected:
  void dropEvent(QDropEvent* event) override;
};
