#include "startup.h"

#include <fstream>
#include <iostream>
#include <string>

#include "model/heap.h"
#include "model/nametable.h"
#include "model/programlog.h"
#include "outline/blendshapes.h"

void startUp() {
  ku::prepareHeap();
  programLog = &std::cerr;
  outline::registerBlendShapes();
  if (!ku::Nametable::global().empty()) return;
  std::ifstream in(std::string(KESTREL_RESOURCES_DIR) + "/standard.nam", std::ios::binary);
  if (in) ku::Nametable::global().load(in);
}
