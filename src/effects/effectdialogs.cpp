#include "effects/effectdialogs.h"

#include <QAction>
#include <QScrollBar>
#include <QSettings>
#include <QWidget>

#include "appwidgets/yselector.h"
#include "preview/fontpreviewwidget.h"

namespace effectdialogs {

void addPreviewSizes(YSelector* selector, double current) {
  for (int size : kPreviewSizes) selector->addAction(new QAction(QStringLiteral("%1pt").arg(size), selector));
  selector->setColorBg(QColor(64, 64, 64));
  selector->setText(QStringLiteral("%1").arg(current));
}

int previewSizeOf(const QAction* action) {
  if (!action) return 0;
  const QString text = action->text();
  bool ok = false;
  const int size = text.left(text.size() - 2).toInt(&ok);
  return ok && size > 0 ? size : 0;
}

void setUpPreview(FontPreviewWidget* preview, QScrollBar* scroll) {
  preview->setScrollBar(scroll);
  QObject::connect(scroll, &QScrollBar::valueChanged, preview, &FontPreviewWidget::scrollTo);
  preview->setDrawFocus(false);
  preview->setEditable(false);
  preview->paragraph().setCursorVisible(false);
}

QString previewText(const char* key) { return QSettings().value(QLatin1String(key)).toString(); }

bool runBuilds(bool& running, bool& pending, const std::function<void()>& build) {
  if (running) {
    pending = true;
    return false;
  }
  running = true;
  do {
    pending = false;
    build();
  } while (pending);
  running = false;
  return true;
}

void greyAllBut(QWidget* dialog, const QList<const QWidget*>& kept) {
  for (QWidget* w : dialog->findChildren<QWidget*>()) {
    bool keep = false;
    for (const QWidget* k : kept) keep = keep || w == k || w->isAncestorOf(k);
    if (!keep) w->setEnabled(false);
  }
}

}  // namespace effectdialogs
