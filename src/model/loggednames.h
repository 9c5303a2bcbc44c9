#pragma once

#include <cstddef>
#include <string>

namespace ku {

// The names one log line shows of many ("12 glyph(s) ...: a, b, c, ..."):
// the first `most` joined by ", ", then ", ..." where more were added. The
// count keeps every name added, shown or not.
class LoggedNames {
public:
  explicit LoggedNames(std::size_t most) : most_(most) {}

  void add(const std::string& name) {
    if (count_++ < most_) text_ += (count_ > 1 ? ", " : "") + name;
  }
  std::size_t count() const { return count_; }
  bool empty() const { return count_ == 0; }
  std::string text() const { return count_ > most_ ? text_ + ", ..." : text_; }

private:
  std::size_t most_;
  std::size_t count_ = 0;
  std::string text_;
};

}  // namespace ku
