#include "effects/filterblend.h"

#include <QAction>
#include <QCoreApplication>
#include <QDebug>
#include <QMessageBox>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <utility>

#include "appmodel/ctargetitem.h"
#include "appmodel/logcategory.h"
#include "appwidgets/progresswidget.h"
#include "appwidgets/zoom.h"
#include "effectcore/effect.h"
#include "effects/effectdialogs.h"
#include "model/font.h"
#include "workspace2/kurenderparameters.h"

namespace {

std::optional<ku::Package> usablePackage(CTargetItem* target) {
  std::optional<ku::Package> package = target ? target->package() : std::nullopt;
  if (package && !effects::unusableFont(*package).empty()) package.reset();
  // Glyphs made from TrueType points on demand are made before the preview
  // and the blend read them.
  if (package) {
    effects::makeSourceOutlines(*package);
    package->font->rebuildGlyphMaps();
  }
  return package;
}

}  // namespace

void renderSamplePixmap(QPixmap& out, const ku::Package* package, const QString& text, int height) {
  kuParagraphBlock block;
  block.renderParameters()->setText();
  block.setCursorVisible(false);
  block.setIgnoreFontTables(true);
  block.setFormatMode(0);
  block.setPackage(package);
  block.setList(kuSymbolList(text, false));
  block.setFontSize(height * 3 * 0.25);
  block.reformat();
  const int width = std::max(1, static_cast<int>(block.width() - 2 * block.margin() + 2));
  out = QPixmap(width, std::max(1, height));
  out.fill(Qt::transparent);
  if (!package) return;
  QPainter painter(&out);
  painter.setRenderHint(QPainter::Antialiasing);
  block.setTransform(QTransform::fromTranslate(1 - block.margin(), block.fontSize() - block.ascent() - block.margin()),
                     false);
  block.paint(painter);
}

FilterBlend::FilterBlend(CTargetItem* a, CTargetItem* b, QWidget* parent)
    : QDialog(parent), targetA_(a), targetB_(b) {
  setupUi(this);
  convertFormFonts(this);
  position->setAttribute(Qt::WA_MacSmallSize);
  stop_ = false;
  initialising_ = true;
  label1->setText(a ? a->fullName : QString());
  label2->setText(b ? b->fullName : QString());
  packageA_ = usablePackage(a);
  packageB_ = usablePackage(b);

  preview->setScrollBar(previewScroll);
  effectdialogs::addPreviewSizes(selectorPreviewSize, preview->rowA().fontSize());
  for (auto [label, package] : {std::pair{sample1, &packageA_}, std::pair{sample2, &packageB_}}) {
    QPixmap pixmap;
    renderSamplePixmap(pixmap, *package ? &**package : nullptr, QStringLiteral("AaGg2$"), 42);
    label->setPixmap(pixmap);
    label->resize(pixmap.size());
  }
  connect(preview, &BlendPreviewWidget::previewTextChanged, this, &FilterBlend::performBlend);
  valuePosition->setText(QStringLiteral("%1").arg(position->value()));

  connect(selectorPreviewSize, &YSelector::actionActivated, this, &FilterBlend::previewSizeSelected);
  connect(buttonOK, &QPushButton::clicked, this, &FilterBlend::accept);
  connect(buttonCancel, &QPushButton::clicked, this, &FilterBlend::reject);
  connect(position, &QSlider::valueChanged, this, &FilterBlend::setPosition);
  connect(valuePosition, &QLineEdit::textEdited, this, &FilterBlend::setPositionValue);
  connect(previewScroll, &QScrollBar::valueChanged, preview, &BlendPreviewWidget::_scrollY);
  preview->setPackages(packageA_ ? &*packageA_ : nullptr, packageB_ ? &*packageB_ : nullptr, nullptr);
  initialising_ = false;

  progress_ = new ProgressWidget(this);
  connect(progress_, &ProgressWidget::stop, this, &FilterBlend::stopButtonClicked);
  progress_->setIcon(QStringLiteral(":/images/blend.png"));
  progress_->setMessage(tr("Preparing\nsample"));
  progress_->setValue(0);
  progress_->setVisible(false);
  // The first preview is made before the dialog shows: a dialog already
  // visible when exec() runs would not become modal.
  performBlend();
}

FilterBlend::~FilterBlend() = default;

effects::Source FilterBlend::source(CTargetItem* target, const ku::Package& package) const {
  return target ? effects::Source(package, target->toTarget()) : effects::Source(package);
}

