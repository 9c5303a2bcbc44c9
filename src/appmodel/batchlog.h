#pragma once

#include <QString>

#include <sstream>

// The log of one batch, sorted by the item each line is about (a font
// written, a file read). The lines of an item that failed are errors, shown
// to the user when the batch ends; the lines of an item that was done are
// notes (what a repair or a derivation changed), kept for the user to read
// on request. Each group of lines stands under its item's name, so with many
// fonts every line says whose it is.
//
// The batch's stream (the program log points at it) is the source: lines
// logged between beginItem and endItem belong to the item; lines logged
// outside an item are notes of the batch itself. When the batch finishes,
// the stream holds every line again in the order they were logged.
class BatchLog {
 public:
  explicit BatchLog(std::stringstream& stream) : stream_(stream) {}

  // Lines logged from now on belong to the next item.
  void beginItem();
  // The item's lines go under `heading`: to the errors when `failed`, else
  // to the notes. An item that logged nothing adds nothing.
  void endItem(const QString& heading, bool failed);
  // Puts every line back into the stream; lines logged since the last item
  // are notes of the batch.
  void finish();

  const QString& errors() const { return errors_; }
  const QString& notes() const { return notes_; }
  // The number of note lines.
  int noteCount() const { return noteCount_; }

 private:
  // Moves what the stream holds into the whole log; returns it.
  std::string takeStream();
  static void addGroup(QString& to, const QString& heading, const std::string& lines, int* count);

  std::stringstream& stream_;
  std::string all_;
  QString errors_;
  QString notes_;
  int noteCount_ = 0;
};
