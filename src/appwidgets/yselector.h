#pragma once

#include <QColor>
#include <QLabel>
#include <QVariant>

class QAction;

// A text label that works as a menu button: it shows the current choice with
// a faint underline and, on a press, emits clicked() (no actions), triggers
// its one action, or pops up its actions (the widget's own action list) as a
// menu. With the close button on, the right-hand 10 pixels emit closed().
class YSelector : public QLabel {
  Q_OBJECT

 public:
  explicit YSelector(QWidget* parent = nullptr);

  QVariant data() const { return data_; }
  bool autoLabel() const { return autoLabel_; }
  bool closeButton() const { return closeButton_; }
  bool underlined() const { return underlined_; }
  QColor colorBg() const { return colorBg_; }

  // The colour of the menu's separators: per channel text + (background -
  // text)·3/4, truncated toward zero.
  static QColor separatorColor(const QColor& text, const QColor& background);
  // The menu's style sheet; empty for black text, which keeps the platform's
  // own menu look.
  static QString menuStyleSheet(const QColor& text, const QColor& background);

 public slots:
  void setData(QVariant data);
  void setAutoLabel(bool on);
  void setCloseButton(bool on);
  void setEnabled(bool on);
  void setColorBg(QColor color);
  void setUnderlined(bool on);

 signals:
  void actionActivated(QAction* action);
  void closed(QVariant data);
  void clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void popUpMenu();

  QVariant data_;
  bool underlined_ = true;
  bool autoLabel_ = true;
  bool closeButton_ = false;
  QColor colorBg_;
};
