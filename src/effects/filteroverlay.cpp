/*
 * Stacks coloured fonts into one. Each list row holds a layer's font index, colour, offset, scale,
 * alignment and blur, and buildOnce turns the rows into result through overlayFonts. Selecting a
 * row copies its values into the controls; a change in a control goes back through updateItem,
 * which stores it in the current row and, if asked, starts a build. Two flags break the loops this
 * could cause: controlsLive is off while the controls are filled, colorSyncEnabled while code sets
 * the colour button. Builds run the event loop, so slots reach a running one through stop,
 * rebuildPending_ and acceptPending_.
 */
#include "effects/filteroverlay.h"

#include <QApplication>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSettings>

#include <cmath>

#include "appmodel/ctargetitem.h"
#include "appwidgets/zoom.h"
#include "effects/dlgoverlayblurwarning.h"
#include "effects/effectdialogs.h"
#include "effects/filteroverlaydelegate.h"
#include "model/font.h"
#include "model/programlog.h"

// One value shared by all dialogs of this type; each constructor reloads it from the settings, and
// confirmBlur writes it back.
bool FilterOverlay::warningEnabled = true;

namespace {

constexpr int kPreviewSizes[] = {18, 24, 36, 48, 64, 72, 96, 144};

// A colour component: a fraction when the text holds a point, else 0-255;
// out-of-range values are brought into range.
std::optional<int> component(const QString& text) {
  bool ok = false;
  // The point alone decides how the number is read: "1.0" is full strength, 255, while "1" is just
  // 1. "0.5" gives 127.5, which rounds to 128, and "300" is cut to 255.
  if (text.contains(QLatin1Char('.'))) {
    const double f = text.toDouble(&ok);
    if (!ok || !std::isfinite(f)) return std::nullopt;
    return static_cast<int>(std::lround(std::clamp(f, 0.0, 1.0) * 255));
  }
  const long long v = text.toLongLong(&ok);
  if (!ok) return std::nullopt;
  return static_cast<int>(std::clamp<long long>(v, 0, 255));
}

int pixelsPerEmSetting() {
  return effects::overlayPixelsPerEm(QSettings().value(QStringLiteral("overlayPPM"), 300).toInt());
}

QString numberText(double v) { return QString::number(v, 'g', 6); }

}  // namespace

