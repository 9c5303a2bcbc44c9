#pragma once

#include <QWidget>

// The painted rounded frame around a filter field: a light vertical gradient
// with a gray outline, or a blue glow while the field has the focus.
class YSearchFrame : public QWidget {
  Q_OBJECT

 public:
  explicit YSearchFrame(QWidget* parent = nullptr);

  bool focused() const { return focused_; }

 public slots:
  // Filter fields connect their gotFocus(bool) here.
  void setFocused(bool focused);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool focused_ = false;
};
