#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace ku {

// Appends TrueType instructions to a byte buffer. It follows the part of the
// graphics state that the generated programs change (rounding state,
// projection and freedom vectors, rp0, whether IUP was written) so that a
// state-setting instruction is only written when the state changes.
//
// The start state is the interpreter's default at the start of a glyph
// program: vectors on the x axis, round to grid, rp0 = 0.
class HintProgram {
public:
  // Rounding states of setRound.
  enum Round : int {
    kRoundToHalfGrid = 0,    // RTHG
    kRoundToGrid = 1,        // RTG
    kRoundToDoubleGrid = 2,  // RTDG
    kRoundDownToGrid = 3,    // RDTG
    kRoundUpToGrid = 4,      // RUTG
    kRoundOff = 5,           // ROFF
  };
  // Axes of setVectors.
  enum Axis : int { kAxisY = 0, kAxisX = 1 };
  // The delta base that library function 0 sets; deltas are encoded
  // relative to it.
  static constexpr int kDeltaBase = 9;
  // Room kept so that glyph programs rarely reallocate.
  static constexpr std::size_t kReserve = 65520;

  HintProgram();
  virtual ~HintProgram();

  // Empty code, start state; the side buffer stays.
  void reset();

  void emitByte(std::uint8_t byte);
  // High byte first.
  void emitWord(std::uint16_t word);
  // PUSHB[0] b and PUSHB[1] b1 b2.
  void pushBytes(std::uint8_t b);
  void pushBytes(std::uint8_t b1, std::uint8_t b2);
  // PUSHW[n-1] with the n words (n = 1..8). A value outside the signed
  // 16-bit range cannot be pushed as written (PUSHW sign-extends): it is
  // written wrapped and the program is marked as not representable.
  void pushWords(std::initializer_list<int> words);

  void setRound(int kind);
  void setVectors(int axis);
  // -1 forgets the tracked rp0 without writing anything.
  void setRp0(int point);
  void emitMirp(int cvt, int point, bool setRp0, bool round, bool minDistance);
  void emitMdrp(int base, int point, bool round);
  void emitMdap(int point, bool round);
  void emitMiap(int cvt, int point, bool round);
  // IUP[y] IUP[x], once per program.
  void emitIup();
  // After code that moved rp0 on its own (both branches of a conditional).
  void trackRp0(int point) { rp0_ = point; }
  // Words written with emitWord that a push cannot hold.
  void markUnrepresentable() { representable_ = false; }

  void getCode(std::vector<std::uint8_t>& out) const { out = code_; }
  void getInstructions(std::vector<std::uint8_t>& out) const { out = code_; }
  const std::vector<std::uint8_t>& code() const { return code_; }
  std::size_t size() const { return code_.size(); }

  // Sets the code aside (and empties it) so that new code can go in front.
  void saveCode();
  void appendSavedCode();
  // Empty bytes leave the code as it is.
  void replaceCode(const std::vector<std::uint8_t>& bytes);

  // False once a pushed value did not fit a signed 16-bit word.
  bool representable() const { return representable_; }
  int roundState() const { return round_; }
  int rp0() const { return rp0_; }

protected:
  std::vector<std::uint8_t> side_;
  std::vector<std::uint8_t> code_;
  int round_ = kRoundToGrid;
  int freedom_ = kAxisX;
  int projection_ = kAxisX;
  int rp0_ = 0;
  bool iupDone_ = false;
  bool representable_ = true;
};

}  // namespace ku
