#include "model/style.h"

#include <cctype>
#include <climits>
#include <cmath>

#include "model/namehelpers.h"
#include "model/stylenames.h"
#include "model/transfer.h"

namespace ku {

namespace {

// A class value truncated toward zero; NaN and out-of-range values are
// brought into the int range instead of being undefined.
int truncatedClass(double v) {
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(v);
}

}  // namespace

// --- Names -----------------------------------------------------------------

std::string Style::Names::getName(int nameId) const { return getName(nameIdKeyword(nameId)); }

std::string Style::Names::getName(const std::string& keyword) const {
  if (keyword.empty()) return std::string();
  auto it = byKeyword.find(keyword);
  return it != byKeyword.end() ? it->second.get() : std::string();
}

int Style::Names::parseWidth(const std::string& text, bool monospaced) {
  width = "Normal";
  int length = 0, value = 0;
  findWidthWord(text, length, value);
  if (value == 0) return 0;
  width = widthName(value, monospaced);
  return value;
}

int Style::Names::parseWeight(const std::string& text) {
  weight = "Regular";
  int length = 0, value = 0;
  if (findWeightWord(text, length, value) < 0) return 0;
  weight = weightName(value);
  return value;
}

void Style::Names::parseOther(const std::string& text) {
  if (text.empty()) return;
  const std::string rest = removeStyleWords(text);
  other.clear();
  for (char c : rest) {
    if (std::isalpha(static_cast<unsigned char>(c))) other += c;
  }
}

// --- Metrics ---------------------------------------------------------------

void Style::Metrics::init(double u) {
  unitsPerEm = u;
  ascender = 0.75 * u;
  descender = -0.25 * u;
  lineGap = 0;
  safeTop = 0.75 * u;
  safeBottom = 0.25 * u;
  capHeight = 0.75 * u;
  xHeight = 0.5 * u;
  widthClass = 5;
  weightClass = 400;
  italicAngle = 0;
  underlinePosition = -0.1 * u;
  underlineThickness = 0.05 * u;
}

void Style::Metrics::setUnitsPerEm(double n) {
  if (n == unitsPerEm) return;
  const double k = n / unitsPerEm;
  unitsPerEm = n;
  for (double* v : {&ascender, &descender, &lineGap, &safeTop, &safeBottom, &capHeight, &xHeight,
                    &underlinePosition, &underlineThickness}) {
    *v *= k;
  }
  matrix.multiply(Matrix::scaling(k, k));
  for (auto& entry : values) entry.second *= k;
}

bool Style::Metrics::getValue(const std::string& key, double& out) const {
  auto it = values.find(key);
  if (it == values.end()) return false;
  out = it->second;
  return true;
}

void Style::Metrics::transfer(Transfer* t) const {
  if (!t) return;
  t->font_value(0, unitsPerEm);
  t->font_value(1, ascender);
  t->font_value(2, descender);
  t->font_value(3, lineGap);
  t->font_value(4, safeTop);
  t->font_value(5, safeBottom);
  t->font_value(7, capHeight);
  t->font_value(6, xHeight);
  t->font_value(10, widthClass);
  t->font_value(9, weightClass);
  t->font_value(8, italicAngle);
  t->font_value(11, underlinePosition);
  t->font_value(12, underlineThickness);
  for (const auto& [key, value] : values) t->font_value(key, value);
  // The style matrix goes out even when it is the identity.
  t->matrix(matrix);
}

// --- Coding ----------------------------------------------------------------

void Style::Coding::resetRanges() {
  encodingKind = 0;
  unicodeRanges.assign(128, false);
  codePages.assign(64, false);
}

// --- Style -----------------------------------------------------------------

std::string Style::fullName() const {
  if (!names.fullName.empty()) return names.fullName;
  std::string result = names.family;
  if (!names.family.empty() && !names.style.empty() && names.style != "Regular") {
    result += ' ';
    result += names.style;
  }
  return result;
}

bool Style::getValue(const std::string& key, int& out) const {
  auto it = values.find(key);
  if (it == values.end()) return false;
  out = it->second;
  return true;
}

void Style::completeNames() {
  // Each step builds its naming record from the style as it stands, so later
  // names see the ones filled before them.
  // A font without a family (an SVG font's empty font-family) is
  // "Untitled" in every name built from it, as in the window and the
  // folder named after it.
  if (names.family.find_first_not_of(" \t\r\n") == std::string::npos) names.family = "Untitled";
  if (names.legacyFamily.empty()) names.legacyFamily = Target(*this).legacyFamilyName(31);
  if (names.slope.empty()) names.slope = metrics.italicAngle == 0 ? "Plain" : "Italic";
  if (names.weight.empty()) names.weight = weightName(truncatedClass(metrics.weightClass));
  if (names.width.empty()) names.width = widthName(truncatedClass(metrics.widthClass), false);
  if (names.style.empty()) names.style = Target(*this).styleName(31);
  if (names.fullName.empty()) names.fullName = Target(*this).fullName(31);
  if (names.postScriptName.empty()) names.postScriptName = Target(*this).postScriptName(29);
  if (names.version.empty()) names.version = "1.0";
}

}  // namespace ku
