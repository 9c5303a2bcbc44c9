#pragma once

#include <QString>
#include <QStringList>

#include <sstream>
#include <string>
#include <vector>

// The log of one batch, sorted by the item each line is about (a font
// written, a file read, a member of an archive). The lines of an item that
// failed are errors, shown to the user when the batch ends; the lines of an
// item that was done are notes (what a repair or a derivation changed), kept
// for the user to read on request. Each group of lines stands under its
// item's name, so with many fonts every line says whose it is.
//
// The batch's stream (the program log points at it) is the source: lines
// logged between beginItem and endItem belong to the item; lines logged
// outside an item are notes of the batch itself. Items nest: an item begun
// inside another (a face of a collection, a member of an archive) takes the
// lines logged until its end, and the lines before and after it stay with
// the enclosing item. When the batch finishes, the stream holds every line
// again in the order they were logged.
class BatchLog {
 public:
  explicit BatchLog(std::stringstream& stream) : stream_(stream) {}

  // Lines logged from now on belong to a new item, inside the open one if
  // there is one.
  void beginItem();
  // The innermost open item's lines go under `heading`: to the errors when
  // `failed`, else to the notes. An item that logged nothing adds nothing;
  // lines under a heading that already has a group of the same outcome join
  // that group (a font prepared after it was read). Without an open item,
  // the lines logged since the last item are taken.
  void endItem(const QString& heading, bool failed);
  // Puts every line back into the stream; lines logged since the last item
  // are notes of the batch.
  void finish();

  QString errors() const { return text(true); }
  QString notes() const { return text(false); }
  // The number of note lines.
  int noteCount() const;

 private:
  struct Group {
    QString heading;  // empty: the batch's own lines
    bool failed = false;
    QStringList lines;
  };
  // Moves what the stream holds into the whole log; returns it.
  std::string takeStream();
  void addGroup(const QString& heading, bool failed, const std::string& lines);
  QString text(bool failed) const;

  std::stringstream& stream_;
  std::string all_;
  std::vector<Group> groups_;
  // The lines of each open item so far, the outermost first.
  std::vector<std::string> open_;
};
