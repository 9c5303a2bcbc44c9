// The side of the window beside the list: showing and hiding the preview and
// font-information panels with the side's width, the preview size menu, the
// collapsible sections, the sort order, the panel's message mode and the
// texts it shows for a target; About and the overlay that covers the window.

#include <QAction>
#include <QResizeEvent>
#include <QSettings>
#include <QSpacerItem>

#include <algorithm>

#include "app/mainwindow.h"
#include "appmodel/ctargetitem.h"
#include "appwidgets/dlgabout.h"
#include "appwidgets/progresswidget.h"
#include "appwidgets/ywraplayout.h"
#include "appwidgets/zoom.h"
#include "views/kufontinfo.h"
#include "views/viewitems.h"

namespace {

// Neither the list nor a shown side is made narrower than this by a panel
// being shown or hidden.
constexpr int kMinimumSideWidth = 200;

const QStringList& styleLinkNames() {
  static const QStringList names{QStringLiteral("Regular"), QStringLiteral("Italic"), QStringLiteral("Bold"),
                                 QStringLiteral("Bold Italic")};
  return names;
}

}  // namespace

int MainWindow::storedSidePanelWidth() { return QSettings().value(QStringLiteral("sidePanelWidth"), 0).toInt(); }

void MainWindow::setUpViewAndPanels() {
  storeViewMode();
  connect(searchField, &QLineEdit::textChanged, this, &MainWindow::filterUpdated);
  connect(searchClear, &QToolButton::clicked, this, &MainWindow::filterCleared);
  connect(selectorPreviewSize, &YSelector::actionActivated, this, &MainWindow::previewSizeSelected);
  connect(labelNames, &YSelector::clicked, this, &MainWindow::clickedExpandNames);
  connect(expandButtonNames, &QToolButton::toggled, this, &MainWindow::triggeredExpandNames);
  connect(expandButtonCredit, &QToolButton::toggled, this, &MainWindow::triggeredExpandCredit);
  connect(expandButtonSource, &QToolButton::toggled, this, &MainWindow::triggeredExpandSource);
  // The side may be dragged shut (which hides both panels); the list may not.
  splitterVertical->setCollapsible(0, false);
  splitterVertical->setCollapsible(1, true);
}

void MainWindow::on_actionShow_Preview_Panel_triggered(bool show) {
  showSidePanel(panelPreview, previewSideWidth, panelFontInfo, show, "showPreview");
}

void MainWindow::on_actionShow_Font_Info_Panel_triggered(bool show) {
  showSidePanel(panelFontInfo, fontInfoSideWidth, panelPreview, show, "showFontInfo");
  if (show) {
    // The selectors' flow was laid out for a hidden panel.
    frameParameters->updateGeometry();
    parametersLayout->invalidate();
    parametersLayout->activate();
  }
}

void MainWindow::showSidePanel(QWidget* panel, int& savedWidth, const QWidget* other, bool show, const char* key) {
  if (panel->isHidden() != show) return;
  QList<int> sizes = splitterVertical->sizes();
  panel->setVisible(show);
  if (show) {
    sizes = splitterVertical->sizes();
    if (sizes.value(1) < kMinimumSideWidth) {
      const int total = sizes.value(0) + sizes.value(1);
      int side = std::max(savedWidth, kMinimumSideWidth);
      int list = total - side;
      if (list < kMinimumSideWidth) {
        list = kMinimumSideWidth;
        side = total - kMinimumSideWidth;
      }
      splitterVertical->setSizes({list, side});
    }
  } else {
    if (other->isHidden() && sizes.value(0) == 0) {
      const int total = sizes.value(0) + sizes.value(1);
      splitterVertical->setSizes({kMinimumSideWidth, total - kMinimumSideWidth});
      sizes = splitterVertical->sizes();
    }
    savedWidth = sizes.value(1);
  }
  QSettings().setValue(QLatin1String(key), show);
}

void MainWindow::on_splitterVertical_splitterMoved(int, int) {
  const QList<int> sizes = splitterVertical->sizes();
  const int side = sizes.value(1);
  if (side != 0) {
    // Dragged open while both panels were hidden: they come back as the
    // settings say.
    if (panelPreview->isHidden() && panelFontInfo->isHidden()) restorePanels();
    previewSideWidth = side;
    fontInfoSideWidth = side;
    QSettings().setValue(QStringLiteral("sidePanelWidth"), side);
  } else {
    panelPreview->hide();
    panelFontInfo->hide();
    actionShow_Font_Info_Panel->setChecked(false);
    actionShow_Preview_Panel->setChecked(false);
  }
}

