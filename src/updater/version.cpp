/*
 * Reads dotted version texts into lists of numbers, writes them back and orders them. Parsing
 * accepts the whole text or nothing, so the comparison works on plain non-negative numbers and
 * needs no error case.
 */
#include "updater/version.h"

#include <QStringList>

#include "updater/updatelimits.h"

namespace fv {

std::optional<Version> Version::parse(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  const QStringList numbers = trimmed.split(QLatin1Char('.'));
  if (numbers.size() > kMaxVersionParts) return std::nullopt;
  Version version;
  for (const QString& number : numbers) {
    // split() keeps empty parts, so "4..1" fails here; nine digits give at most 999999999, which
    // fits the int below.
    if (number.isEmpty() || number.size() > kMaxVersionDigits) return std::nullopt;
    int value = 0;
    for (QChar c : number) {
      if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
      value = value * 10 + (c.unicode() - '0');
    }
    version.parts_.push_back(value);
  }
  return version;
}

QString Version::toString() const {
  QStringList numbers;
  for (int part : parts_) numbers.append(QString::number(part));
  return numbers.join(QLatin1Char('.'));
}

std::strong_ordering operator<=>(const Version& a, const Version& b) {
  const std::size_t n = std::max(a.parts_.size(), b.parts_.size());
  for (std::size_t i = 0; i < n; ++i) {
    // For 4.0 against 4.0.1 the third round compares 0 with 1, so 4.0 is less.
    const int x = i < a.parts_.size() ? a.parts_[i] : 0;
    const int y = i < b.parts_.size() ? b.parts_[i] : 0;
    if (x != y) return x <=> y;
  }
  return std::strong_ordering::equal;
}

}  // namespace fv
