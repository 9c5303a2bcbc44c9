#pragma once

#include <QDialog>
#include <QFont>
#include <QItemDelegate>
#include <QList>
#include <QString>

#include "ui_dlgopeninstalledfont.h"

class QActionGroup;
class QPushButton;

// Lists every installed family and style with a sample in that font, to be
// narrowed by writing system and by search words ("-word" excludes); the
// chosen fonts are read through their sfnt tables.
class DlgOpenInstalledFont : public QDialog {
  Q_OBJECT

 public:
  // A row's name as the badge shows it and the search matches it.
  static constexpr int kShownNameRole = Qt::UserRole + 2;

  DlgOpenInstalledFont(QWidget* parent, int selectionMode);

  // The fonts of the selected rows; the current row's when none is
  // selected; empty without a current row.
  QList<QFont> selectedFonts() const;

  // The sample text every dialog shows, kept until the program quits.
  static QString& sampleText();
  // The chosen writing system's sample characters and a space, or empty;
  // each new dialog starts without.
  static QString& writingSystemPrefix();

  Ui_DlgOpenInstalledFont ui;
  QPushButton* buttonCancel = nullptr;

 public slots:
  void sampleChanged(QString text);
  void searchCleared();
  void searchChanged(QString text);
  void writingSystemChanged(QAction* action);
  void listDoubleClicked(QModelIndex index);

 private:
  void fillList();
  void applyFilter();

  int resultMode_ = 0;
  QActionGroup* writingSystems_ = nullptr;
  int writingSystem_ = 0;
};

// Paints one installed font's row: the sample in that font and a badge with
// its family and style names.
class SystemFontDelegate : public QItemDelegate {
  Q_OBJECT

 public:
  explicit SystemFontDelegate(QObject* parent = nullptr) : QItemDelegate(parent) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
