#pragma once

#include <QList>
#include <QWidget>

#include "ui_thetoolbar.h"

class QAction;
class YHTrimLayout;

// The strip across the top of the main window: view-mode buttons, the three
// show-panel toggles with their clickable captions, the profile and
// destination selectors and the round Convert button. It owns no state: the
// main window hands it its actions and keeps the selectors' texts current.
// A trim layout hides the least important groups on a narrow window.
class TheToolbar : public QWidget, public Ui_TheToolbar {
  Q_OBJECT

 public:
  // zoom scales the layout's margins, spacers and reserved widths (the UI
  // zoom; fonts and the form's sizes are scaled by zoomWidgetTree). The
  // profile selector's choices reach the parent's slot
  // profileSelected(QAction*), when the parent has one.
  TheToolbar(QWidget* parent, double zoom);

  // Exactly nine, in order: show preview, show font info, show glyph map,
  // convert, add font files, add folder, add installed font, icon view,
  // list view. Entries 4 to 6 are kept but bound to no control.
  void setActions(const QList<QAction*>& actions);
  const QList<QAction*>& boundActions() const { return actions_; }

  void setProfileActions(const QList<QAction*>& actions);
  void setDestinationActions(const QList<QAction*>& actions);
  void setProfileText(const QString& text);
  void setProfileToolTip(const QString& text);
  void setDestinationText(const QString& text);
  void setDestinationToolTip(const QString& text);

  YHTrimLayout* trimLayout() const { return layout_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  YHTrimLayout* layout_ = nullptr;
  QList<QAction*> actions_;
};
