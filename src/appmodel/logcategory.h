#pragma once

#include <QLoggingCategory>

// The program's debug lines (each font read or read again, drops, open
// events): off unless the user turns them on, as Qt programs do, with
// QT_LOGGING_RULES="kestrel.app.debug=true" (or "kestrel.*=true", which
// adds the start's information lines). Warnings always go out.
Q_DECLARE_LOGGING_CATEGORY(lcApp)
