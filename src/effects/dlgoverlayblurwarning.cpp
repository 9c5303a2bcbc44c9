#include "effects/dlgoverlayblurwarning.h"

#include "appwidgets/zoom.h"

DlgOverlayBlurWarning::DlgOverlayBlurWarning(QWidget* parent) : QDialog(parent) {
  setupUi(this);
  convertFormFonts(this);
}
