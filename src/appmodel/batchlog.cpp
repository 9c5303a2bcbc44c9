#include "appmodel/batchlog.h"

#include <QStringList>

std::string BatchLog::takeStream() {
  std::string text = stream_.str();
  stream_.str(std::string());
  stream_.clear();
  all_ += text;
  return text;
}

void BatchLog::addGroup(QString& to, const QString& heading, const std::string& lines, int* count) {
  const QStringList split = QString::fromStdString(lines).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  if (split.isEmpty()) return;
  // Groups stand apart; each line keeps its text, so that it can be found
  // and compared as the engine wrote it.
  if (!to.isEmpty()) to += QLatin1Char('\n');
  if (!heading.isEmpty()) to += heading + QStringLiteral(":\n");
  for (const QString& line : split) to += line + QLatin1Char('\n');
  if (count) *count += static_cast<int>(split.size());
}

void BatchLog::beginItem() {
  // What came before the item is the batch's own.
  addGroup(notes_, QString(), takeStream(), &noteCount_);
}

void BatchLog::endItem(const QString& heading, bool failed) {
  const std::string lines = takeStream();
  if (failed)
    addGroup(errors_, heading, lines, nullptr);
  else
    addGroup(notes_, heading, lines, &noteCount_);
}

void BatchLog::finish() {
  addGroup(notes_, QString(), takeStream(), &noteCount_);
  stream_.str(all_);
  stream_.clear();
  stream_.seekp(0, std::ios::end);
}
