/*
 * Shows the current colour on a checkable button and lets the user change it in a popup of colour
 * cells. The checked state stands for the open popup: checking the button runs buttonPressed,
 * which places and shows the popup, and the popup's hid signal runs popupClosed, which unchecks
 * the button. A pick arrives through the popup's selected signal in setCurrentColor, which updates
 * colour and text together and then emits colorChanged. dirty_ marks the cached swatch as stale,
 * and the next paintEvent rebuilds it before drawing the button.
 */
#include "effects/colorpicker.h"

#include <QApplication>
#include <QPainter>
#include <QScreen>

#include "effects/colorpickerpopup.h"

namespace {

struct StandardColor {
  // The untranslated text. QT_TRANSLATE_NOOP only marks it for the translation tools under the
  // context QtColorPicker; tr() in addStandardColors looks it up in that same context, so the two
  // must stay equal.
  const char* name;
  // Written as 0xRRGGBB with the alpha byte left at 0. This works because QColor::fromRgb(QRgb)
  // ignores alpha and gives an opaque colour; with QColor::fromRgba each entry would be fully
  // transparent.
  QRgb rgb;
};

// In the popup's order: 16 columns give the rows of the palette.
constexpr StandardColor kStandardColors[] = {
    {QT_TRANSLATE_NOOP("QtColorPicker", "RGB Red"), 0xff0000},
    {QT_TRANSLATE_NOOP("QtColorPicker", "RGB Yellow"), 0xffff00},
    {QT_TRANSLATE_NOOP("QtColorPicker", "RGB Green"), 0x00ff00},
    {QT_TRANSLATE_NOOP("QtColorPicker", "RGB Cyan"), 0x00ffff},
    {QT_TRANSLATE_NOOP("QtColorPicker", "RGB Blue"), 0x0000ff},
    {QT_TRANSLATE_NOOP("QtColorPicker", "RGB Magenta"), 0xff00ff},
    {QT_TRANSLATE_NOOP("QtColorPicker", "White"), 0xffffff},
    {QT_TRANSLATE_NOOP("QtColorPicker", "10% Gray"), 0xebebeb},
    {QT_TRANSLATE_NOOP("QtColorPicker", "15% Gray"), 0xe1e1e1},
    {QT_TRANSLATE_NOOP("QtColorPicker", "20% Gray"), 0xd7d7d7},
    {QT_TRANSLATE_NOOP("QtColorPicker", "25% Gray"), 0xcccccc},
    {QT_TRANSLATE_NOOP("QtColorPicker", "30% Gray"), 0xc2c2c2},
    {QT_TRANSLATE_NOOP("QtColorPicker", "35% Gray"), 0xb7b7b7},
    {QT_TRANSLATE_NOOP("QtColorPicker", "40% Gray"), 0xacacac},
    {QT_TRANSLATE_NOOP("QtColorPicker", "45% Gray"), 0xa1a1a1},
    {QT_TRANSLATE_NOOP("QtColorPicker", "50% Gray"), 0x959595},
    {QT_TRANSLATE_NOOP("QtColorPicker", "CMYK Red"), 0xee162d},
    {QT_TRANSLATE_NOOP("QtColorPicker", "CMYK Yellow"), 0xfff14c},
    {QT_TRANSLATE_NOOP("QtColorPicker", "CMYK Green"), 0x00a65b},
    {QT_TRANSLATE_NOOP("QtColorPicker", "CMYK Cyan"), 0x00afe9},
    {QT_TRANSLATE_NOOP("QtColorPicker", "CMYK Blue"), 0x30328c},
    {QT_TRANSLATE_NOOP("QtColorPicker", "CMYK Magenta"), 0xed0088},
    {QT_TRANSLATE_NOOP("QtColorPicker", "55% Gray"), 0x898989},
    {QT_TRANSLATE_NOOP("QtColorPicker", "60% Gray"), 0x7d7d7d},
    {QT_TRANSLATE_NOOP("QtColorPicker", "65% Gray"), 0x707070},
    {QT_TRANSLATE_NOOP("QtColorPicker", "70% Gray"), 0x636363},
    {QT_TRANSLATE_NOOP("QtColorPicker", "75% Gray"), 0x555555},
    {QT_TRANSLATE_NOOP("QtColorPicker", "80% Gray"), 0x464646},
    {QT_TRANSLATE_NOOP("QtColorPicker", "85% Gray"), 0x363636},
    {QT_TRANSLATE_NOOP("QtColorPicker", "90% Gray"), 0x252525},
    {QT_TRANSLATE_NOOP("QtColorPicker", "95% Gray"), 0x111111},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Black"), 0x000000},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Pastel Red"), 0xf7967e},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Pastel Red Orange"), 0xfaac87},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Pastel Yellow Orange"), 0xfdc592},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Pastel Yellow"), 0xfff7a5},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Pastel Pea Green"), 0xc3dfa3},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Pastel Yellow Green"), 0xa2d3a2},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Pastel Green"), 0x81caa0},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Pastel Green Cyan"), 0x7acdc8},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Pastel Cyan"), 0x6dd0f2},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Pastel Cyan Blue"), 0x7ea8d4},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Pastel Blue"), 0x8494c6},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Pastel Blue Violet"), 0x8882b9},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Pastel Violet"), 0xa287ba},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Pastel Violet Magenta"), 0xbd8cbb},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Pastel Magenta"), 0xf59abf},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Pastel Magenta Red"), 0xf6979e},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Light Red"), 0xf26c4f},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Light Red Orange"), 0xf68e56},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Light Yellow Orange"), 0xfbaf5d},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Light Yellow"), 0xfff568},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Light Pea Green"), 0xacd373},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Light Yellow Green"), 0x7cc576},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Light Green"), 0x3cb878},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Light Green Cyan"), 0x1cbbb4},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Light Cyan"), 0x00bff3},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Light Cyan Blue"), 0x448ccb},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Light Blue"), 0x5674b9},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Light Blue Violet"), 0x605ca8},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Light Violet"), 0x8560a8},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Light Violet Magenta"), 0xa864a8},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Light Magenta"), 0xf06eaa},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Light Magenta Red"), 0xf26d7d},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Pure Red"), 0xed1c24},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Pure Red Orange"), 0xf26522},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Pure Yellow Orange"), 0xf7941d},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Pure Yellow"), 0xfff200},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Pure Pea Green"), 0x8dc63f},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Pure Yellow Green"), 0x39b54a},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Pure Green"), 0x00a651},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Pure Green Cyan"), 0x00a99d},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Pure Cyan"), 0x00aeef},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Pure Cyan Blue"), 0x0072bc},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Pure Blue"), 0x0054a6},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Pure Blue Violet"), 0x2e3192},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Pure Violet"), 0x662d91},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Pure Violet Magenta"), 0x92278f},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Pure Magenta"), 0xec008c},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Pure Magenta Red"), 0xed145b},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Dark Red"), 0x9e0b0f},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Dark Red Orange"), 0xa0410d},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Dark Yellow Orange"), 0xa3620a},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Dark Yellow"), 0xaba000},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Dark Pea Green"), 0x598527},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Dark Yellow Green"), 0x197b30},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Dark Green"), 0x007236},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Dark Green Cyan"), 0x00746b},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Dark Cyan"), 0x0076a3},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Dark Cyan Blue"), 0x004a80},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Dark Blue"), 0x003471},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Dark Blue Violet"), 0x1b1464},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Dark Violet"), 0x440e62},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Dark Violet Magenta"), 0x630460},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Dark Magenta"), 0x9e005d},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Dark Magenta Red"), 0x9e0039},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Darker Red"), 0x790000},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Darker Red Orange"), 0x7b2e00},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Darker Yellow Orange"), 0x7d4900},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Darker Yellow"), 0x827b00},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Darker Pea Green"), 0x406618},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Darker Yellow Green"), 0x005e20},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Darker Green"), 0x005826},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Darker Green Cyan"), 0x005952},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Darker Cyan"), 0x005b7f},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Darker Cyan Blue"), 0x003663},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Darker Blue"), 0x002157},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Darker Blue Violet"), 0x0d004c},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Darker Violet"), 0x32004b},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Darker Violet Magenta"), 0x4b0049},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Darker Magenta"), 0x7b0046},
    // The darker step of "Dark Magenta Red", as the other darker hues are.
    {QT_TRANSLATE_NOOP("QtColorPicker", "Darker Magenta Red"), 0x7a0026},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Pale Cool Brown"), 0xc7b299},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Light Cool Brown"), 0x998675},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Medium Cool Brown"), 0x736357},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Dark Cool Brown"), 0x534741},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Darker Cool Brown"), 0x362f2d},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Pale Warm Brown"), 0xc69c6d},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Light Warm Brown"), 0xa67c52},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Medium Warm Brown"), 0x8c6239},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Dark Warm Brown"), 0x754c24},
    {QT_TRANSLATE_NOOP("QtColorPicker", "Darker Warm Brown"), 0x603913},
};
// Stops the build when an entry is lost or added by accident. In 16 columns the 122 cells fill
// seven rows (112 cells) and ten places of an eighth.
static_assert(std::size(kStandardColors) == 122);

}  // namespace

