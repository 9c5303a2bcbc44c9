#pragma once

#include <QWidget>

namespace ku {
class Glyph;
struct Package;
}  // namespace ku

// One glyph drawn large on white, its advance centred and its baseline
// below the ascender; the blur dialog sets glyph and package directly.
class GlyphPreviewWidget : public QWidget {
  Q_OBJECT

 public:
  explicit GlyphPreviewWidget(QWidget* parent = nullptr);

  // Not owned.
  ku::Glyph* glyph = nullptr;
  const ku::Package* package = nullptr;

 signals:
  void clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
};
