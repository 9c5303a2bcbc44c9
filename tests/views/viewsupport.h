#pragma once

// A conversion model with a view over it for the list-view tests.

#include <QString>

#include <functional>
#include <memory>

#include "appmodel/cmodel.h"
#include "appmodel/modelchangecommand.h"
#include "appmodel/uizoom.h"
#include "appsupport.h"
#include "views/iconview.h"
#include "views/viewitems.h"

namespace viewsupport {

// Adds a target to the model and returns it. Its font is an empty face in
// the package cache, so that the view's stored selection flags it; with
// `font` false it has none and can never be flagged.
inline CTargetItem* add(CModel& model, const QString& tfn, const QString& tsn, const QString& sgn, int slv,
                        double weight = 400.0, bool font = true) {
  auto* t = new CTargetItem(appsupport::makeTarget(tfn, tsn, sgn, slv, weight));
  t->id = static_cast<int>(model.targetList.size()) + 1;
  if (font) {
    auto* face = new ku::Package(appsupport::makeFace("/nowhere/face.otf", 0, 0));
    t->source.packageId = face->id;
    CTargetSource::packageCache().insert(face->id, face, 1);
  }
  model.targetList.append(t);
  return t;
}

// The view widget over a model, its view sized as asked. The widget is
// never shown, so its grid layout leaves the view's size alone.
struct ListView {
  CIconViewWidget widget;
  CIconView& view;
  ListView(CModel& model, int width, int height) : view(*widget.view) {
    view.resize(width, height);
    widget.setModel(&model);
    // As the main window does: the view's selection becomes the targets'.
    QObject::connect(&widget, &CIconViewWidget::selectionChanged, &widget, &CIconViewWidget::storeSelection);
  }
};

// The main window's part of an undo step: the view's own changes are
// bracketed by a snapshot on modelChanging(code) and, on modelChanged(), the
// stored selection, the organised model and a pushed command, whose redo
// rebuilds the view from the restored model.
class Harness : public ModelHistory {
 public:
  std::unique_ptr<CIconViewWidget> widget;
  CIconView* view;
  // Runs on modelChanged() before anything else, while the panels that made
  // the change still stand.
  std::function<void()> beforeRebuild;
  Harness() : widget(std::make_unique<CIconViewWidget>()), view(widget->view) {
    widget->setModel(&model);
    QObject::connect(widget.get(), &CIconViewWidget::modelChanging, [this](int code) {
      storeUndo(code);
      widget->storeSnapshot();
    });
    QObject::connect(widget.get(), &CIconViewWidget::modelChanged, [this] {
      if (beforeRebuild) beforeRebuild();
      model.removeRedundantPlaceholders();
      widget->storeSelection();
      model.organize(true, true);
      undoStack.push(new ModelChangeCommand(snapshot, this, pendingCode));
    });
  }
  ~Harness() override { widget.reset(); }
  void restoreModelSnapshot(const CModel& from) override {
    ModelHistory::restoreModelSnapshot(from);
    widget->storeSnapshot();
    widget->updateModel();
    widget->restoreSelection();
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
