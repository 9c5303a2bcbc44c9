#pragma once

// What the effect dialogs share: the header's preview-size selector and the
// set-up of their preview panel.

#include <QList>
#include <QString>

#include <functional>

class FontPreviewWidget;
class QAction;
class QScrollBar;
class QWidget;
class YSelector;

namespace effectdialogs {

// The sizes the header's selector offers, in points.
inline constexpr int kPreviewSizes[] = {18, 24, 36, 48, 64, 72, 96, 144};

// Adds the "%1pt" actions and the dark menu to the selector, which shows
// `current`.
void addPreviewSizes(YSelector* selector, double current);
// The size an action names: its text without the last two characters
// ("pt") as a decimal number; 0 when that is not a positive number.
int previewSizeOf(const QAction* action);
// A preview panel for effect results: the external scroll bar drives it, no
// focus frame, no text cursor, not editable.
void setUpPreview(FontPreviewWidget* preview, QScrollBar* scroll);
// The preview text the settings hold under `key` ("previewTextShort" or
// "previewTextLong"); empty without one.
QString previewText(const char* key);

// One build at a time for a dialog whose builds let the event loop run: a
// call while `running` only sets `pending` (the running build sees it at its
// next event pass and stops), and the build runs again, with the newest
// values, until no call came in during it. Returns whether it built.
bool runBuilds(bool& running, bool& pending, const std::function<void()>& build);
// Greys every widget of the dialog but those kept and what holds them (the
// stop button and the bar, while OK waits for a build to end).
void greyAllBut(QWidget* dialog, const QList<const QWidget*>& kept);

}  // namespace effectdialogs
