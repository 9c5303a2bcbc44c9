#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ku {

// What one input font may make, in one unit: entries (a point, a component
// record, a glyph pair, a class cell, a code point). Shared offsets, class
// tables and component trees let a few bytes state millions of entries, so
// every step that makes entries from what the input states charges them
// here, whatever the road; a step that would pass the allowance makes
// nothing more, and what it had made stays valid. The allowance follows the
// input's bytes: kInputEntriesFloor, and kInputEntriesPerByte for each
// byte. Real fonts state far less.
//
// A writer charges a copy of its font's budget, so that each road starts
// from the same allowance and writes the same bytes whatever was written
// before it. What a writer must expand (a decomposed outline, a kerning
// class listed pair by pair) is output: it is charged to the output's
// share, repeatBytes(), not here.
class InputBudget {
public:
  // A font made in memory: the floor.
  InputBudget() = default;
  explicit InputBudget(std::uint64_t inputBytes) : inputBytes_(inputBytes) {}

  // Counts `entries` and answers true when they fit what is left; else
  // counts nothing, keeps `what` (once) among what was left out and
  // answers false.
  bool charge(std::uint64_t entries, const std::string& what);

  std::uint64_t inputBytes() const { return inputBytes_; }
  std::uint64_t allowed() const;
  std::uint64_t spent() const { return spent_; }
  std::uint64_t left() const { return allowed() - spent_; }
  // The bytes an output may spend on repeating what the input states once
  // (a third of the 200 times its size an output is allowed), never less
  // than kRepeatBytesFloor.
  std::uint64_t repeatBytes() const { return repeatBytes(inputBytes_); }
  static std::uint64_t repeatBytes(std::uint64_t inputBytes);

  const std::vector<std::string>& leftOut() const { return leftOut_; }
  // One line for what was left out, if anything: "<road>: left out past
  // the N entries the input's M bytes allow: what, what".
  void log(const std::string& road) const;

private:
  std::uint64_t inputBytes_ = 0;
  std::uint64_t spent_ = 0;
  std::vector<std::string> leftOut_;
};

}  // namespace ku
