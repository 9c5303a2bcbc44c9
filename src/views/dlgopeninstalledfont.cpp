/*
 * Fills a list with one row per installed family and style, hides the rows that fail the writing
 * system or the search words, and paints each row in its own font. A row carries its data in item
 * roles: the font, the raw family and style names, and the shown name; the filter and the delegate
 * find what they need there. The sample text and the writing system's prefix are static, shared
 * between the dialog that changes them and the delegate that draws them, so a change to either
 * needs a repaint of the list.
 */
#include "views/dlgopeninstalledfont.h"

#include <QAction>
#include <QActionGroup>
#include <QFontDatabase>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>

#include "appmodel/addtargets.h"
#include "appmodel/uizoom.h"
#include "appwidgets/zoom.h"

namespace {

// The menu offers the enum values 0 to 29; 0 is Qt's "Any" and means no filter.
constexpr int kWritingSystemCount = 30;

const QRegularExpression& blanks() {
  static const QRegularExpression expression(QStringLiteral("\\s+"));
  return expression;
}

// Whether some word of the name starts with the word, ignoring case.
bool someWordStarts(const QStringList& nameWords, const QString& word) {
  for (const QString& nameWord : nameWords)
    if (nameWord.startsWith(word, Qt::CaseInsensitive)) return true;
  return false;
}

// Qt's fontconfig database adds the generic families "Serif", "Sans Serif"
// and "Monospace" as families of their own, with styles made up from weight
// and slant and no font file behind them: they are no installed fonts, and
// reading one would read whatever font fontconfig substitutes.
bool isGenericFamily(const QString& family) {
  static const QStringList generic = {QStringLiteral("Serif"), QStringLiteral("Sans Serif"),
                                      QStringLiteral("Monospace")};
  static const QStringList madeUp = {QStringLiteral("Normal"), QStringLiteral("Italic"), QStringLiteral("Oblique")};
  // Both tests must hold: a family named "Monospace" with a style "Book" counts as installed,
  // since "Book" is not among the made-up styles.
  if (!generic.contains(family)) return false;
  for (const QString& style : QFontDatabase::styles(family))
    if (!madeUp.contains(style)) return false;
  return true;
}

}  // namespace

QString& DlgOpenInstalledFont::sampleText() {
  // tr() runs once, on the first call; after that the text is whatever was typed last, in this
  // dialog or an earlier one.
  static QString text = tr("ABCEKQZabcekq12345");
  return text;
}

QString& DlgOpenInstalledFont::writingSystemPrefix() {
  static QString prefix;
  return prefix;
}

