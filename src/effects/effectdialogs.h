#pragma once

// What the effect dialogs share: the header's preview-size selector and the
// set-up of their preview panel.

#include <QString>

class FontPreviewWidget;
class QAction;
class QScrollBar;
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

}  // namespace effectdialogs