FilterOverlay::FilterOverlay(const QList<CTargetItem*>& targets, QWidget* parent)
    : QDialog(parent), targets_(targets) {
  setupUi(this);
  convertFormFonts(this);
  listFonts->setAttribute(Qt::WA_MacShowFocusRect, false);
  listFonts->setItemDelegate(new FilterOverlayDelegate(targets_, listFonts));
  buttonColor->setColumns(16);
  buttonColor->addStandardColors();

  preview->setScrollBar(previewScroll);
  connect(previewScroll, &QScrollBar::valueChanged, preview, &FontPreviewWidget::scrollTo);

  QSettings settings;
  warningEnabled = settings.value(QStringLiteral("warningOverlayBlur"), true).toBool();
  preview->setDrawFocus(false);
  preview->paragraph().setCursorVisible(false);
  preview->setText(settings.value(QStringLiteral("previewTextShort"), QString()).toString(), true);
  preview->setFontSize(64);
  preview->setFormatMode(1);

  alignActions_ = new QActionGroup(this);
  const struct {
    const char* text;
    int data;
  } alignments[] = {{QT_TR_NOOP("Left"), effects::kAlignLeft},
                    {QT_TR_NOOP("Center"), effects::kAlignCenter},
                    {QT_TR_NOOP("Right"), effects::kAlignRight}};
  for (const auto& entry : alignments) {
    auto* action = new QAction(tr(entry.text), alignActions_);
    action->setData(entry.data);
    selectorAlign->addAction(action);
  }
  barColor->setFrameColor(QColor(128, 128, 128));
  barOpacity->setFrameColor(QColor(128, 128, 128));
  connect(selectorAlign, &YSelector::actionActivated, this, &FilterOverlay::alignChanged);

  progressCallback->hide();
  buttonBlurStop->hide();
  labelMessage->hide();

  connect(buttonColor, &QtColorPicker::colorChanged, this, &FilterOverlay::processColorButton);
  connect(barColor, &YColorBar::colorSet, this, &FilterOverlay::processColor);
  connect(barOpacity, &YOpacityBar::opacitySet, this, &FilterOverlay::processOpacity);
  connect(buttonEyedropper, &YEyedropperButton::colorSelected, this, &FilterOverlay::processColorDropper);
  connect(barColor, &YColorBar::colorChanged, this, &FilterOverlay::onColorChanged);
  connect(barOpacity, &YOpacityBar::opacityChanged, this, &FilterOverlay::onOpacityChanged);

  // previewSizeSelected gets the size back by cutting the last two characters of this text, so the
  // unit must stay two characters long.
  for (int size : kPreviewSizes)
    selectorPreviewSize->addAction(new QAction(QStringLiteral("%1pt").arg(size), selectorPreviewSize));
  selectorPreviewSize->setText(QStringLiteral("%1").arg(preview->fontSize()));
  selectorPreviewSize->setColorBg(QColor(64, 64, 64));
  selectorAlign->setColorBg(QColor(64, 64, 64));
  connect(selectorPreviewSize, &YSelector::actionActivated, this, &FilterOverlay::previewSizeSelected);

  connect(listFonts, &FilterOverlayList::itemOrderingChanged, this, &FilterOverlay::itemsReordered);
  connect(listFonts, &QListWidget::itemSelectionChanged, this, &FilterOverlay::listSelectionChanged);
  connect(buttonOK, &QPushButton::clicked, this, &FilterOverlay::accept);
  connect(buttonCancel, &QPushButton::clicked, this, &FilterOverlay::reject);
  connect(valueOffsetX, &QSpinBox::valueChanged, this, &FilterOverlay::offsetChangedX);
  connect(valueOffsetY, &QSpinBox::valueChanged, this, &FilterOverlay::offsetChangedY);
  connect(valueScale, &QSpinBox::valueChanged, this, &FilterOverlay::scaleChanged);
  // editingFinished comes with Return or when the field loses focus, so a half-typed number is not
  // parsed and starts no build. The two colour fields below work the same way.
  connect(valueBlur, &QLineEdit::editingFinished, this, &FilterOverlay::blurChanged);
  connect(buttonBlurStop, &QToolButton::clicked, this, &FilterOverlay::stopButtonClicked);
  connect(editColor, &QLineEdit::editingFinished, this, &FilterOverlay::colorEdited1);
  connect(editColorName, &QLineEdit::editingFinished, this, &FilterOverlay::colorEdited2);

  const int n = static_cast<int>(targets_.size());
  for (int i = 0; i < n; ++i) {
    auto* item = new QListWidgetItem;
    item->setData(LayerFontRole, i);
    // A single font starts black. Several get hues in equal steps: with three fonts, 0, 1/3 and
    // 2/3 give red, green and blue, darkened to 0.7. Alignment and blur are not stored here, so
    // both read as 0 until updateItem writes them.
    item->setData(LayerColorRole,
                  n == 1 ? QColor(Qt::black) : QColor::fromHsvF(static_cast<float>(i) / static_cast<float>(n), 1, 0.7f, 1));
    item->setData(LayerOffsetRole, QPointF(0, 0));
    item->setData(LayerScaleRole, 1.0);
    listFonts->addItem(item);
  }
  if (n > 0) listFonts->setCurrentRow(0);
  rebuildResult(false);
}

FilterOverlay::~FilterOverlay() = default;

QString FilterOverlay::message() const { return labelMessage->isHidden() ? QString() : labelMessage->text(); }

void FilterOverlay::showMessage(const QString& text) {
  labelMessage->setText(text);
  labelMessage->setVisible(!text.isEmpty());
  if (!text.isEmpty()) logLine(("overlay: " + text).toStdString());
}

// ---- colour texts -------------------------------------------------------

QString FilterOverlay::hexColorText(const QColor& color) {
  QString text = color.name(QColor::HexRgb).toLower();
  // The name leaves out the alpha, so it follows as a fraction: red with alpha 128 becomes
  // "#ff0000; 0.501961;". parseColorText splits at the semicolons, sees the point and arrives at
  // 128 again.
  if (color.alpha() != 255) text += QStringLiteral("; %1;").arg(numberText(color.alphaF()));
  return text;
}

