#pragma once

#include <QLineEdit>

// A line edit that reports the Down key (after handling it itself) and its
// focus changes (after repainting), so that a search field can hand the
// keyboard to its result list and its frame can show the focus.
class YLineEditArrowDown : public QLineEdit {
  Q_OBJECT

 public:
  explicit YLineEditArrowDown(QWidget* parent = nullptr);

 signals:
  void arrowDown();
  void gotFocus(bool focused);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
};
