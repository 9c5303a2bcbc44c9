#include "namevalidator.h"

#include <QRegularExpression>
#include <QRegularExpressionValidator>

const QRegularExpression& namePattern() {
  // Case sensitive on purpose: the class lists both cases itself. An invalid
  // expression would make QRegularExpressionValidator refuse every key.
  static const QRegularExpression pattern(QStringLiteral("[0-9_\\-\\sa-zA-Z]+"));
  return pattern;
}

QRegularExpressionValidator* newNameValidator(QObject* parent) {
  return new QRegularExpressionValidator(namePattern(), parent);
}
