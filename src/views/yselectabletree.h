#pragma once

#include <QTreeWidget>

// A list of choices that reports a choice made with Space (or Select) or a
// click released over it, only while some row is current.
class YSelectableTree : public QTreeWidget {
  Q_OBJECT

 public:
  explicit YSelectableTree(QWidget* parent = nullptr);

 signals:
  // The top-level index of the current row.
  void itemSelected(int index);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void emitCurrent();
};