QString FilterOverlay::numericColorText(const QColor& color) {
  // A grey is written as one number, and its alpha, if any, as a second: level 128 with alpha 64
  // is "128, 64". parseColorText reads two pieces in just that way, so the text leads back to the
  // same colour.
  QString text = color.red() == color.green() && color.green() == color.blue()
                     ? QStringLiteral("%1").arg(color.red())
                     : QStringLiteral("%1, %2, %3").arg(color.red()).arg(color.green()).arg(color.blue());
  if (color.alpha() != 255) text += QStringLiteral(", %1").arg(color.alpha());
  return text;
}

std::optional<QColor> FilterOverlay::parseColorText(const QString& text) {
  static const QRegularExpression separators(QStringLiteral(",|;|\\s+"));
  const QStringList pieces = text.split(separators, Qt::SkipEmptyParts);
  if (pieces.isEmpty()) return std::nullopt;
  QColor color(Qt::black);
  if (pieces.size() <= 2) {
    const QString& first = pieces[0];
    // Empty pieces were dropped by the split, so a first character exists. A leading digit means a
    // grey level; a hex colour therefore needs its #, since 808080 would be read as a number and
    // cut to level 255.
    if (first[0].isDigit()) {
      const std::optional<int> level = component(first);
      if (!level) return std::nullopt;
      color = QColor(*level, *level, *level, 255);
    } else {
      // A name the colour type does not know is no colour at all.
      color = QColor::fromString(first);
      if (!color.isValid()) return std::nullopt;
    }
    if (pieces.size() == 2) {
      const std::optional<int> alpha = component(pieces[1]);
      if (!alpha) return std::nullopt;
      color.setAlpha(*alpha);
    }
    return color;
  }
  // Three or more pieces are red, green, blue and alpha. With three the alpha stays 255, and
  // pieces after the fourth are ignored.
  int values[4] = {0, 0, 0, 255};
  for (int i = 0; i < 4 && i < pieces.size(); ++i) {
    const std::optional<int> v = component(pieces[i]);
    if (!v) return std::nullopt;
    values[i] = *v;
  }
  return QColor(values[0], values[1], values[2], values[3]);
}

std::optional<double> FilterOverlay::parseBlurText(const QString& text, int pixelsPerEm, QString* why) {
  const QString trimmed = text.trimmed();
  bool ok = false;
  const double value = trimmed.toDouble(&ok);
  const QString lower = trimmed.toLower();
  const bool named = lower.contains(QLatin1String("nan")) || lower.contains(QLatin1String("inf"));
  // Text that is no number, an empty field included, counts as no blur. Texts containing "nan" or
  // "inf" go on to be refused below.
  if (!ok && !named) return 0.0;
  // The field shows twice the stored blur, so the bound named in the message is doubled as well.
  // Pixels are counted as blur * pixelsPerEm / 100: when overlayBlur gives 10, a setting of 300
  // makes 30 pixels to hold against the limit.
  const double largest = pixelsPerEm > 0 ? 2 * std::floor(effects::kOverlayMaxBlurPixels * 100 / pixelsPerEm) : 1e9;
  const QString bound = tr("Blur must be a number from 0 to %1.").arg(largest);
  if (named || !std::isfinite(value) || value < 0) {
    if (why) *why = bound;
    return std::nullopt;
  }
  const double stored = value * 0.5;
  // The plain test against 2e9 comes first, so overlayBlur is never called here with half of a
  // larger number.
  if (value > 2e9 || (pixelsPerEm > 0 && effects::overlayBlur(stored) * static_cast<double>(pixelsPerEm) / 100.0 >
                                             effects::kOverlayMaxBlurPixels)) {
    if (why) *why = bound;
    return std::nullopt;
  }
  return stored;
}

void FilterOverlay::updateColorTexts(const QColor& color, bool numeric, bool hexadecimal) {
  if (numeric) editColor->setText(color.isValid() ? numericColorText(color) : QString());
  if (hexadecimal) editColorName->setText(color.isValid() ? hexColorText(color) : QString());
}

// Setting the colour can make the button send colorChanged, which leads to processColorButton.
// With the flag off that slot returns at once, so a change made by code does not store the row and
// build a second time.
void FilterOverlay::setPickerColor(const QColor& color) {
  colorSyncEnabled = false;
  buttonColor->setCurrentColor(color);
  colorSyncEnabled = true;
}

