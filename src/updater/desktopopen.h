#pragma once

#include <QUrl>

class QWidget;

namespace desktop {

// Opens a web page or a local file with the desktop's browser or viewer.
// Where the desktop has none to start (no browser, no launcher such as
// xdg-open), a message over `parent` says so and gives the address, or the
// file's path, for the user to open by hand; it can be selected and
// copied. Returns whether the desktop took the address.
bool openOrSay(const QUrl& url, QWidget* parent);

}  // namespace desktop
