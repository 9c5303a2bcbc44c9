#include "app/kestrelapplication.h"
#include "app/mainwindow.h"
#include "model/heap.h"
#include "outline/blendshapes.h"

int main(int argc, char** argv) {
  ku::prepareHeap();
  outline::registerBlendShapes();
  KestrelApplication app(argc, argv);
  // Paths handed to the program already running, or a declined first-run
  // note: this program ends before its event loop.
  if (app.handedOver() || app.window()->noteDeclined) return 0;
  app.startUpdateCheck();
  return app.exec();
}