void FilterOverlay::applyColorText(const QString& text, bool numeric, bool hexadecimal) {
  const std::optional<QColor> color = parseColorText(text);
  // Text that is no colour changes nothing: the row, the button and the other text field stay as
  // they were.
  if (!color) return;
  // The button comes before updateItem, because updateItem takes the row's new colour from it.
  setPickerColor(*color);
  barOpacity->setColor(*color);
  barOpacity->setOpacity(color->alphaF());
  updateColorTexts(*color, numeric, hexadecimal);
  updateItem(true);
}

// Brings the button, the opacity bar and the texts into line, but calls neither updateItem nor
// rebuildResult itself. c1 and c2 say whether the numeric and the hexadecimal text follow.
void FilterOverlay::setColor(QColor c, bool c1, bool c2) {
  setPickerColor(c);
  barOpacity->setColor(c);
  barOpacity->setOpacity(c.alphaF());
  updateColorTexts(c, c1, c2);
}

// The field just edited keeps what the user typed, and only the other one is rewritten;
// colorEdited2 is the mirror image.
void FilterOverlay::colorEdited1() { applyColorText(editColor->text(), false, true); }

void FilterOverlay::colorEdited2() { applyColorText(editColorName->text(), true, false); }

// Follows the colour bar while it changes: the row is stored and redrawn, but nothing is built.
// The build comes with the bar's colorSet, through processColor. The bar's colour is combined with
// the present opacity, so choosing a hue does not reset the transparency.
void FilterOverlay::onColorChanged(QColor c) {
  QColor k = c;
  k.setAlpha(255);
  k.setAlphaF(static_cast<float>(barOpacity->opacity()));
  setPickerColor(k);
  updateColorTexts(k, true, true);
  barOpacity->setColor(c);
  if (controlsLive) updateItem(false);
}

void FilterOverlay::onOpacityChanged(double o) {
  // The button holds the current colour, so only its alpha is replaced. As with the colour bar,
  // the row is stored without a build, which processOpacity starts later.
  QColor k = buttonColor->currentColor();
  k.setAlphaF(static_cast<float>(o));
  setPickerColor(k);
  updateColorTexts(k, true, true);
  if (controlsLive) updateItem(false);
}

void FilterOverlay::processColorButton(QColor c) {
  // Only a colour picked by the user gets past this; changes made through setPickerColor end here.
  if (!colorSyncEnabled) return;
  barOpacity->setColor(c);
  barOpacity->setOpacity(c.alphaF());
  updateItem(true);
}

void FilterOverlay::processColor(QColor) {
  // The colour itself is not read here: onColorChanged has to have stored it in the row, and only
  // the build is left to do.
  if (controlsLive) rebuildResult(false);
}

void FilterOverlay::processOpacity(double) {
  if (controlsLive) rebuildResult(false);
}

void FilterOverlay::processColorDropper(QColor c) {
  // A picked screen colour takes the path of the colour bar to be stored, then builds at once,
  // since no separate final signal follows.
  onColorChanged(c);
  if (controlsLive) rebuildResult(false);
}

// ---- rows and controls --------------------------------------------------

void FilterOverlay::listSelectionChanged() {
  QListWidgetItem* item = listFonts->currentItem();
  if (!item) return;
  // The setters below can fire the change slots one after another. With the flag off those slots
  // leave the row alone; otherwise a half-filled set of controls, part old row and part new, would
  // be written into it.
  controlsLive = false;
  const QColor color = item->data(LayerColorRole).value<QColor>();
  setPickerColor(color);
  barOpacity->setColor(color);
  barOpacity->setOpacity(color.isValid() ? color.alphaF() : 1.0);
  updateColorTexts(color, true, true);
  const QPointF offset = item->data(LayerOffsetRole).toPointF();
  valueOffsetX->setValue(static_cast<int>(offset.x()));
  valueOffsetY->setValue(static_cast<int>(offset.y()));
  currentAlignment = item->data(LayerAlignRole).toInt();
  // Rounding matters, since 0.29 * 100 comes out just under 29 and would be cut to 28.
  valueScale->setValue(static_cast<int>(std::lround(item->data(LayerScaleRole).toDouble() * 100)));
  // Shown doubled, because parseBlurText halves what it reads: a stored 1.5 appears as 3 and comes
  // back as 1.5.
  valueBlur->setText(numberText(item->data(LayerBlurRole).toDouble() * 2));
  controlsLive = true;
}

