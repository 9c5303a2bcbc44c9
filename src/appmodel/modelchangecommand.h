#pragma once

#include <QString>
#include <QUndoCommand>
#include <QUndoStack>

#include "appmodel/cmodel.h"

// The owner of the live conversion list, through which an undo step puts a
// whole-model copy back.
class ModelSnapshotHost {
 public:
  virtual ~ModelSnapshotHost() = default;
  virtual CModel& liveModel() = 0;
  // Copies the snapshot into the live model and shows it.
  virtual void restoreModelSnapshot(const CModel& snapshot) = 0;
};

// One undoable change of the conversion list: the whole model before and
// after it. Targets in the copies share their fonts with the live ones
// through the package cache, so a copy costs names, not outlines.
class ModelChangeCommand : public QUndoCommand {
 public:
  // After := a copy of the window's live model; before := a copy of
  // `before`; the text is the change code's.
  ModelChangeCommand(const CModel& before, ModelSnapshotHost* window, int code);

  void undo() override;
  void redo() override;

  // The menu text of a change code (0-42); empty for code 0 and unknown codes.
  static QString changeText(int code);

 private:
  ModelSnapshotHost* window_;
  CModel after_;
  CModel before_;
};

// Every change of the list follows one protocol: storeUndo copies the live
// model as the before snapshot and remembers the change code, the change is
// applied, and targetModelChanged organizes the model and pushes the command.
// The main window adds its view's part around these steps.
class ModelHistory : public ModelSnapshotHost {
 public:
  CModel model;
  CModel snapshot;
  int pendingCode = 0;
  QUndoStack undoStack;

  void storeUndo(int code = 0);
  // Drops redundant placeholders, organizes the model and pushes the change.
  void targetModelChanged(bool rename, bool join);

  CModel& liveModel() override { return model; }
  // The filter is the view's, so it survives the restore.
  void restoreModelSnapshot(const CModel& snapshot) override;
};