void MainWindow::previewSizeSelected(QAction* action) {
  if (!action) return;
  // "36pt": the text without its unit.
  const QString text = action->text();
  const QString number = text.left(std::max<qsizetype>(text.size() - 2, 0));
  if (number.isEmpty()) return;
  bool ok = false;
  const int size = number.toInt(&ok, 10);
  // An entry that names no size leaves the preview as it is.
  if (!ok || size <= 0) return;
  QSettings().setValue(QStringLiteral("previewFontSize"), size);
  widgetPreview->setFontSize(size);
}

void MainWindow::clickedExpandNames() { expandButtonNames->setChecked(contentNames->isHidden()); }

void MainWindow::triggeredExpandNames(bool expand) {
  contentNames->setVisible(expand);
  legendNames->setVisible(!expand);
}

void MainWindow::triggeredExpandCredit(bool expand) {
  contentCredit->setVisible(expand);
  legendCredit->setVisible(!expand);
}

void MainWindow::triggeredExpandSource(bool expand) {
  buttonOpenWith->setVisible(expand);
  labelOpenWith->setVisible(expand);
}

// The two sort entries act as one exclusive choice; the flag is on for
// ordering by styling group.
void MainWindow::on_actionSortTypographically_triggered(bool checked) {
  if (checked != (listSortOrder != 0)) return;
  listFonts->storeSnapshot();
  listFonts->storeSelection();
  listSortOrder = checked ? 0 : 1;
  actionSortAlphabetically->setChecked(!checked);
  listFonts->updateModel();
  listFonts->restoreSelection();
}

void MainWindow::on_actionSortAlphabetically_triggered(bool checked) {
  if (checked == (listSortOrder != 0)) return;
  listFonts->storeSnapshot();
  listFonts->storeSelection();
  listSortOrder = checked ? 1 : 0;
  actionSortTypographically->setChecked(!checked);
  listFonts->updateModel();
  listFonts->restoreSelection();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  progressWidget->setGeometry(0, 0, width(), height());
}

void MainWindow::showPanelMessage(bool inPreview, bool messageMode, const QString& message, const QString& detail) {
  spacerFontInfo->changeSize(20, 0, QSizePolicy::Minimum, messageMode ? QSizePolicy::Fixed : QSizePolicy::Expanding);
  layoutFontInfo->invalidate();
  labelPanic->setVisible(messageMode);
  for (QWidget* section : {sectionNames, sectionCredit, sectionSource}) section->setVisible(!messageMode);
  labelPanic->setText(detail.isEmpty() ? message : detail);
  widgetPreview->setPanicMessage(inPreview ? message : QString());
  widgetPreview->update();
  if (inPreview) widgetPreview->setMinimumHeight(20);
}

void MainWindow::fontInfoTexts(QStringList& texts, CTargetItem* target) {
  texts = QStringList(20);
  if (!target) return;
  // From the style the source keeps: no font is read for its names. A
  // target without font shows its names only.
  const ku::Package names = target->source.stylePackage();
  const std::optional<ku::Package> package = names.style ? std::optional<ku::Package>(names) : std::nullopt;
  const kuFontInfo info(package ? &*package : nullptr);
  const auto field = [&info](int id) {
    const QVariant value = info.value(id);
    return value.isValid() ? value.toString() : QString();
  };
  texts[0] = target->tfn;
  texts[1] = target->tsn;
  texts[2] = target->sgn;
  texts[3] = styleLinkNames().value(target->slv);
  texts[4] = target->weightName;
  texts[5] = target->widthName;
  texts[6] = target->slopeName;
  const int fields[] = {12, 13, 10, 11, 15, 20, 21, 16, 17};
  for (int i = 0; i < int(std::size(fields)); ++i) texts[7 + i] = field(fields[i]);
  if (package && package->style) texts[16] = QString::fromStdString(package->style->path);
  texts[17] = target->fullName;
  texts[18] = target->postScriptName;
  texts[19] = field(18);
}

void MainWindow::on_actionAbout_triggered() {
  DlgAbout about(nullptr);
  zoomWidgetTree(&about);
  about.exec();
}
