#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "hinting/truetype/ttcommand.h"
#include "hinting/truetype/ttinstructionsorter.h"
#include "hinting/truetype/ttpoint.h"
#include "model/hinting.h"
#include "model/options.h"
#include "model/point.h"
#include "model/transfer.h"

namespace ku {

class Layer;

// A stem hint turned into point indexes. second >= 0 is the point of the other
// edge; kLinkLowerOnly marks a link whose lower edge alone was found (or a
// bottom ghost), kLinkUpperOnly one whose upper edge alone was found (or a
// top ghost).
struct Link {
  std::int32_t first = 0;
  std::int32_t second = 0;
  bool operator==(const Link&) const = default;
};
inline constexpr int kLinkLowerOnly = -1;
inline constexpr int kLinkUpperOnly = -2;

// A zone at the current size: position in 1/64 pixel (whole pixels), height
// in whole pixels.
struct ZoneInt {
  std::int32_t position = 0;
  std::int32_t height = 0;
};

// A problem found when a command list was sorted.
struct ttProblem {
  std::int32_t kind = 0;     // kProblemLoop
  std::int32_t command = 0;  // position in the command list
  bool flag = false;
};
inline constexpr int kProblemLoop = 5;

// Sizes the bytecode compiler can express in a delta; stored deltas outside
// them are clamped to this range.
inline constexpr int kDeltaPpmMin = 9;
inline constexpr int kDeltaPpmMax = 56;
// Autohinting costs points x commands; larger glyphs keep their stored
// commands only.
inline constexpr int kAutohintPointLimit = 5000;

// (position, |width|) of a zone in whole font units, for the control values.
void zoneCvtValues(const Zone& zone, std::int32_t& position, std::int32_t& width);

// The working state of TrueType hinting for one font and one glyph at a time:
// the glyph's points, links from its stem hints, the font's zones and stems,
// the glyph's hint commands and their tables at one size. Not a bytecode
// interpreter. One instance per font and thread; copies share nothing.
class tthInstructionSorter;

class ttInterpreter : public Transfer {
 public:
  std::vector<std::unique_ptr<ttCommand>> commands;
  std::vector<ttProblem> problems;
  // The glyph's points in order as sent, trunc(font units) * 64. Changed
  // through the point events and clearGlyph only: hint keeps its own order
  // of them.
  std::vector<ttPoint> fontPoints;
  std::vector<Link> horizontalLinks;  // from stem hints of y positions
  std::vector<Link> verticalLinks;    // from stem hints of x positions
  std::vector<Zone> topZones;
  std::vector<Zone> bottomZones;
  std::vector<Stem> horizontalStems;  // widths along y, used by V commands
  std::vector<Stem> verticalStems;    // widths along x, used by H commands
  // The points at the current size in 1/64 pixel plus the two phantoms
  // (origin, advance) at positions n and n + 1.
  std::vector<ttPoint> currentPoints;
  // The current points as scaled, before any command ran.
  std::vector<ttPoint> unhintedPoints;
  std::vector<ZoneInt> topZoneTable;
  std::vector<ZoneInt> bottomZoneTable;
  std::vector<int> horizontalStemTable;  // whole pixels per horizontal stem
  std::vector<int> verticalStemTable;
  int upmInt = 0;
  double upm = 0;
  double ppm = 0;
  double centreX = 0;
  double centreY = 0;
  double xMin = 0;
  double yMin = 0;
  double xMax = 0;
  double yMax = 0;
  bool boxEmpty = true;
  Point advance;
  // Names the glyph in log lines; set by the caller (e.g. the glyph name).
  std::string glyphLabel;

  ttInterpreter() = default;
  ~ttInterpreter() override = default;
  // Copies the font and glyph state and clones the commands.
  ttInterpreter(const ttInterpreter& other);
  ttInterpreter& operator=(const ttInterpreter& other);

  // Events.
  bool contour_begin(bool open, int count) override;
  void move(const Point& p, bool flag) override;
  void line(const Point& p, bool flag) override;
  void off(const Point& p, bool flag) override;
  void curve(const Point& c1, const Point& c2, const Point& p, bool flag) override;
  bool shape_begin(const std::string& name, int contourCount, bool hasPicture) override;
  bool layer_begin(const std::string& name, bool firstFlag, bool secondFlag, int shapeCount) override;
  bool glyph_begin(const std::string& name, int index) override;
  void glyph_metrics(const Point& advance) override;
  void hint(double position, double width, bool yHint) override;
  bool font_begin(const std::string& name, int index) override;
  void font_value(int code, double value) override;
  void stem(double width, bool horizontal, bool skip, const std::string& name, const DeltaMap& ppms) override;
  void zone(double position, double width, bool top, bool skip, bool family, const std::string& name,
            const DeltaMap& deltas) override;
  void glyph_tth(const std::vector<char>& bytes) override;

