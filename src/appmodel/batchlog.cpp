/*
 * Sorts the lines of a shared stream by item. The stream is drained at each item boundary, so
 * whatever it holds then belongs to the innermost open item. beginItem pushes a buffer, endItem
 * pops it into a group, and finish puts the whole log back.
 */
#include "appmodel/batchlog.h"

std::string BatchLog::takeStream() {
  std::string text = stream_.str();
  stream_.str(std::string());
  stream_.clear();
  // all_ keeps the logging order, which nested groups lose.
  all_ += text;
  return text;
}

void BatchLog::addGroup(const QString& heading, bool failed, const std::string& lines) {
  const QStringList split = QString::fromStdString(lines).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  if (split.isEmpty()) return;
  // Each line keeps its text, so that it can be found and compared as the
  // engine wrote it.
  if (!heading.isEmpty())
    for (Group& group : groups_)
      if (group.heading == heading && group.failed == failed) {
        group.lines += split;
        return;
      }
  groups_.push_back(Group{heading, failed, split});
}

QString BatchLog::text(bool failed) const {
  QString to;
  for (const Group& group : groups_) {
    if (group.failed != failed) continue;
    // Groups stand apart.
    if (!to.isEmpty()) to += QLatin1Char('\n');
    if (!group.heading.isEmpty()) to += group.heading + QStringLiteral(":\n");
    for (const QString& line : group.lines) to += line + QLatin1Char('\n');
  }
  return to;
}

int BatchLog::noteCount() const {
  qsizetype count = 0;
  for (const Group& group : groups_)
    if (!group.failed) count += group.lines.size();
  return static_cast<int>(count);
}

void BatchLog::beginItem() {
  // What came before the item is the enclosing item's, or the batch's own.
  if (open_.empty())
    addGroup(QString(), false, takeStream());
  else
    open_.back() += takeStream();
  open_.emplace_back();
}

void BatchLog::endItem(const QString& heading, bool failed) {
  std::string lines;
  if (!open_.empty()) {
    lines = std::move(open_.back());
    open_.pop_back();
  }
  lines += takeStream();
  addGroup(heading, failed, lines);
}

void BatchLog::finish() {
  std::string rest;
  // Items never ended lose their place: their lines become notes of the batch, outermost first.
  for (const std::string& lines : open_) rest += lines;
  open_.clear();
  addGroup(QString(), false, rest + takeStream());
  stream_.str(all_);
  stream_.clear();
  // Setting the text can leave the write position at the start, where later logging would
  // overwrite the restored lines.
  stream_.seekp(0, std::ios::end);
}
