#pragma once

#include <QDialog>
#include <QPixmap>
#include <QString>

#include <optional>

#include "effectcore/blend.h"
#include "model/glyph.h"  // the sampler holds glyphs
#include "model/package.h"
#include "ui_filterblend.h"

class CTargetItem;
class ProgressWidget;
class QAction;

// The blend dialog: a font between A and B at a position from 0 (A) to 1000
// (B). The slider redraws the preview from outlines matched once per
// preview text; OK blends the whole font under the progress overlay. The
// dialog never changes A or B.
class FilterBlend : public QDialog, public Ui::FilterBlend {
  Q_OBJECT

 public:
  // Builds the first preview; the caller shows the dialog (exec). A
  // target whose font cannot be read leaves the preview empty, and OK is
  // refused with a message.
  FilterBlend(CTargetItem* a, CTargetItem* b, QWidget* parent = nullptr);
  ~FilterBlend() override;

  // While the dialog is open, the preview font (".notdef" and one glyph per
  // sampled pair, A's style); after acceptance the blended font and its
  // style, which the caller takes.
  std::optional<ku::Package> result;

  // Sampled pairs and their matched outlines.
  const effects::BlendSampler& sampler() const { return sampler_; }
  // How many times the preview font was built.
  int previewBuilds() const { return previewBuilds_; }
  // The last refusal shown; empty when none.
  const QString& message() const { return message_; }
  ProgressWidget* progressOverlay() const { return progress_; }

  // The pairs of the preview text are matched again (their outlines put
  // into one node structure); the stop button ends it with the pairs done.
  void prepareSample();
  // The preview font at the slider's position.
  void previewBlend();
  // The whole blend into `result`; false (with a message) when nothing was
  // made.
  bool blendFonts();

 public slots:
  void previewSizeSelected(QAction* action);
  void performBlend();
  void stopButtonClicked();
  void setPositionValue(QString text);
  void setPosition(int value);
  void reject() override;
  void accept() override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // OK or Cancel that came while a sampling or the blend ran (its event
  // passes on the stack): the work stops, and the dialog closes after it.
  enum class Pending { None, Accept, Reject };

  effects::Source source(CTargetItem* target, const ku::Package& package) const;
  void showMessage(const QString& text);
  void finishPendingClose();

  CTargetItem* targetA_ = nullptr;
  CTargetItem* targetB_ = nullptr;
  std::optional<ku::Package> packageA_;
  std::optional<ku::Package> packageB_;
  effects::BlendSampler sampler_;
  ProgressWidget* progress_ = nullptr;
  bool initialising_ = true;
  bool stop_ = false;
  // A sampling or the blend runs.
  bool busy_ = false;
  bool blending_ = false;
  // The text changed during a sampling: sample again when it ends.
  bool resample_ = false;
  Pending pending_ = Pending::None;
  int previewBuilds_ = 0;
  QString message_;
};

// The text in the package's font on a transparent pixmap `height` pixels
// high, as wide as the text.
void renderSamplePixmap(QPixmap& out, const ku::Package* package, const QString& text, int height);
