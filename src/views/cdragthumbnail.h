#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <memory>

// The floating picture of what the list view drags: a frameless tool-tip
// window that lets every mouse event through to the view under it, drawn
// at 70 % opacity, with the copy badge in its top-left corner while the drop
// would copy.
class CDragThumbnail : public QWidget {
  Q_OBJECT
 public:
  CDragThumbnail();
  ~CDragThumbnail() override;

  // Shows a copy of the picture; the window takes the picture's size and
  // keeps its position.
  void setPixmap(const QPixmap& pixmap);
  void setCopy(bool on);

  const QPixmap* picture() const { return picture_.get(); }
  bool copy() const { return copy_; }
  // The badge every thumbnail shares, loaded by the first one.
  static const QImage& copyBadge() { return badge(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  static QImage& badge();
  std::unique_ptr<QPixmap> picture_;
  bool copy_ = false;
};
