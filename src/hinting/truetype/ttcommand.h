#pragma once

#include <algorithm>
#include <array>
#include <initializer_list>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace ku {

class ttInterpreter;

// The code of a TrueType hint command. Codes 9-12 and 15-19 name no command.
using CommandCode = int;

enum : CommandCode {
  kCmdAlignTop = 1,
  kCmdAlignBottom = 2,
  kCmdSingleLinkH = 3,
  kCmdSingleLinkV = 4,
  kCmdDoubleLinkH = 5,
  kCmdDoubleLinkV = 6,
  kCmdAlignH = 7,
  kCmdAlignV = 8,
  kCmdInterpolateH = 13,
  kCmdInterpolateV = 14,
  kCmdMiddleDeltaH = 20,
  kCmdMiddleDeltaV = 21,
  kCmdFinalDeltaH = 22,
  kCmdFinalDeltaV = 23,
};

// One past the largest command code.
inline constexpr int kCommandCodeLimit = 24;

// The stem parameter of a link: no stem (the link keeps its distance), or a
// rounded distance of at least a pixel without a stem.
inline constexpr int kStemNone = -1;
inline constexpr int kStemRound = -2;

// Code to short and long name; empty for codes that name no command. The
// tables are constants: commands are made on worker threads.
inline constexpr std::array<std::string_view, kCommandCodeLimit> commandAbbreviations = {
    "", "at", "ab", "sh", "sv", "dh", "dv", "ah", "av", "", "", "", "", "ih", "iv", "", "", "", "", "", "mh", "mv", "fh",
    "fv"};
inline constexpr std::array<std::string_view, kCommandCodeLimit> commandNames = {"",
                                                                                  "alignt",
                                                                                  "alignb",
                                                                                  "singleh",
                                                                                  "singlev",
                                                                                  "doubleh",
                                                                                  "doublev",
                                                                                  "alignh",
                                                                                  "alignv",
                                                                                  "",
                                                                                  "",
                                                                                  "",
                                                                                  "",
                                                                                  "interpolateh",
                                                                                  "interpolatev",
                                                                                  "",
                                                                                  "",
                                                                                  "",
                                                                                  "",
                                                                                  "",
                                                                                  "mdeltah",
                                                                                  "mdeltav",
                                                                                  "fdeltah",
                                                                                  "fdeltav"};

// Long name to code: the XML vocabulary of hint commands.
struct CommandCodeTable {
  // The code of a long name, or -1 (short names are not accepted).
  int find(std::string_view longName) const;
};
inline constexpr CommandCodeTable commandCodes{};

// The parameter count of a code (2, 3 or 4), or 0 when it names no command.
int commandParamCount(CommandCode code);

// Renumbers the points of a stored command stream (the form writeCommands
// makes): point p below nodePoints.size() becomes nodePoints[p], and the two
// phantoms after them become pointCount and pointCount + 1. A command with a
// point that maps to -1, or beyond the phantoms, or cut short, is left out;
// returns how many were. The order of the commands stays.
int renumberCommandPoints(std::vector<char>& stream, const std::vector<std::int32_t>& nodePoints, int pointCount);

// "round" 0, "left" 1, "right" 2, "center" 3, "double" 4, else -1.
int alignKindFromName(std::string_view text);
// Negative kinds give ""; 1-4 their names; 0 and anything above 4 "round".
std::string alignKindName(int kind);
// "true" gives a rounded link without a stem (-2), anything else no stem (-1).
int stemFromRoundAttribute(std::string_view text);

// The parameters of a command, at most four, held in the command itself:
// a command is made for every link of every glyph, and a list of its own
// cost an allocation each time.
class CommandParams {
 public:
  static constexpr std::size_t kCapacity = 4;
  using value_type = int;
  using iterator = int*;
  using const_iterator = const int*;

