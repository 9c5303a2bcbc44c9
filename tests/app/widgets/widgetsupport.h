#pragma once

// Helpers of the widget tests.

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>

// Failure messages show QStrings as text.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace widgetsupport {

// The font every widget test draws with (main() adds it as the application
// font when it is installed).
inline const char* pinnedFontPath() { return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"; }

// Skips a test that needs the pinned font locally; on CI the font must be there.
#define REQUIRE_PINNED_FONT()                                                      \
  do {                                                                             \
    if (!QFile::exists(widgetsupport::pinnedFontPath())) {                         \
      if (std::getenv("CI") && std::string(std::getenv("CI")) == "true")           \
        FAIL() << "missing " << widgetsupport::pinnedFontPath();                   \
      GTEST_SKIP() << "fonts-dejavu-core is not installed";                        \
    }                                                                              \
  } while (0)

// A widget of a given size: its size hints are exactly that size.
class Box : public QWidget {
 public:
  explicit Box(int w, int h, QWidget* parent = nullptr) : QWidget(parent), size_(w, h) {}
  QSize sizeHint() const override { return size_; }
  QSize minimumSizeHint() const override { return size_; }

 private:
  QSize size_;
};

// Runs the layout requests that showing and hiding widgets posted.
inline void settleLayouts() {
  for (int i = 0; i < 4; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
  }
}

}  // namespace widgetsupport
