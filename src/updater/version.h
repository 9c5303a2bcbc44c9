#pragma once

#include <QString>

#include <compare>
#include <optional>
#include <vector>

namespace fv {

// A version as dotted numbers ("4.0.10"): compared number by number, so
// 4.0.10 is above 4.0.9, and missing trailing numbers count as 0 (4.0 equals
// 4.0.0). Anything else ("4.0b", "v4", "4..1", "") is no version.
class Version {
 public:
  // Surrounding white space is ignored; at most kMaxVersionParts numbers of
  // at most kMaxVersionDigits digits each.
  static std::optional<Version> parse(const QString& text);

  const std::vector<int>& parts() const { return parts_; }
  QString toString() const;

  friend std::strong_ordering operator<=>(const Version& a, const Version& b);
  friend bool operator==(const Version& a, const Version& b) { return (a <=> b) == 0; }

 private:
  std::vector<int> parts_;
};

}  // namespace fv