  CommandParams() = default;
  CommandParams(std::initializer_list<int> values) { *this = values; }
  // Takes the first kCapacity values.
  CommandParams& operator=(std::initializer_list<int> values) {
    size_ = 0;
    for (int v : values)
      if (size_ < kCapacity) values_[size_++] = v;
    for (std::size_t k = size_; k < kCapacity; ++k) values_[k] = 0;
    return *this;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // New entries get `value`; the size stops at kCapacity.
  void resize(std::size_t count, int value = 0) {
    count = std::min(count, kCapacity);
    for (std::size_t k = size_; k < count; ++k) values_[k] = value;
    for (std::size_t k = count; k < kCapacity; ++k) values_[k] = 0;
    size_ = count;
  }
  int& operator[](std::size_t k) { return values_[k]; }
  int operator[](std::size_t k) const { return values_[k]; }
  int* begin() { return values_.data(); }
  int* end() { return values_.data() + size_; }
  const int* begin() const { return values_.data(); }
  const int* end() const { return values_.data() + size_; }
  // Entries past the size are kept 0, so the whole arrays compare.
  bool operator==(const CommandParams&) const = default;

 private:
  std::array<int, kCapacity> values_{};
  std::size_t size_ = 0;
};

// One TrueType hinting step as a designer states it. Point parameters are
// indexes into the interpreter's current points (outline points, then the two
// phantoms); zones and stems index the interpreter's lists.
class ttCommand {
 public:
  CommandCode code = 0;
  CommandParams params;
  // The outline node names of the point parameters, by parameter position,
  // when read from XML; empty otherwise (a command is made for every link
  // of every glyph, and names are rare).
  std::vector<std::string> names;
  // Position in the glyph's list when it was last numbered for sorting.
  int order = 0;

  virtual ~ttCommand() = default;

  // Sets the code and gives params `count` entries (new ones 0, four at
  // most); names are left as they are.
  virtual void init(CommandCode code, int count);
  // Runs the command on the interpreter's current points at its size.
  virtual void execute(ttInterpreter& interpreter) = 0;
  // p is a point the command measures from.
  virtual bool isBasePoint(int p) const;
  // p is a point the command places.
  virtual bool isTouchedPoint(int p) const;
  virtual bool isHorizontal() const = 0;
  virtual bool isVertical() const = 0;
  virtual bool isDelta() const { return false; }
  virtual bool isFinalDelta() const { return false; }
  virtual bool isAlign() const { return false; }
  virtual bool isLink() const { return false; }
  // Position of the stem (zone) in params, or -1.
  virtual int stemIndex() const { return -1; }
  virtual int zoneIndex() const { return -1; }
  // How many leading params are point indexes.
  virtual int nodesCount() const { return 1; }
  // Drops a stem that does not fit the link's points.
  virtual void testParams(ttInterpreter& interpreter);
  // Adds shift to each point parameter.
  virtual void nodeShift(int shift);
  // Writes the command's XML attributes (escaped), then "/>" and a line end.
  virtual void render2XML(std::ostream& out, const ttInterpreter& interpreter) const;

  // A fresh command of the same class with the same params, names and order.
  std::unique_ptr<ttCommand> clone() const;

  int param(int i) const { return i >= 0 && i < static_cast<int>(params.size()) ? params[i] : 0; }

