/*
 * Turns feature-file text into tokens, one at a time, and splices included files into the stream.
 * The open files form a stack of sources, each with its own position and line: tokens come from
 * the top one, an include pushes another, and reaching its end drops back to the file that
 * included it. One token of lookahead sits in front of that. Errors go to the host with the
 * position last recorded and then leave by exception, so code that finds one records the position
 * first.
 */
#include "layout/fea/fealexer.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace ot_layout::fea {

namespace {

// The cast matters: isalpha is undefined for negative values, which bytes from 0x80 up have where
// char is signed. Digits and '-' count only after the first character, so "-5" scans as a number
// and "a-5" as one name.
bool isNameStart(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '+' || c == '*' || c == ':' || c == '.' ||
         c == '^' || c == '~' || c == '!';
}
bool isNameChar(char c) { return isNameStart(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '-'; }
bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

std::string printable(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    // Compared as unsigned, so bytes from 0x80 up are kept and UTF-8 text survives.
    if (u < 0x20 || u == 0x7F) continue;
    out += c;
  }
  return out;
}

Lexer::Lexer(LexerHost host, std::string text, std::string name, std::string folder) : host_(std::move(host)) {
  totalBytes_ = text.size();
  // This bottom source is never popped, so stack_ always has a top.
  stack_.push_back(Source{std::move(text), std::move(name), std::move(folder)});
  lastFile_ = stack_.back().name;
  lastLine_ = 1;
}

void Lexer::error(const std::string& text) {
  host_.message(2, printable(text) + " [" + printable(lastFile_) + " line " + std::to_string(lastLine_) + "]");
  throw FeaSyntaxError{};
}

void Lexer::errorAt(const Token& token, const std::string& text) {
  lastFile_ = token.file;
  lastLine_ = token.line;
  error(text);
}

// The reference points into the lexer's own slot. The following next() moves the text out of it,
// so copy what is needed after that.
const Token& Lexer::peek() {
  if (!peeked_) {
    // The position of the last token read stays that of the token before.
    const std::string file = lastFile_;
    const int line = lastLine_;
    peekToken_ = scan();
    lastFile_ = file;
    lastLine_ = line;
    peeked_ = true;
  }
  return peekToken_;
}

Token Lexer::next() {
  Token token;
  if (peeked_) {
    peeked_ = false;
    token = std::move(peekToken_);
  } else {
    token = scan();
  }
  lastFile_ = token.file;
  lastLine_ = token.line;
  return token;
}

// The end of an included file is swallowed here. Only the end of the outermost file is returned,
// and it is returned again on each further call.
Token Lexer::scan() {
  for (;;) {
    Source& source = stack_.back();
    Token token = scanOne(source);
    if (token.kind == Token::kEnd) {
      if (stack_.size() == 1) return token;
      stack_.pop_back();
      continue;
    }
    // Only an unescaped name counts, so \include can still name a glyph. After the push the loop
    // goes on with the included file's first token.
    if (token.kind == Token::kName && token.text == "include") {
      startInclude(stack_.back(), token);
      continue;
    }
    return token;
  }
}

void Lexer::startInclude(Source& source, const Token& at) {
  lastFile_ = at.file;
  lastLine_ = at.line;
  const std::string& t = source.text;
  auto skipBlanks = [&] {
    while (source.pos < t.size() && std::isspace(static_cast<unsigned char>(t[source.pos]))) {
      if (t[source.pos] == '\n') ++source.line;
      ++source.pos;
    }
  };
  skipBlanks();
  if (source.pos >= t.size() || t[source.pos] != '(') error("Expected '(' after include");
  const std::size_t start = ++source.pos;
  while (source.pos < t.size() && t[source.pos] != ')' && t[source.pos] != '\n') ++source.pos;
  if (source.pos >= t.size() || t[source.pos] != ')') error("Expected ')' closing the include file name");
  std::string name = t.substr(start, source.pos - start);
  ++source.pos;
  // Blanks around the name are not part of it.
  while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.pop_back();
  name.erase(0, name.find_first_not_of(" \t"));
  skipBlanks();
  if (source.pos < t.size() && t[source.pos] == ';') ++source.pos;
  // The stack already holds the including file, so the outermost file plus 50 nested includes is
  // the deepest allowed. This also stops a file that includes itself.
  if (static_cast<int>(stack_.size()) > kMaxIncludeDepth)
    error("Includes nested deeper than " + std::to_string(kMaxIncludeDepth) + " files: " + name);
  std::string text, path, folder;
  // The host has sent its own message by then, so only the exception is raised.
  if (!host_.include(name, source.folder, text, path, folder)) throw FeaSyntaxError{};
  if (text.size() > kMaxFeatureTextBytes || totalBytes_ + text.size() > kMaxTotalFeatureTextBytes)
    error("Included feature text is too large: " + name);
  // Not reduced when a file ends: the limit covers everything read, so a file included twice
  // counts twice.
  totalBytes_ += text.size();
  // The push may reallocate the stack and leave source and t dangling, so it has to stay the last
  // step. scan() fetches the top anew in each round for the same reason.
  stack_.push_back(Source{std::move(text), std::move(path), std::move(folder)});
}

Token Lexer::scanOne(Source& source) {
  const std::string& t = source.text;
  std::size_t& p = source.pos;
  // Blanks and comments.
  for (;;) {
    while (p < t.size() && std::isspace(static_cast<unsigned char>(t[p]))) {
      if (t[p] == '\n') ++source.line;
      ++p;
    }
    if (p < t.size() && t[p] == '#') {
      while (p < t.size() && t[p] != '\n') ++p;
      continue;
    }
    break;
  }
  Token token;
  token.file = source.name;
  token.line = source.line;
  if (p >= t.size()) return token;
  const char c = t[p];
  if (c == '"') {
    const std::size_t start = ++p;
    while (p < t.size() && t[p] != '"') {
      if (t[p] == '\n') ++source.line;
      ++p;
    }
    if (p >= t.size()) {
      // The report names the line where the string opens, since the scan itself has run to the end
      // of the text.
      lastFile_ = token.file;
      lastLine_ = token.line;
      error("Unterminated string");
    }
    token.kind = Token::kString;
    token.text = t.substr(start, p - start);
    ++p;
    return token;
  }
  if (c == '\\' && p + 1 < t.size() && isDigit(t[p + 1])) {
    // A CID, named the way CID-keyed glyph names are.
    const std::size_t start = ++p;
    while (p < t.size() && isDigit(t[p])) ++p;
    char name[32];
    // The number is padded to five digits: \123 becomes "cid00123". Nine digits fit a 32-bit long.
    std::snprintf(name, sizeof name, "cid%05ld", std::strtol(t.substr(start, std::min<std::size_t>(p - start, 9)).c_str(), nullptr, 10));
    token.kind = Token::kEscapedName;
    token.text = name;
    return token;
  }
  if (c == '\\' || c == '@' || isNameStart(c)) {
    token.kind = c == '\\' ? Token::kEscapedName : c == '@' ? Token::kClassName : Token::kName;
    const std::size_t start = (c == '\\' || c == '@') ? p + 1 : p;
    p = start;
    while (p < t.size() && isNameChar(t[p])) ++p;
    token.text = t.substr(start, p - start);
    if (token.text.empty()) {
      lastFile_ = token.file;
      lastLine_ = token.line;
      error(std::string("Expected a name after '") + c + "'");
    }
    return token;
  }
  if (isDigit(c) || (c == '-' && p + 1 < t.size() && isDigit(t[p + 1]))) {
    const std::size_t start = p;
    if (c == '-') ++p;
    if (t.compare(p, 2, "0x") == 0 || t.compare(p, 2, "0X") == 0) {
      p += 2;
      const std::size_t digits = p;
      while (p < t.size() && std::isxdigit(static_cast<unsigned char>(t[p]))) ++p;
      token.kind = Token::kNumber;
      token.value = std::strtol(t.substr(digits, std::min<std::size_t>(p - digits, 8)).c_str(), nullptr, 16);
      if (c == '-') token.value = -token.value;
      token.real = static_cast<double>(token.value);
      return token;
    }
    while (p < t.size() && isDigit(t[p])) ++p;
    token.kind = Token::kNumber;
    // The point counts only with a digit behind it: "1.5" is a float, while "1." ends the number
    // before the point.
    if (p + 1 < t.size() && t[p] == '.' && isDigit(t[p + 1])) {
      ++p;
      while (p < t.size() && isDigit(t[p])) ++p;
      token.kind = Token::kFloat;
    }
    token.text = t.substr(start, p - start);
    token.real = std::strtod(token.text.c_str(), nullptr);
    // Only a number of at most 12 characters is taken; a longer one would
    // not fit a long (20 digits) before its range is checked.
    token.value = token.text.size() > 12 ? 0 : static_cast<long>(token.real);
    if (token.text.size() > 12) {
      lastFile_ = token.file;
      lastLine_ = token.line;
      error("Number out of range: " + token.text);
    }
    return token;
  }
  token.kind = Token::kSymbol;
  token.symbol = c;
  token.text = std::string(1, c);
  ++p;
  return token;
}

}  // namespace ot_layout::fea
