/*
 * Builds the dialog that reports a newer release, all of it in the constructor: the texts first,
 * then the buttons and their connections, then the layouts that arrange them. One feed item and
 * the current version supply the texts and decide which buttons can be used. After that the object
 * works through its button handlers, which hold their own copies of the links, so the feed item
 * may go once the constructor returns. Skipping sends a signal and closes, being reminded later
 * just closes, and opening the download page closes only on success.
 */
#include "updater/fvupdatewindow.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "updater/desktopopen.h"

FvUpdateWindow::FvUpdateWindow(const fv::AppcastItem& release, const QString& currentVersion,
                               const QString& productName, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(tr("Software Update"));
  setObjectName(QStringLiteral("FvUpdateWindow"));

  heading = new QLabel(tr("A new version of %1 is available!").arg(productName));
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  // All three values go in with one arg() call, so a "%3" inside the feed's version is shown as
  // text and not replaced in a second pass.
  info = new QLabel(tr("%1 %2 is now available; you have %3. Would you like to open its download page?")
                        .arg(productName, release.displayVersion, currentVersion));
  info->setWordWrap(true);
  // Feed text is shown as it stands, never as markup.
  heading->setTextFormat(Qt::PlainText);
  info->setTextFormat(Qt::PlainText);

  auto* notesLabel = new QLabel(tr("Release notes:"));
  notesLabel->setFont(bold);
  notes = new QPlainTextEdit;
  notes->setReadOnly(true);
  notes->setPlainText(release.notes.isEmpty() ? tr("The feed gives no release notes.") : release.notes);
  const QFontMetrics metrics(notes->font());
  notes->setMinimumSize(metrics.averageCharWidth() * 60, metrics.lineSpacing() * 10);

  skipButton = new QPushButton(tr("Skip This Version"));
  laterButton = new QPushButton(tr("Remind Me Later"));
  notesButton = new QPushButton(tr("Release Notes…"));
  downloadButton = new QPushButton(tr("Open Download Page"));
  // A release without a notes link hides this button, while a missing download page leaves its
  // button visible but disabled, with a tool tip giving the reason.
  notesButton->setVisible(!release.releaseNotesLink.isEmpty());
  downloadButton->setEnabled(!release.downloadPage.isEmpty());
  if (release.downloadPage.isEmpty()) downloadButton->setToolTip(tr("The feed names no download page."));
  downloadButton->setDefault(true);

  connect(skipButton, &QPushButton::clicked, this, [this] {
    emit skipRequested();
    close();
  });
  connect(laterButton, &QPushButton::clicked, this, &QWidget::close);
  connect(notesButton, &QPushButton::clicked, this,
          [this, link = release.releaseNotesLink] { desktop::openOrSay(link, this); });
  // Where no browser took the page, the window stays for another try.
  connect(downloadButton, &QPushButton::clicked, this, [this, page = release.downloadPage] {
    if (desktop::openOrSay(page, this)) close();
  });

  auto* text = new QVBoxLayout;
  text->addWidget(heading);
  text->addWidget(info);
  auto* top = new QHBoxLayout;
  const QIcon icon = QApplication::windowIcon();
  if (!icon.isNull()) {
    auto* iconLabel = new QLabel;
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    iconLabel->setPixmap(icon.pixmap(size, size));
    iconLabel->setAlignment(Qt::AlignTop);
    top->addWidget(iconLabel);
  }
  top->addLayout(text, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(skipButton);
  buttons->addStretch(1);
  buttons->addWidget(notesButton);
  buttons->addWidget(laterButton);
  buttons->addWidget(downloadButton);

  // Setting this layout on the dialog makes the dialog the parent of the widgets created above
  // without one, so they are deleted with it.
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(notesLabel);
  layout->addWidget(notes, 1);
  layout->addLayout(buttons);
}
