#pragma once

// A conversion model with a view over it for the list-view tests.

#include <QString>

#include <memory>

#include "app/model/cmodel.h"
#include "app/model/modelchangecommand.h"
#include "app/model/uizoom.h"
#include "appsupport.h"
#include "views/viewitems.h"

namespace viewsupport {

// Adds a target without font to the model and returns it.
inline CTargetItem* add(CModel& model, const QString& tfn, const QString& tsn, const QString& sgn, int slv,
                        double weight = 400.0) {
  auto* t = new CTargetItem(appsupport::makeTarget(tfn, tsn, sgn, slv, weight));
  t->id = static_cast<int>(model.targetList.size()) + 1;
  model.targetList.append(t);
  return t;
}

// The main window's part of an undo step: the view is rebuilt from the
// restored model.
class Harness : public ModelHistory {
 public:
  std::unique_ptr<CIconView> view;
  Harness() : view(std::make_unique<CIconView>(&model)) {}
  ~Harness() override { view.reset(); }
  void restoreModelSnapshot(const CModel& from) override {
    ModelHistory::restoreModelSnapshot(from);
    view->rebuild();
  }
};

// Sets the view modes and the zoom for one test and restores them after it.
struct Modes {
  Modes(int mode, int sort, double zoom = 1.0) {
    listViewMode = mode;
    listSortOrder = sort;
    setUiZoom(zoom);
  }
  ~Modes() {
    listViewMode = 0;
    listSortOrder = 1;
    setUiZoom(1.0);
  }
};

}  // namespace viewsupport