QtColorPicker::QtColorPicker(QWidget* parent, int columns, bool enableColorDialog)
    : QToolButton(parent), withColorDialog_(enableColorDialog) {
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
  // Being checkable is what drives the popup: toggled(true) opens it, and the button stays down
  // until popupClosed unchecks it.
  setCheckable(true);
  // Matches the initial value of color_, so text and swatch agree before a colour is inserted.
  setText(tr("Black"));
  // The popup is a child of the button, which therefore deletes it.
  popup_ = new ColorPickerPopup(columns, withColorDialog_, this);
  connect(popup_, &ColorPickerPopup::selected, this, &QtColorPicker::setCurrentColor);
  connect(popup_, &ColorPickerPopup::hid, this, &QtColorPicker::popupClosed);
  connect(this, &QToolButton::toggled, this, &QtColorPicker::buttonPressed);
}

// Lays the existing cells out again at once; -1 goes back to the column count derived from the
// number of cells.
void QtColorPicker::setColumns(int columns) { popup_->setColumns(columns); }

// Goes through insertColor entry by entry, so RGB Red becomes current only if the picker had no
// colour before. A colour that already has a cell gets no second one, because the popup's addColor
// looks for it first.
void QtColorPicker::addStandardColors() {
  for (const StandardColor& entry : kStandardColors)
    insertColor(QColor::fromRgb(entry.rgb), tr(entry.name));
}

