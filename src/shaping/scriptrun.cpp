/*
 * Walks the text one code point at a time and ends a run where a character's script conflicts with
 * the script settled so far. The stack of open brackets outlives each call, so a closing bracket
 * in a later run can still take its opener's script.
 */
#include "shaping/scriptrun.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

namespace {

// Common, Inherited and anything below them fit every script.
bool sameScript(UScriptCode a, UScriptCode b) {
  return a <= USCRIPT_INHERITED || b <= USCRIPT_INHERITED || a == b;
}

}  // namespace

ScriptRun::ScriptRun(const char16_t* chars, int start, int length)
    : chars_(chars), limit_(start + length), scriptStart_(start), scriptEnd_(start) {}

bool ScriptRun::next() {
  if (!chars_ || scriptEnd_ >= limit_) return false;
  scriptCode_ = USCRIPT_COMMON;
  // Brackets opened in this run before its script was known get the script
  // once it is.
  std::size_t unresolved = brackets_.size();
  for (scriptStart_ = scriptEnd_; scriptEnd_ < limit_;) {
    int index = scriptEnd_;
    UChar32 ch;
    U16_NEXT(chars_, index, limit_, ch);
    UErrorCode error = U_ZERO_ERROR;
    UScriptCode script = uscript_getScript(ch, &error);
    if (U_FAILURE(error)) script = USCRIPT_COMMON;
    const int bracketType = u_getIntPropertyValue(ch, UCHAR_BIDI_PAIRED_BRACKET_TYPE);
    bool closes = false;
    if (bracketType == U_BPT_CLOSE) {
      while (!brackets_.empty() && brackets_.back().closing != static_cast<char32_t>(ch)) brackets_.pop_back();
      if (unresolved > brackets_.size()) unresolved = brackets_.size();
      if (!brackets_.empty()) {
        script = brackets_.back().script;
        closes = true;
      }
    }
    if (!sameScript(scriptCode_, script)) break;  // the run ends before this character
    // The first real script settles the run, including the neutral characters before it.
    if (scriptCode_ <= USCRIPT_INHERITED && script > USCRIPT_INHERITED) {
      scriptCode_ = script;
      for (std::size_t i = unresolved; i < brackets_.size(); ++i) brackets_[i].script = scriptCode_;
      unresolved = brackets_.size();
    }
    if (bracketType == U_BPT_OPEN) {
      if (brackets_.size() == kBracketDepth) {
        brackets_.erase(brackets_.begin());
        if (unresolved > 0) --unresolved;
      }
      brackets_.push_back({static_cast<char32_t>(u_getBidiPairedBracket(ch)), scriptCode_});
    }
    // The opener is popped only once the run has accepted the closing bracket; if the run ends
    // before it, the next call reads that bracket again and needs the entry.
    if (closes) {
      brackets_.pop_back();
      if (unresolved > brackets_.size()) unresolved = brackets_.size();
    }
    scriptEnd_ = index;
  }
  return true;
}
