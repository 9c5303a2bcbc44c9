#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/matrix.h"
#include "model/object.h"
#include "model/options.h"
#include "model/package.h"
#include "postscript/pslimits.h"
#include "postscript/type1/afmdata.h"
#include "postscript/type1/t1exception.h"
#include "postscript/type1/t1fontdict.h"
#include "postscript/type1/t1source.h"

namespace ku {
class Contour;
class Font;
class Glyph;
class Layer;
class Style;
}  // namespace ku

namespace t1 {

// The names of the font dictionary the reader keeps for the loader.
struct T1Data {
  std::string fullName, fontName, familyName, weight;
};

// What the interpreter leaves about one glyph for the composite assembly.
struct ComponentRecord {
  bool isSeac = false;
  int32_t bchar = 0, achar = 0;
  double adx = 0, ady = 0, asb = 0;
  double sbx = 0;  // the glyph's own left side bearing
};

// Walks the dictionaries of a Type 1 font program into a FontDict.
// Failures that abandon the font throw t1::Exception.
class DictReader {
public:
  DictReader(ProgramSource& source, const ku::Options::T1Import& options) : src_(source), options_(options) {}
  // False when no token at all could be read.
  bool read(FontDict& dict);

private:
  void keyword(int32_t code, FontDict& dict);
  void readEncoding(FontDict& dict);
  bool readSubrs(FontDict& dict);
  void readCharStrings(FontDict& dict);
  // An array whose values become master 0's in blend mode: each value of
  // the plain form stands as an inner array of one value per master.
  bool readBlendable(std::vector<double>& out, bool single);
  void readDesignPositions(FontDict& dict);
  void readDesignMap(FontDict& dict);
  void refuseMultipleMaster() const;

  ProgramSource& src_;
  const ku::Options::T1Import& options_;
  bool inPrivate_ = false;
  bool fontInfoSeen_ = false;
  bool ignore_ = false;
  bool eexecSeen_ = false;
  int masters_ = 1;
  bool blend_ = false;
  bool charStringsRead_ = false;
  int braceDepth_ = 0;
};

// Runs Type 1 charstrings into glyphs of the font model.
class CharstringRunner {
public:
  static constexpr int kMaxDepth = ps::kType1SubroutineDepth;
  // Errors of the runner's own besides the exception codes that drop a
  // glyph (4007, 4008, 4011, 4018).
  static constexpr int32_t kErrorDepth = -1;
  static constexpr int32_t kErrorBudget = -2;
  static constexpr long kMaxFontOperators = ps::kType1FontOperators;

  CharstringRunner(const FontDict& dict, std::vector<ComponentRecord>& records);
  ~CharstringRunner();

  // The glyph of one charstring (bytes decrypted); null when it failed,
  // with error() telling why. `index` names its component record
  // (negative: none). Throws t1::Exception 4009 for a call of a subroutine
  // the font lacks and 4010 for a division by 0.
  ku::Ref<ku::Glyph> parseGlyph(const std::vector<uint8_t>& bytes, int index);
  int32_t error() const { return error_; }
  const char* errorText() const;

private:
  static constexpr int kStackSize = 24;

  void interpret(const std::vector<uint8_t>& bytes);
  bool need(int count);
  void push(double value);
  double pop();
  // Pops an argument count k and drops k operands.
  void dropOperands();
  void flushContour();
  // hsbw and sbw: advance, side-bearing point and current point.
  void setSideBearing(double sbx, double sby, double wx, double wy);
  void addNode(int kind);
  void moveTo(double dx, double dy);
  void lineTo(double dx, double dy);
  void curveTo(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3);
  void hint(double position, double width, bool horizontal);
  void callOtherSubr();
  void blend(int n);

  const FontDict& dict_;
  std::vector<ComponentRecord>& records_;
  // Subroutine number to its position in dict_.subrs (the first of a number).
  std::map<int32_t, std::size_t> subrIndex_;
  double stack_[kStackSize] = {};
  int count_ = 0;
  int32_t error_ = 0;
  int depth_ = 0;
  long operators_ = 0;
  long fontOperators_ = 0;
  int index_ = -1;
  ku::Glyph* glyph_ = nullptr;
  ku::Layer* layer_ = nullptr;
  std::unique_ptr<ku::Contour> contour_;
  double sbx_ = 0, sby_ = 0, x_ = 0, y_ = 0;
  int nodes_ = 0;
  bool flex_ = false;
  int flexCount_ = 0;
  double flexPoints_[7][2] = {};
  bool ended_ = false;
};

// Reads one Type 1 font program (PFB, PFA, or text with a binary eexec
// part) into the package's font and style.
class T1Parser {
public:
  T1Parser(ku::Package& package, std::istream* in);

  // True on success; false when the program holds no token. Failures that
  // abandon the font throw t1::Exception.
  bool parse(const ku::Options::T1Import& options);
  const T1Data& data() const { return data_; }
  const FontDict& dict() const { return dict_; }

private:
  void buildGlyphs(std::vector<ku::Ref<ku::Glyph>>& glyphs, std::vector<ComponentRecord>& records);
  void mapSymbolEncoding(std::vector<ku::Ref<ku::Glyph>>& glyphs) const;
  void assembleComposites(std::vector<ku::Ref<ku::Glyph>>& glyphs, const std::vector<ComponentRecord>& records,
                          const ku::Matrix& skew);
  void applyValues();

  std::istream* in_;
  ku::Font* font_;
  ku::Style* style_;
  T1Data data_;
  FontDict dict_;
  ku::Options::T1Import options_;
};

// The entry object the loader holds.
class Parser {
public:
  Parser(ku::Package& package, std::istream* in) : parser_(std::make_unique<T1Parser>(package, in)) {}
  bool isValid() const { return true; }
  bool parse(const ku::Options::T1Import& options) { return parser_->parse(options); }
  const std::string& fullName() const { return parser_->data().fullName; }
  const T1Data& data() const { return parser_->data(); }
  const FontDict& dict() const { return parser_->dict(); }

  // Metrics companions: AFM (false when "EndFontMetrics" never comes), PFM
  // and INF (false for a stream that is not good).
  static bool readAfm(std::istream& in, AFMData& data);
  static bool readPfm(std::istream& in, AFMData& data);
  static bool readInf(std::istream& in, AFMData& data);

private:
  std::unique_ptr<T1Parser> parser_;
};

}  // namespace t1
