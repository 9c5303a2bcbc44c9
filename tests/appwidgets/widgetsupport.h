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
#include "oracles.h"
#include "qstringprint.h"

namespace widgetsupport {

// The font every widget test draws with (main() adds it as the application
// font when it is installed).
inline const char* pinnedFontPath() { return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"; }

// Ends a test that needs the pinned font where it is missing (see oracles.h).
#define REQUIRE_PINNED_FONT()                                                                              \
  do {                                                                                                     \
    if (!QFile::exists(widgetsupport::pinnedFontPath())) KESTREL_MISSING(widgetsupport::pinnedFontPath()); \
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

// Every compiled-in image the shell names, under ":/images/".
inline const char* const kImageNames[] = {
    "factory.png",                        "add_font_big.png",
    "blend.png",                          "resources/wheel_tick.png",
    "resources/viewicons@2x.png",         "resources/viewicons_on@2x.png",
    "resources/viewicons_pressed@2x.png", "resources/viewlist@2x.png",
    "resources/viewlist_on@2x.png",       "resources/viewlist_pressed@2x.png",
    "resources/preview@2x.png",           "resources/preview_on@2x.png",
    "resources/info@2x.png",              "resources/info_on@2x.png",
    "resources/glyphmap@2x.png",          "resources/glyphmap_on@2x.png",
    "resources/conver_round@2x.png",      "resources/conver_round_pressed@2x.png",
    "resources/conver_round_disabled@2x.png", "resources/triangle-down.png",
    "resources/arrow_down.png",           "resources/stop_button.png",
    "resources/close_item.png",           "resources/close_item_inactive.png",
    "resources/close_item_pressed.png",   "resources/sort@2x.png",
    "resources/sort-inverted@2x.png",     "resources/empty.png",
    "resources/kestrel-about.png",
};

// Runs the layout requests that showing and hiding widgets posted.
inline void settleLayouts() {
  for (int i = 0; i < 4; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
  }
}

}  // namespace widgetsupport
