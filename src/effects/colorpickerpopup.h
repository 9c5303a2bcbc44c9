#pragma once

#include <QColor>
#include <QFrame>
#include <QList>
#include <QMap>
#include <QString>

class QGridLayout;

// One colour cell of the picker's popup, 16 × 14; its text is its tool tip.
class ColorPickerItem : public QFrame {
  Q_OBJECT

 public:
  ColorPickerItem(const QColor& color = Qt::white, const QString& text = QString(), QWidget* parent = nullptr);

  QColor color() const { return color_; }
  QString text() const { return text_; }
  bool isSelected() const { return selected_; }
  void setSelected(bool selected);

 public slots:
  void setColor(const QColor& color, const QString& text);
  void setColor(const QColor& color);

 signals:
  void clicked();
  void selected();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QColor color_;
  QString text_;
  bool selected_ = false;
};

// The "more" cell that opens the colour dialog: three dots.
class ColorPickerButton : public QFrame {
  Q_OBJECT

 public:
  explicit ColorPickerButton(QWidget* parent = nullptr);

 signals:
  void clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
};

// The frameless popup of the colour picker: a grid of colour cells in
// insertion order, row by row, and the "more" cell after the last one.
// Keys move between the cells; Space, Return or Enter chooses.
class ColorPickerPopup : public QFrame {
  Q_OBJECT

 public:
  // Custom colours kept at most; the oldest goes when a new one comes.
  static constexpr int kMaxCustomCells = 16;

  ColorPickerPopup(int columns, bool withColorDialog, QWidget* parent = nullptr);

  void addColor(const QColor& color, const QString& text, int index = -1);
  // Adds a "Custom" cell, first dropping the oldest custom cell when
  // kMaxCustomCells are there already.
  void addCustomColor(const QColor& color);
  void rebuildGrid();
  void setColumns(int columns);
  int columns() const { return columns_; }

  // The first cell holding exactly this colour; null when none does.
  ColorPickerItem* find(const QColor& color) const;
  const QList<ColorPickerItem*>& cells() const { return items_; }
  ColorPickerButton* moreButton() const { return moreButton_; }
  QColor lastSelected() const { return lastSelected_; }
  // Where a widget sits in the grid: (row, column), or (-1, -1).
  QPoint cellPosition(const QWidget* widget) const;
  QWidget* cellAt(int row, int column) const;
  static QString customText();

 public slots:
  void getColorFromDialog();
  void updateSelected();

 signals:
  void selected(const QColor& color);
  void hid();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QMap<int, QMap<int, QWidget*>> widgetAt_;
  QList<ColorPickerItem*> items_;
  QGridLayout* grid_ = nullptr;
  ColorPickerButton* moreButton_ = nullptr;
  int columns_ = -1;
  QColor lastSelected_;
};