// The popup gets the cell in any case; the picker's own colour, text and swatch change only for
// the first colour. The conversion to RGB comes first because QColor's equality also compares the
// colour model, and a cell stored as HSV would not be found by the RGB lookup in setCurrentColor.
void QtColorPicker::insertColor(const QColor& given, const QString& text, int index) {
  const QColor color = given.toRgb();
  popup_->addColor(color, text, index);
  if (!firstInserted_) {
    color_ = color;
    setText(text);
    firstInserted_ = true;
    dirty_ = true;
    update();
  }
}

// Takes picks from the popup as well as direct calls. A colour without a cell gets a custom one
// first, so that the current colour can be found and marked in the popup. Invalid colours are
// ignored.
void QtColorPicker::setCurrentColor(const QColor& given) {
  if (!given.isValid()) return;
  // Colours compare by their colour model too: every colour is kept as RGB.
  const QColor col = given.toRgb();
  // Setting the current colour again emits nothing, which also ends a loop in which a colorChanged
  // handler sets the same colour back.
  if (col == color_) return;
  ColorPickerItem* item = popup_->find(col);
  if (!item) {
    popup_->addCustomColor(col);
    // In a picker that is still empty this colour counts as the first one; otherwise a later
    // insertColor would replace it as the current colour.
    if (!firstInserted_) {
      color_ = col;
      setText(ColorPickerPopup::customText());
      firstInserted_ = true;
    }
    // addCustomColor returns no cell, so the new one is looked up for its text and its selection
    // mark.
    item = popup_->find(col);
  }
  color_ = col;
  if (item) setText(item->text());
  dirty_ = true;
  // Hiding an open popup leads through hid to popupClosed, so the button is already unchecked when
  // it is repainted.
  popup_->hide();
  repaint();
  if (item) item->setSelected(true);
  // Comes last, so that handlers see the new colour, text and selection already in place.
  emit colorChanged(col);
}