 protected:
  ttCommand() = default;
  ttCommand(const ttCommand&) = default;
  ttCommand& operator=(const ttCommand&) = default;
};

// The base of every concrete command: adds the stem checks.
class ttCommandBasic : public ttCommand {
 public:
  // Drops the stem (sets -1) when the font-unit x distance of the link's
  // points (params 1 minus 0) does not fit the vertical stem.
  virtual void testStemH(ttInterpreter& interpreter);
  // The same on y with the horizontal stems.
  virtual void testStemV(ttInterpreter& interpreter);
};

// params: point, zone.
class ttCommandAlignTop : public ttCommandBasic {
 public:
  ttCommandAlignTop();
  ttCommandAlignTop(int point, int zone);
  void execute(ttInterpreter& interpreter) override;
  bool isTouchedPoint(int p) const override;
  bool isHorizontal() const override { return false; }
  bool isVertical() const override { return true; }
  bool isAlign() const override { return true; }
  int zoneIndex() const override { return 1; }
  void render2XML(std::ostream& out, const ttInterpreter& interpreter) const override;
};

// params: point, zone.
class ttCommandAlignBottom : public ttCommandAlignTop {
 public:
  ttCommandAlignBottom();
  ttCommandAlignBottom(int point, int zone);
};

// params: point, align.
class ttCommandAlignH : public ttCommandBasic {
 public:
  ttCommandAlignH();
  ttCommandAlignH(int point, int align);
  void execute(ttInterpreter& interpreter) override;
  bool isTouchedPoint(int p) const override;
  bool isHorizontal() const override { return code == kCmdAlignH; }
  bool isVertical() const override { return code != kCmdAlignH; }
  bool isAlign() const override { return true; }
  void render2XML(std::ostream& out, const ttInterpreter& interpreter) const override;
};

// params: point, align.
class ttCommandAlignV : public ttCommandAlignH {
 public:
  ttCommandAlignV();
  ttCommandAlignV(int point, int align);
};

// params: base point, linked point, stem, align.
class ttCommandSingleLinkH : public ttCommandBasic {
 public:
  ttCommandSingleLinkH();
  ttCommandSingleLinkH(int base, int linked, int stem, int align);
  void execute(ttInterpreter& interpreter) override;
  bool isBasePoint(int p) const override;
  bool isTouchedPoint(int p) const override;
  bool isHorizontal() const override { return code == kCmdSingleLinkH; }
  bool isVertical() const override { return code != kCmdSingleLinkH; }
  bool isLink() const override { return true; }
  int stemIndex() const override { return 2; }
  int nodesCount() const override { return 2; }
  void testParams(ttInterpreter& interpreter) override;
  void render2XML(std::ostream& out, const ttInterpreter& interpreter) const override;
};

class ttCommandSingleLinkV : public ttCommandSingleLinkH {
 public:
  ttCommandSingleLinkV();
  ttCommandSingleLinkV(int base, int linked, int stem, int align);
};

// params: point 1, point 2, stem.
class ttCommandDoubleLinkH : public ttCommandBasic {
 public:
  ttCommandDoubleLinkH();
  ttCommandDoubleLinkH(int point1, int point2, int stem);
  void execute(ttInterpreter& interpreter) override;
  bool isTouchedPoint(int p) const override;
  bool isHorizontal() const override { return code == kCmdDoubleLinkH; }
  bool isVertical() const override { return code != kCmdDoubleLinkH; }
  bool isLink() const override { return true; }
  int stemIndex() const override { return 2; }
  int nodesCount() const override { return 2; }
  void testParams(ttInterpreter& interpreter) override;
  void render2XML(std::ostream& out, const ttInterpreter& interpreter) const override;
};

class ttCommandDoubleLinkV : public ttCommandDoubleLinkH {
 public:
  ttCommandDoubleLinkV();
  ttCommandDoubleLinkV(int point1, int point2, int stem);
};

// params: point, reference 1, reference 2, align.
class ttCommandInterpolateH : public ttCommandBasic {
 public:
  ttCommandInterpolateH();
  ttCommandInterpolateH(int point, int reference1, int reference2, int align);
  void execute(ttInterpreter& interpreter) override;
  bool isBasePoint(int p) const override;
  bool isTouchedPoint(int p) const override;
  bool isHorizontal() const override { return code == kCmdInterpolateH; }
  bool isVertical() const override { return code != kCmdInterpolateH; }
  int nodesCount() const override { return 3; }
  void render2XML(std::ostream& out, const ttInterpreter& interpreter) const override;
};

class ttCommandInterpolateV : public ttCommandInterpolateH {
 public:
  ttCommandInterpolateV();
  ttCommandInterpolateV(int point, int reference1, int reference2, int align);
};

// params: point, delta (eighths of a pixel, -8..-1 or 1..8), ppm1, ppm2
// (inclusive range of sizes). Middle deltas run before the untouched-point
// pass and count as touching; final deltas run after it.
class ttCommandMiddleDeltaH : public ttCommandBasic {
 public:
  ttCommandMiddleDeltaH();
  ttCommandMiddleDeltaH(int point, int delta, int ppm1, int ppm2);
  void execute(ttInterpreter& interpreter) override;
  bool isHorizontal() const override { return code == kCmdMiddleDeltaH || code == kCmdFinalDeltaH; }
  bool isVertical() const override { return !isHorizontal(); }
  bool isDelta() const override { return true; }
  bool isFinalDelta() const override { return code == kCmdFinalDeltaH || code == kCmdFinalDeltaV; }
  void render2XML(std::ostream& out, const ttInterpreter& interpreter) const override;
};

class ttCommandMiddleDeltaV : public ttCommandMiddleDeltaH {
 public:
  ttCommandMiddleDeltaV();
  ttCommandMiddleDeltaV(int point, int delta, int ppm1, int ppm2);
};

class ttCommandFinalDeltaH : public ttCommandMiddleDeltaH {
 public:
  ttCommandFinalDeltaH();
};

class ttCommandFinalDeltaV : public ttCommandMiddleDeltaH {
 public:
  ttCommandFinalDeltaV();
};

// A new command of the class of a code with its parameter count, all
// parameters 0; null for codes that name no command.
std::unique_ptr<ttCommand> makeCommand(CommandCode code);

}  // namespace ku