void FilterOverlay::updateItem() { updateItem(true); }

void FilterOverlay::updateItem(bool regenerate) {
  QListWidgetItem* item = listFonts->currentItem();
  if (!item) return;
  const QColor color = buttonColor->currentColor();
  const QPointF offset(valueOffsetX->value(), valueOffsetY->value());
  const int alignment = currentAlignment;
  const double scale = valueScale->value() / 100.0;
  // Starts from the stored blur, which stands if the text is refused, so the other controls are
  // still saved.
  double blur = item->data(LayerBlurRole).toDouble();
  QString why;
  if (const std::optional<double> typed = parseBlurText(valueBlur->text(), pixelsPerEmSetting(), &why)) {
    blur = *typed;
    if (labelMessage->isVisible()) showMessage(QString());
  } else {
    // The row keeps its blur, and the field shows it again.
    showMessage(why);
    valueBlur->setText(numberText(blur * 2));
  }
  // Leaving a text field without a change also ends up here, and this comparison keeps it from
  // starting a build. Exact comparison works for the scale because both sides come from the same
  // division: 29 / 100.0 gives the same double each time.
  if (color == item->data(LayerColorRole).value<QColor>() && offset == item->data(LayerOffsetRole).toPointF() &&
      alignment == item->data(LayerAlignRole).toInt() && scale == item->data(LayerScaleRole).toDouble() &&
      blur == item->data(LayerBlurRole).toDouble())
    return;
  item->setData(LayerColorRole, color);
  item->setData(LayerOffsetRole, offset);
  item->setData(LayerScaleRole, scale);
  item->setData(LayerAlignRole, alignment);
  item->setData(LayerBlurRole, blur);
  listFonts->viewport()->update();
  // Callers that follow a moving colour or opacity bar pass false and leave the build to the
  // signal that ends the movement.
  if (regenerate) rebuildResult(false);
}

void FilterOverlay::previewSizeSelected(QAction* a) {
  // "72pt" becomes "72". The minimum keeps chopped within the length of the text, and a text of
  // two characters or fewer ends as empty and is ignored.
  const QString text = a->text().chopped(std::min<qsizetype>(2, a->text().size()));
  if (text.isEmpty()) return;
  bool ok = false;
  const int size = text.toInt(&ok, 10);
  if (!ok) return;
  preview->setFontSize(size);
  selectorPreviewSize->setText(text);
}

void FilterOverlay::offsetChangedX(int) {
  if (controlsLive) updateItem(true);
}

void FilterOverlay::offsetChangedY(int) {
  if (controlsLive) updateItem(true);
}

void FilterOverlay::scaleChanged(int) {
  if (controlsLive) updateItem(true);
}

void FilterOverlay::alignChanged(QAction* a) {
  if (!controlsLive || !a) return;
  // The selected alignment is kept in this member, from where updateItem writes it into the row;
  // the action's data holds the value set in the constructor.
  currentAlignment = a->data().toInt();
  updateItem(true);
}

void FilterOverlay::blurChanged() {
  if (controlsLive) updateItem(true);
}

void FilterOverlay::stopButtonClicked() { stop = true; }

void FilterOverlay::itemsReordered() { rebuildResult(false); }

// ---- building -----------------------------------------------------------

void FilterOverlay::rebuildResult(bool) {
  // A build running meanwhile reads rows that are changing: it stops at its
  // next event pass and builds once more.
  if (!effectdialogs::runBuilds(building_, rebuildPending_, [this] { buildOnce(); })) return;
  // The bar goes away and built is emitted before a waiting OK closes the dialog, so listeners
  // hear of the build first. The flag is cleared before the close, so one OK is carried out once.
  progressCallback->hide();
  buttonBlurStop->hide();
  emit built();
  if (acceptPending_) {
    acceptPending_ = false;
    QDialog::accept();
  }
}

bool FilterOverlay::confirmBlur(const std::vector<effects::OverlayLayer>& layers) {
  // Once the warning is switched off, a strong blur passes without a question, just as if it had
  // been accepted.
  if (!warningEnabled || !effects::overlayWantsWarning(layers)) return true;
  DlgOverlayBlurWarning warning(this);
  zoomWidgetTree(&warning);
  const bool accepted = warning.exec() == QDialog::Accepted;
  // The choice not to be asked again is saved whether the blur was accepted or declined.
  warningEnabled = !warning.doNotShowAgain();
  QSettings().setValue(QStringLiteral("warningOverlayBlur"), warningEnabled);
  return accepted;
}

