#pragma once

#include <QLabel>

// A one-line label that never widens its layout: a text longer than the
// room it is given ends with an ellipsis at a whole character, never cut
// mid-glyph at the edge. text() stays the whole text.
class YElidedLabel : public QLabel {
  Q_OBJECT

 public:
  explicit YElidedLabel(QWidget* parent = nullptr);

  // The text as drawn in the present width.
  QString shownText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};
