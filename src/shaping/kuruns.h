#pragma once

#include <string>
#include <vector>

class KuFontInstance;

// Runs over a paragraph's text: each run has a value and a limit (the index
// after its last character); limits increase, and the last one is the
// length of the text the runs cover.
template <class T>
class KuRunArray {
 public:
  // Appends a run ending at `limit`; answers its index.
  int add(const T& value, int limit) {
    values_.push_back(value);
    limits_.push_back(limit);
    return static_cast<int>(values_.size()) - 1;
  }
  int getCount() const { return static_cast<int>(values_.size()); }
  int getLimit(int run) const { return limits_[run]; }
  // The limit of the last run, 0 without runs.
  int getLimit() const { return limits_.empty() ? 0 : limits_.back(); }
  const T& get(int run) const { return values_[run]; }

 private:
  std::vector<T> values_;
  std::vector<int> limits_;
};

// The font of each stretch of text (not owned).
class FontRuns : public KuRunArray<KuFontInstance*> {
 public:
  KuFontInstance* getFont(int run) const { return get(run); }
};

// An integer per stretch: BiDi levels, or ICU script codes.
class ValueRuns : public KuRunArray<int> {
 public:
  int getValue(int run) const { return get(run); }
};

// An ICU locale ID per stretch ("th", "zh_TW", "en_US_POSIX").
class LocaleRuns : public KuRunArray<std::string> {
 public:
  const std::string& getLocale(int run) const { return get(run); }
};
