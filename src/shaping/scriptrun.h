#pragma once

#include <unicode/uscript.h>

#include <vector>

// Splits text into runs of one script. Common and Inherited characters
// (spaces, digits, punctuation, combining marks) join the run they are in;
// a closing bracket takes the script its opening bracket was given, so a
// pair stays in one script (the last 32 open brackets are remembered).
class ScriptRun {
 public:
  ScriptRun(const char16_t* chars, int start, int length);

  // Moves to the next run; false at the end of the text.
  bool next();
  int getScriptStart() const { return scriptStart_; }
  int getScriptEnd() const { return scriptEnd_; }
  UScriptCode getScriptCode() const { return scriptCode_; }

  static constexpr std::size_t kBracketDepth = 32;

 private:
  struct OpenBracket {
    char32_t closing;
    UScriptCode script;
  };
  const char16_t* chars_;
  int limit_;
  int scriptStart_;
  int scriptEnd_;
  UScriptCode scriptCode_ = USCRIPT_INVALID_CODE;
  std::vector<OpenBracket> brackets_;
};
