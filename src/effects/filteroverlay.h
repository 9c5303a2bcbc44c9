#pragma once

#include <QActionGroup>
#include <QColor>
#include <QDialog>
#include <QList>
#include <QPointF>
#include <QString>

#include <optional>
#include <vector>

#include "effectcore/overlay.h"
#include "model/package.h"
#include "ui_filteroverlay.h"

class CTargetItem;
class QListWidgetItem;

// The "Overlay Fonts" dialog: one row per layer (the top row drawn on top,
// the last row the base), each with its colour, opacity, offset, scale,
// alignment and blur; every change builds the colour font again and shows
// it in the preview.
//
// A build lets the event loop run between glyphs, so the stop button and
// the controls stay alive. A change that arrives meanwhile never starts a
// second build inside the first: it stops the running one, and one build
// with the newest values follows. OK waits for the build to end.
class FilterOverlay : public QDialog, public Ui::FilterOverlay {
  Q_OBJECT

 public:
  enum Role {
    LayerFontRole = Qt::UserRole,
    LayerColorRole,
    LayerOffsetRole,
    LayerScaleRole,
    LayerAlignRole,
    LayerBlurRole,
  };

  FilterOverlay(const QList<CTargetItem*>& targets, QWidget* parent = nullptr);
  ~FilterOverlay() override;

  QList<CTargetItem*> items() const { return targets_; }

  // The newest build; the caller takes it after exec.
  std::optional<ku::Package> result;
  bool colorSyncEnabled = true;
  bool controlsLive = true;
  int currentAlignment = effects::kAlignLeft;
  bool stop = false;

  // A build is running (its event passes are on the stack).
  bool building() const { return building_; }
  // Builds finished since construction (for tests and the developer tool).
  int buildCount() const { return buildCount_; }
  // The last refusal or message shown under the controls; empty when none.
  QString message() const;

  // The texts of a colour: numeric ("128", "255, 0, 0, 128") and
  // hexadecimal ("#ff0000; 0.501961;").
  static QString numericColorText(const QColor& color);
  static QString hexColorText(const QColor& color);
  // Parses a colour text of either kind; nothing when it cannot be read
  // (no pieces, an unknown name, a number that is not one).
  static std::optional<QColor> parseColorText(const QString& text);
  // The stored blur for a blur text, or why it is refused: negative, not
  // finite, or wider than the build allows at this raster size. A text
  // that is no number at all stores 0.
  static std::optional<double> parseBlurText(const QString& text, int pixelsPerEm, QString* why);

  // The process-wide switch of the blur warning, loaded from
  // "warningOverlayBlur" by the constructor.
  static bool warningEnabled;

 public slots:
  void itemsReordered();
  void rebuildResult(bool final);
  void accept() override;
  void reject() override;
  void updateItem(bool regenerate);
  void updateItem();
  void processColorButton(QColor c);
  void processColor(QColor c);
  void processOpacity(double o);
  void processColorDropper(QColor c);
  void listSelectionChanged();
  void setColor(QColor c, bool c1, bool c2);
  void previewSizeSelected(QAction* a);
  void offsetChangedX(int v);
  void offsetChangedY(int v);
  void scaleChanged(int v);
  void alignChanged(QAction* a);
  void blurChanged();
  void stopButtonClicked();
  void colorEdited1();
  void colorEdited2();
  void onColorChanged(QColor c);
  void onOpacityChanged(double o);

 signals:
  // A build ended (finished, stopped or refused).
  void built();

 private:

  void applyColorText(const QString& text, bool numeric, bool hexadecimal);
  void updateColorTexts(const QColor& color, bool numeric, bool hexadecimal);
  // The picker shows the colour without its change echoing back.
  void setPickerColor(const QColor& color);
  // One build from the rows as they are now; false when it was cut short
  // by a newer change (its result is thrown away).
  void buildOnce();
  // True when the user may go on with this build (warning accepted).
  bool confirmBlur(const std::vector<effects::OverlayLayer>& layers);
  void showMessage(const QString& text);
  void setAlignmentLabel(int alignment);

  QList<CTargetItem*> targets_;
  QActionGroup* alignActions_ = nullptr;
  bool building_ = false;
  // A change came in during a build: the build stops and starts again.
  bool rebuildPending_ = false;
  // OK came during a build: accept once it has ended.
  bool acceptPending_ = false;
  int buildCount_ = 0;
};
