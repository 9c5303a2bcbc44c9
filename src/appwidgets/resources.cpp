#include "appwidgets/resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE names a function in the global namespace.
static void initKestrelQrc() { Q_INIT_RESOURCE(kestrel); }

void initAppResources() { initKestrelQrc(); }
