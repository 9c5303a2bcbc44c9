#include "appmodel/logcategory.h"

// Warnings and above by default: a session that reads thousands of fonts
// writes no line for each unless asked to.
Q_LOGGING_CATEGORY(lcApp, "kestrel.app", QtWarningMsg)