void FilterBlend::prepareSample() {
  stop_ = false;
  const effects::BlendPairs pairs = preview->samplePairs();
  progress_->setRange(101);
  progress_->setValue(0);
  if (!packageA_ || !packageB_) {
    sampler_ = effects::BlendSampler();
    return;
  }
  std::string why;
  busy_ = true;
  sampler_.prepare(*packageA_, *packageB_, pairs,
                   [this](int, int percent) {
                     if (percent != progress_->value()) progress_->setValue(percent);
                     QCoreApplication::processEvents();
                     return stop_;
                   },
                   why);
  busy_ = false;
}

void FilterBlend::previewBlend() {
  if (!packageA_ || !packageB_) return;
  ++previewBuilds_;
  ku::Package font = sampler_.preview(*packageA_, position->value());
  // The preview row keeps a font it already shows by its identifier.
  while (result && font.id == result->id) font.generateId();
  result = font;
  preview->setResultPackage(&*result);
}

bool FilterBlend::blendFonts() {
  // A stop pressed during an earlier sampling must not end this blend.
  stop_ = false;
  if (!packageA_ || !packageB_) {
    showMessage(tr("The blend needs two fonts that can be read."));
    return false;
  }
  progress_->setRange(101);
  progress_->setValue(0);
  progress_->setMessage(tr("Blending glyphs"));
  progress_->showProgress(true);
  progress_->setGeometry(0, 0, width(), height());
  progress_->raise();
  progress_->setVisible(true);
  busy_ = true;
  blending_ = true;
  QCoreApplication::processEvents();
  effects::Result blended =
      effects::blendFonts(source(targetA_, *packageA_), source(targetB_, *packageB_), position->value(),
                          [this](int, int percent) {
                            if (percent != progress_->value()) progress_->setValue(percent);
                            QCoreApplication::processEvents();
                            return stop_;
                          });
  busy_ = false;
  blending_ = false;
  progress_->setVisible(false);
  if (!blended.package || blended.made == 0) {
    showMessage(stop_ ? tr("The blend was stopped before any glyph was made.")
                      : tr("Nothing was blended: %1").arg(QString::fromStdString(blended.refusal)));
    return false;
  }
  result = *blended.package;
  return true;
}

void FilterBlend::showMessage(const QString& text) {
  message_ = text;
  // Not modal for the caller: the dialog stays open for another try.
  auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok, this);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

void FilterBlend::previewSizeSelected(QAction* action) {
  const int size = effectdialogs::previewSizeOf(action);
  if (size == 0) return;
  preview->setPreviewSize(size);
  selectorPreviewSize->setText(QStringLiteral("%1").arg(size));
}

void FilterBlend::performBlend() {
  // A text edited while a sampling runs stops it; one sampling of the
  // newest text follows.
  if (busy_) {
    resample_ = true;
    stop_ = true;
    return;
  }
  // The overlay (with its stop) covers the dialog while it samples.
  const bool shown = isVisible();
  if (shown) {
    progress_->setMessage(tr("Preparing\nsample"));
    progress_->showProgress(true);
    progress_->setGeometry(0, 0, width(), height());
    progress_->raise();
    progress_->setVisible(true);
  }
  do {
    resample_ = false;
    prepareSample();
  } while (resample_ && pending_ == Pending::None);
  if (shown) progress_->setVisible(false);
  previewBlend();
  finishPendingClose();
}

void FilterBlend::stopButtonClicked() { stop_ = true; }

void FilterBlend::setPositionValue(QString text) {
  if (initialising_) return;
  const int value = std::clamp(text.toInt(), 0, effects::kBlendPositionMax);
  if (value != position->value()) position->setValue(value);
}

void FilterBlend::setPosition(int value) {
  if (initialising_) return;
  previewBlend();
  const QString text = QStringLiteral("%1").arg(value);
  if (valuePosition->text() != text) valuePosition->setText(text);
}

void FilterBlend::reject() {
  if (busy_) {
    // The running work ends first; the dialog closes after it.
    stop_ = true;
    pending_ = Pending::Reject;
    return;
  }
  QDialog::reject();
}

void FilterBlend::accept() {
  qCDebug(lcApp) << "ACCEPT!";
  // A second OK while the blend runs changes nothing.
  if (blending_) return;
  if (busy_) {
    // OK during a sampling: it stops, and the blend follows.
    stop_ = true;
    if (pending_ == Pending::None) pending_ = Pending::Accept;
    return;
  }
  const bool made = blendFonts();
  // Cancel (Escape) during the blend stopped it.
  if (std::exchange(pending_, Pending::None) == Pending::Reject) return QDialog::reject();
  if (made) QDialog::accept();
}

void FilterBlend::finishPendingClose() {
  switch (std::exchange(pending_, Pending::None)) {
    case Pending::Accept: accept(); break;
    case Pending::Reject: QDialog::reject(); break;
    case Pending::None: break;
  }
}

void FilterBlend::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  if (progress_) progress_->setGeometry(0, 0, width(), height());
}