DlgOpenInstalledFont::DlgOpenInstalledFont(QWidget* parent, int selectionMode) : QDialog(parent) {
  ui.setupUi(this);
  convertFormFonts(this);
  // The prefix is static and would still hold the last dialog's characters, while writingSystem_
  // starts at 0 in each new dialog.
  writingSystemPrefix().clear();
  ui.lineSample->setAttribute(Qt::WA_MacShowFocusRect, false);
  ui.searchField->setAttribute(Qt::WA_MacShowFocusRect, false);
  ui.listFonts->setAttribute(Qt::WA_MacShowFocusRect, false);
  ui.listFonts->setSelectionMode(QAbstractItemView::SelectionMode(selectionMode));
  ui.listFonts->setItemDelegate(new SystemFontDelegate(ui.listFonts));
  ui.lineSample->setText(sampleText());
  resultMode_ = 0;

  fillList();

  writingSystems_ = new QActionGroup(this);
  writingSystems_->setExclusive(true);
  for (int system = 0; system < kWritingSystemCount; ++system) {
    auto* action = new QAction(QFontDatabase::writingSystemName(QFontDatabase::WritingSystem(system)),
                               writingSystems_);
    action->setCheckable(true);
    action->setData(system);
    // writingSystem_ is still 0 here, so "Any" starts checked; the exclusive group unchecks it
    // when another action is chosen.
    action->setChecked(system == writingSystem_);
  }
  ui.selectorWritingSystem->addActions(writingSystems_->actions());

  ui.listFonts->setFocus();
  ui.listFonts->setCurrentRow(0);

  buttonCancel = new QPushButton(tr("Cancel"), this);
  buttonCancel->setObjectName(QStringLiteral("buttonCancel"));
  QFont buttonFont = buttonCancel->font();
  buttonFont.setPointSizeF(formPoints(13));
  buttonCancel->setFont(buttonFont);
  ui.horizontalLayout->insertWidget(1, buttonCancel);

  connect(ui.buttonOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(buttonCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ui.selectorWritingSystem, &YSelector::actionActivated, this, &DlgOpenInstalledFont::writingSystemChanged);
  connect(ui.listFonts, &QListWidget::doubleClicked, this, &DlgOpenInstalledFont::listDoubleClicked);
  connect(ui.lineSample, &QLineEdit::textChanged, this, &DlgOpenInstalledFont::sampleChanged);
  connect(ui.searchField, &YLineEditArrowDown::gotFocus, ui.searchFrame, &YSearchFrame::setFocused);
  connect(ui.searchField, &QLineEdit::textChanged, this, &DlgOpenInstalledFont::searchChanged);
  connect(ui.searchClear, &QToolButton::clicked, this, &DlgOpenInstalledFont::searchCleared);
}

void DlgOpenInstalledFont::fillList() {
  for (const QString& family : QFontDatabase::families()) {
    if (isGenericFamily(family)) continue;
    for (const QString& style : QFontDatabase::styles(family)) {
      auto* item = new QListWidgetItem(ui.listFonts);
      // The size of 24 points goes out with selectedFonts(); the delegate sets another size on its
      // own copy before drawing.
      item->setData(Qt::FontRole, QFontDatabase::font(family, style, 24));
      // The raw family name is kept beside the shown one because applyFilter() asks the font
      // database about it, and the cleaned name may differ from the one the database knows.
      item->setData(Qt::UserRole, family);
      item->setData(Qt::UserRole + 1, style);
      // Shown and searched as the list will show the font once added: a
      // family name of dots or control characters alone is "Untitled", and
      // a style name loses the characters no name shows (Roboto Condensed
      // of fonts-roboto-fontface names its style with a DEL alone).
      item->setData(kShownNameRole, (listedFamilyName(family) + QLatin1Char(' ') + cleanFontName(style)).trimmed());
    }
  }
}

QList<QFont> DlgOpenInstalledFont::selectedFonts() const {
  QList<QFont> fonts;
  const QList<QListWidgetItem*> selected = ui.listFonts->selectedItems();
  for (const QListWidgetItem* item : selected) fonts.append(item->data(Qt::FontRole).value<QFont>());
  if (selected.isEmpty())
    if (const QListWidgetItem* current = ui.listFonts->currentItem())
      fonts.append(current->data(Qt::FontRole).value<QFont>());
  return fonts;
}

// A row stays visible when its family supports the chosen writing system and its shown name passes
// every search word. A search word must match the start of some word in the name: with "rob
// -ital", "Roboto Bold" stays, while "Roboto Bold Italic" passes "rob" but is hidden because one
// of its words starts with "ital".
void DlgOpenInstalledFont::applyFilter() {
  const QString text = ui.searchField->text();
  const QStringList words = text.split(blanks(), Qt::KeepEmptyParts);
  for (int i = 0; i < ui.listFonts->count(); ++i) {
    QListWidgetItem* item = ui.listFonts->item(i);
    const QString family = item->data(Qt::UserRole).toString();
    const QString name = item->data(kShownNameRole).toString();
    if (writingSystem_ != 0 &&
        !QFontDatabase::writingSystems(family).contains(QFontDatabase::WritingSystem(writingSystem_))) {
      item->setHidden(true);
      continue;
    }
    if (text.isEmpty()) {
      item->setHidden(false);
      continue;
    }
    const QStringList nameWords = name.split(blanks(), Qt::KeepEmptyParts);
    bool shown = true;
    for (QString word : words) {
      const bool negative = word.startsWith(QLatin1Char('-'));
      if (negative) word.remove(0, 1);
      // Extra blanks give empty words, and so does a "-" typed alone. They are passed over because
      // every name starts with an empty string, so a lone "-" would hide all rows.
      if (word.isEmpty()) continue;
      if (someWordStarts(nameWords, word) == negative) {
        shown = false;
        break;
      }
    }
    item->setHidden(!shown);
  }
}

void DlgOpenInstalledFont::writingSystemChanged(QAction* action) {
  if (!action) return;
  writingSystem_ = action->data().toInt();
  writingSystemPrefix() =
      writingSystem_ == 0
          ? QString()
          : QFontDatabase::writingSystemSample(QFontDatabase::WritingSystem(writingSystem_)) + QLatin1Char(' ');
  // No item data has changed, so the list would not repaint by itself; the delegate reads the new
  // prefix when it does.
  ui.listFonts->viewport()->update();
  applyFilter();
}

void DlgOpenInstalledFont::sampleChanged(QString text) {
  sampleText() = text;
  ui.listFonts->viewport()->update();
}

void DlgOpenInstalledFont::searchCleared() { ui.searchField->clear(); }

void DlgOpenInstalledFont::searchChanged(QString /*text*/) { applyFilter(); }

void DlgOpenInstalledFont::listDoubleClicked(QModelIndex /*index*/) { accept(); }

// Draws in row coordinates, after moving the origin to the row's corner: the background, the
// sample, then the badge, which thus covers a sample that runs under it, and last the dividing
// line. save() and restore() keep the pen, font and offset from reaching the next row.
void SystemFontDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
  const double z = uiZoom();
  const QRect row = option.rect;
  const int w = row.width();
  const int h = row.height();
  const bool selected = option.state & QStyle::State_Selected;
  painter->save();
  painter->setPen(Qt::NoPen);
  painter->fillRect(row, selected ? QColor(QStringLiteral("#3573de")) : QColor(Qt::white));
  painter->translate(row.topLeft());
  painter->setRenderHint(QPainter::Antialiasing, true);
  const QVariant fontValue = index.data(Qt::FontRole);
  if (fontValue.canConvert<QFont>()) {
    QFont sample = fontValue.value<QFont>();
    // Without merging, a character the font lacks is not borrowed from another font, so the sample
    // shows what this font itself can draw.
    sample.setStyleStrategy(QFont::NoFontMerging);
    sample.setPixelSize(int(32 * z));
    painter->setFont(sample);
    painter->setPen(selected ? Qt::white : Qt::black);
    painter->drawText(QRect(8, 0, w, h), Qt::AlignLeft | Qt::AlignVCenter,
                      DlgOpenInstalledFont::writingSystemPrefix() + DlgOpenInstalledFont::sampleText());

    const QString label = index.data(DlgOpenInstalledFont::kShownNameRole).toString();
    QFont badgeFont = option.font;
    badgeFont.setPixelSize(int(9 * z));
    painter->setFont(badgeFont);
    const QRect bounds = QFontMetrics(badgeFont).boundingRect(label);
    const int bw = bounds.width();
    const int bh = bounds.height();
    // The box adds 6 pixels on each side of the label and 4 above and below. In a row of 400 by 48
    // with a label of 100 by 10 it starts at (284, 15), measures 112 by 18 and ends 4 pixels from
    // the right edge.
    const QRectF badge(w - bw - 16, (h - (bh + 8)) / 2, bw + 12, bh + 8);
    painter->setBrush(Qt::gray);
    painter->setPen(QPen(QBrush(QColor(255, 255, 255, 140)), 2.5, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->drawRoundedRect(badge, 5, 5);
    painter->setPen(Qt::white);
    painter->drawText(badge, Qt::AlignCenter, label);
  }
  painter->setPen(QColor(0, 0, 0, 40));
  // Smoothing would spread the one-pixel line over two rows of pixels.
  painter->setRenderHint(QPainter::Antialiasing, false);
  painter->drawLine(0, h - 1, w, h - 1);
  painter->restore();
}

QSize SystemFontDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // The height follows the zoom alone: 48 pixels at zoom 1, which leaves room around the 32-pixel
  // sample.
  return QSize(QItemDelegate::sizeHint(option, index).width(), int(48 * uiZoom()));
}
