#pragma once

#include <QColor>
#include <QPixmap>
#include <QToolButton>

class ColorPickerPopup;

// A checkable tool button showing the current colour as a swatch with a
// drop-down arrow; pressing it opens a popup of colour cells (the standard
// colours and the custom ones that became current) and, when enabled, a
// cell that opens the colour dialog.
class QtColorPicker : public QToolButton {
  Q_OBJECT
  Q_PROPERTY(bool colorDialog READ colorDialogEnabled WRITE setColorDialogEnabled)

 public:
  // Columns -1: as many as the square root of the cell count, rounded up.
  explicit QtColorPicker(QWidget* parent = nullptr, int columns = -1, bool enableColorDialog = true);

  // The 122 standard colours; the first becomes current, without a signal.
  void addStandardColors();
  // Adds a colour to the popup; the first one added becomes current.
  void insertColor(const QColor& color, const QString& text = QString(), int index = -1);
  QColor currentColor() const { return color_; }
  bool colorDialogEnabled() const { return withColorDialog_; }
  void setColorDialogEnabled(bool enabled) { withColorDialog_ = enabled; }
  // Columns of the popup's grid (the form builds the picker with its
  // parent only).
  void setColumns(int columns);
  ColorPickerPopup* popup() const { return popup_; }

 public slots:
  void setCurrentColor(const QColor& given);
  void buttonPressed(bool toggled);
  void popupClosed();

 signals:
  void colorChanged(const QColor& color);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ColorPickerPopup* popup_ = nullptr;
  QColor color_ = Qt::black;
  QPixmap swatch_;
  bool withColorDialog_ = true;
  bool dirty_ = true;
  bool firstInserted_ = false;
};