  // A new command for a code, or null for codes that name no command.
  virtual std::unique_ptr<ttCommand> createCommand(int code);

  void clearCommands();
  // Empties commands, problems, font-unit and unhinted points and links.
  void clearGlyph();
  // Rebuilds the current and unhinted points at a size (< 0: keep the size).
  void scalePoints(double ppm);
  // Makes ppm the current size (< 0: keep it) and rebuilds the zone and stem
  // tables.
  void buildZoneTables(double ppm);
  // Runs the command list at a size (< 0: the current size): commands up to
  // code 21, the untouched-point pass on x and y, then the final deltas.
  void execute(bool sort, double ppm);
  // First and last index of the contour of current point i.
  void contourRange(int i, int& start, int& end) const;
  // Sets a stem to -1 when the distance (1/64 font unit) does not fit it.
  void checkVerticalStem(int& stem, int distance) const;
  void checkHorizontalStem(int& stem, int distance) const;
  // Font-unit point i (times 64); the phantoms n and n + 1 are the origin and
  // the advance, anything else the origin.
  ttPoint fontUnitPoint(int i) const;

  // Whether every index of a command lies inside the points (with the two
  // phantoms), zones and stems, and its values inside their ranges. `why`
  // gets a short reason when not.
  bool commandIsValid(const ttCommand& command, std::string* why = nullptr) const;
  // Appends a command when it is valid; otherwise deletes it and counts it
  // for the glyph's log line. Returns whether it was appended.
  bool addCommand(std::unique_ptr<ttCommand> command);
  // Writes one log line naming the glyph when commands were dropped since the
  // last call, and resets the count.
  void logDroppedCommands();
  int droppedCommands() const { return dropped_; }

  // Command streams.
  void readCommands(const std::vector<char>& stream, int shift);
  void readCommands(const std::uint8_t* data, std::size_t length, int shift);
  // attributes: null-terminated array of name, value, name, value, ...
  void readXMLCommand(const char** attributes, const Layer& layer);
  void writeCommands(std::vector<char>& out);
  void expandDeltas();
  void sortCommands();

  // Autohinting (defined with the autohinter).
  // Makes the glyph's hint commands from its outline; false, with none
  // made, for a glyph of more than kAutohintPointLimit points (the caller
  // names such glyphs).
  bool autohint(const Options::TTAutohint& options);
  int contourDistance(int a, int b) const;
  int nearDoubleLinkV(const ttCommand& c, int p, double y, double tol) const;
  int nearDoubleLinkH(const ttCommand& c, int p, double x, double tol) const;
  bool isOnEdge(int p, bool vertical) const;
  bool isCurvePoint(int p) const;
  int findStem(bool horizontalDirection, double dx, double dy) const;
  void addCounterDeltasH(int stem, int a, int b, int xa, int xb, bool left, bool right);

 private:
  void addPoint(const Point& p, bool onCurve, bool contourStart);
  // The on-curve points by x (0) or y (1) coordinate, then index, made on
  // the first hint after the points changed.
  const std::vector<std::pair<std::int32_t, std::int32_t>>& onCurveOrder(int axis);
  void untouchedPass(bool vertical);
  void sortPass(bool vertical);

  int dropped_ = 0;
  std::vector<std::pair<std::int32_t, std::int32_t>> onCurveOrder_[2];
  // The number of points each order was made from; -1 when it is stale.
  long long orderedPoints_[2] = {-1, -1};
  // sortPass's sorter and lists, kept for their room from pass to pass and
  // glyph to glyph; a copy starts without them.
  std::unique_ptr<tthInstructionSorter> sorter_;
  std::vector<int> sortOrder_, newPosition_;
  std::vector<std::unique_ptr<ttCommand>> sortedCommands_;
};

// The sorter of a command list: writes the command positions it outputs into
// an order array from a start position on and collects the commands caught in
// dependency loops.
class tthInstructionSorter : public ttInstructionSorter {
 public:
  tthInstructionSorter(int listCount, ttInterpreter& interpreter);
  // Empties the sorter and its output for a pass over `listCount` lists.
  void reset(int listCount);

  ttInterpreter* interpreter;
  int* order = nullptr;  // the output order array, owned by the caller
  int start = 0;
  int count = 0;
  // Per loop found: the value of the first instruction of the list.
  std::vector<int> loops;

 protected:
  void outLoop(int list) override;
  void outInstruction(const Instruction& instruction) override;
};

}  // namespace ku
