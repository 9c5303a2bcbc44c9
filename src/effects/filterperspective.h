#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QTransform>

#include <optional>

#include "model/package.h"
#include "ui_filterperspective.h"

class CTargetItem;
class QAction;

// The perspective dialog: the preview text in the target's font mapped by
// the transform the perspective widget shapes (corner drags and the tilt
// wheel). After acceptance `transform()` is what the effect applies.
class FilterPerspective : public QDialog, public Ui::FilterPerspective {
  Q_OBJECT

 public:
  FilterPerspective(CTargetItem* target, QWidget* parent = nullptr);
  ~FilterPerspective() override;

  // In font units, y up; the identity at start.
  const QTransform& transform() const { return transform_; }
  const ku::Package& previewPackage() const { return previewPackage_; }

 public slots:
  void previewSizeSelected(QAction* action);
  // Rebuilds the preview font from the widget's transform.
  void performOperation();
  // Shows another text (the setting gives the first).
  void setPreviewText(const QString& text);

 private:
  std::optional<ku::Package> package_;
  QString previewText_;
  QTransform transform_;
  ku::Package previewPackage_;
  QList<std::uint32_t> glyphIds_;
};
