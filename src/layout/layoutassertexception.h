#pragma once

#include <string>
#include <utility>

// Thrown by the layout code when a table or a rule breaks an assumption it
// cannot repair. Catch points log the text and the number and go on with
// the next table or feature.
class LayoutAssertException {
public:
  LayoutAssertException(std::string text, int number) : text_(std::move(text)), number_(number) {}

  const std::string& text() const { return text_; }
  int number() const { return number_; }
  // The line a catch point logs: the lead ("Layout exception: "), the text,
  // " --- " and the number.
  std::string logText(const std::string& lead) const {
    return lead + text_ + " --- " + std::to_string(static_cast<unsigned>(number_));
  }

private:
  std::string text_;
  int number_ = 0;
};