// Opens the popup below the button's lower left corner, moved as needed to stay on the desktop.
// popupClosed unchecks the button, which brings toggled(false) here; that call must do nothing.
void QtColorPicker::buttonPressed(bool toggled) {
  if (!toggled) return;
  // The virtual geometry spans all screens of the desktop, so its origin can be negative and the
  // checks below compare with its x and y instead of 0.
  const QRect desktop = screen() ? screen()->virtualGeometry() : QRect(0, 0, 1 << 16, 1 << 16);
  QPoint pos = mapToGlobal(rect().bottomLeft());
  if (pos.x() < desktop.x()) pos.setX(desktop.x());
  if (pos.y() < desktop.y()) pos.setY(desktop.y());
  const QSize hint = popup_->sizeHint();
  // With a desktop from 0 to 1920, a button at x 1850 and a popup 200 wide, 2050 is past the edge
  // and x becomes 1720. The right and bottom checks run after the left and top ones, so they win
  // when the popup is larger than the desktop.
  if (pos.x() + hint.width() > desktop.x() + desktop.width()) pos.setX(desktop.x() + desktop.width() - hint.width());
  if (pos.y() + hint.height() > desktop.y() + desktop.height())
    pos.setY(desktop.y() + desktop.height() - hint.height());
  popup_->move(pos);
  // Adding further cells clears the mark of the previous one, so the current colour's cell is
  // marked again here. This must come before show(), because the popup's showEvent gives the focus
  // to the first selected cell.
  if (ColorPickerItem* item = popup_->find(color_)) item->setSelected(true);
  clearFocus();
  update();
  popup_->setFocus();
  popup_->show();
}

// Runs for each way the popup closes, a pick as well as Escape, because hid comes from its
// hideEvent. Without the uncheck the next press would only release the button instead of opening
// the popup.
void QtColorPicker::popupClosed() {
  setChecked(false);
  setFocus();
}

// Works in two stages: the swatch pixmap is rebuilt only when dirty_ is set, while arrow, frame
// and separator are drawn every time. Code that changes color_ must therefore set dirty_ too, or
// the old swatch stays on screen.
void QtColorPicker::paintEvent(QPaintEvent*) {
  if (dirty_) {
    // An invalid or empty icon size would give a null image that cannot be painted on, so a fixed
    // size takes its place.
    const QSize s = iconSize().isValid() && !iconSize().isEmpty() ? iconSize() : QSize(21, 20);
    QImage image(s, QImage::Format_RGB32);
    const bool transparent = color_.alpha() == 0;
    if (transparent) {
      image.fill(Qt::white);
    } else {
      // A white and light grey board of 8 pixel squares, which shows through a partly transparent
      // colour. Bit 3 of x ^ y picks the shade: (3, 2) gives 1 and is white, (9, 2) gives 11 and
      // is grey, (9, 9) gives 0 and is white again.
      for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
          image.setPixel(x, y, ((x ^ y) & 8) == 0 ? qRgb(255, 255, 255) : qRgb(225, 225, 225));
    }
    swatch_ = QPixmap::fromImage(image);
    QPainter p(&swatch_);
    p.setRenderHint(QPainter::Antialiasing);
    const int w = swatch_.width(), h = swatch_.height();
    // A colour with alpha 0 would leave no trace on the board, so it is shown as a red cross on
    // white.
    if (transparent) {
      p.setPen(QPen(Qt::red, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
      p.drawLine(0, 0, w, h);
      p.drawLine(w, 0, 0, h);
    } else {
      p.setPen(Qt::NoPen);
      p.setBrush(color_);
      p.drawRect(0, 0, w, h);
    }
    dirty_ = false;
  }
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const int w = width(), h = height();
  // For a button 60 wide the arrow area covers x 43 to 58. Column 59 is left to the frame and
  // column 42 to the separator line.
  const QRect arrow(w - 17, 0, 16, h);
  p.fillRect(arrow, palette().window());
  p.drawPixmap(0, 0, swatch_);
  if (!icon().isNull()) {
    const QSize iconSz(16, 16);
    const QPixmap arrowPicture = icon().pixmap(iconSz, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    // On a high-density screen the pixmap holds more pixels than it covers in widget units, so
    // centring needs the device-independent size. A picture 10 units wide starts (16 - 10) / 2 = 3
    // units into the arrow area.
    const QSize real = arrowPicture.deviceIndependentSize().toSize();
    p.drawPixmap(arrow.x() + (arrow.width() - real.width()) / 2, (h - real.height()) / 2, arrowPicture);
  }
  QPen frame(palette().color(QPalette::Text));
  // The cosmetic pen keeps its width under any painter scale. The half-unit coordinates below put
  // the lines on pixel centres, since antialiasing would spread a line at whole coordinates over
  // two pixels.
  frame.setCosmetic(true);
  p.setPen(frame);
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(0.5, 0.5, w - 1, h - 1));
  p.drawLine(QPointF(w - 17.5, 0.5), QPointF(w - 17.5, h - 0.5));
}