void FilterOverlay::buildOnce() {
  // The rows as they are now: what the build reads no longer moves.
  std::vector<effects::OverlayLayer> layers;
  QStringList unreadable;
  for (int row = 0; row < listFonts->count(); ++row) {
    const QListWidgetItem* item = listFonts->item(row);
    const int index = item->data(LayerFontRole).toInt();
    if (index < 0 || index >= targets_.size()) continue;
    CTargetItem* target = targets_[index];
    const std::optional<ku::Package> package = target->package();
    if (!package || !package->font || !package->style) {
      unreadable << target->fullName;
      continue;
    }
    effects::OverlayLayer layer(effects::Source(*package, target->toTarget()));
    const QColor color = item->data(LayerColorRole).value<QColor>();
    layer.color = color.isValid() ? color : QColor(Qt::black);
    layer.offset = item->data(LayerOffsetRole).toPointF();
    layer.scale = item->data(LayerScaleRole).toDouble();
    layer.align = item->data(LayerAlignRole).toInt();
    layer.blur = item->data(LayerBlurRole).toDouble();
    layers.push_back(std::move(layer));
  }
  if (!unreadable.isEmpty())
    showMessage(tr("Left out, its font cannot be read: %1").arg(unreadable.join(QStringLiteral(", "))));
  // result is replaced only at the very end, so a declined warning, an empty list, a refusal or a
  // restart leaves the last package and its preview standing.
  if (!confirmBlur(layers) || layers.empty()) return;
  stop = false;

  const int ppm = QSettings().value(QStringLiteral("overlayPPM"), 300).toInt();
  bool long_ = false;
  // One heavy layer is enough to show the bar. The estimate is glyph count times the root of the
  // blur: 500 glyphs at a blur of 9 give 1500 and count as long, at a blur of 4 they give 1000 and
  // do not. A layer without blur gives 0, however many glyphs it has. The maximum with 0 keeps the
  // root defined.
  for (const effects::OverlayLayer& layer : layers)
    if (static_cast<double>(layer.source.package.font->glyphs.size()) *
            std::sqrt(std::max(0, effects::overlayBlur(layer.blur))) >
        1000)
      long_ = true;
  if (long_) {
    progressCallback->setRange(0, 100);
    progressCallback->setValue(0);
    progressCallback->show();
    buttonBlurStop->show();
  }
  const effects::ProgressCallback progress = [this](int, int percent) {
    // The bar is touched only when the percentage moves, while the event pass below runs on each
    // report, so a stop is noticed even if the number stands still.
    if (percent != progressCallback->value()) progressCallback->setValue(percent);
    // The stop button and the controls act here; a control's change only
    // marks the build to start again.
    QApplication::processEvents();
    return stop || rebuildPending_;
  };
  effects::Result built = effects::overlayFonts(layers, ppm, progress);
  if (rebuildPending_) return;
  if (!built) {
    showMessage(QString::fromStdString(built.refusal));
    return;
  }
  // An older message is cleared only if this build left no font out and was not stopped; otherwise
  // the text still applies.
  if (unreadable.isEmpty() && labelMessage->isVisible() && !stop) showMessage(QString());
  result = *built.package;
  ++buildCount_;
  preview->setPackage(*result, true);
}

void FilterOverlay::accept() {
  if (!building_) {
    QDialog::accept();
    return;
  }
  // Everything but the stop button and the bar goes grey until the build
  // has ended; then the dialog closes with its result.
  effectdialogs::greyAllBut(this, {buttonBlurStop, progressCallback});
  buttonBlurStop->setEnabled(true);
  progressCallback->setEnabled(true);
  // Draws the greyed controls at once instead of waiting for a paint event, as the build takes
  // over again when this slot returns.
  repaint();
  acceptPending_ = true;
}

void FilterOverlay::reject() {
  // Reached from the event pass of a running build, which goes on after this returns. It is told
  // to stop, and with both flags cleared it neither starts over nor turns the cancel into an
  // accept.
  if (building_) {
    stop = true;
    rebuildPending_ = false;
    acceptPending_ = false;
  }
  QDialog::reject();
}
