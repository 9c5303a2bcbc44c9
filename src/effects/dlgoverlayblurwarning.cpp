#include "effects/dlgoverlayblurwarning.h"

#include "app/widgets/zoom.h"

DlgOverlayBlurWarning::DlgOverlayBlurWarning(QWidget* parent) : QDialog(parent) {
  setupUi(this);
  convertFormFonts(this);
}
