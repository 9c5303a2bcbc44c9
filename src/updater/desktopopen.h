#pragma once

#include <QUrl>

class QWidget;

namespace desktop {

// Opens a web page, a local file or a folder with the desktop's browser,
// viewer or file manager. Where the desktop has none to start (no browser,
// no launcher such as xdg-open), a message over `parent` says so and gives
// the address, or the path, for the user to open by hand; it can be
// selected and copied. Returns whether the desktop took the address.
bool openOrSay(const QUrl& url, QWidget* parent);

}  // namespace desktop
