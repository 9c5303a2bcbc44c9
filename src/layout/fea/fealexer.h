#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ot_layout::fea {

// Limits of feature-file input: text comes from font sources and from the
// files they include, so nesting and size are bounded.
inline constexpr int kMaxIncludeDepth = 50;
inline constexpr std::size_t kMaxFeatureTextBytes = 32u << 20;  // one file
inline constexpr std::size_t kMaxTotalFeatureTextBytes = 128u << 20;
// Glyph ranges and ligature component products larger than this are refused.
inline constexpr std::size_t kMaxExpansion = 65536;

// A copy of `text` without control characters, for quoting font-provided
// text in messages.
std::string printable(const std::string& text);

struct Token {
  enum Kind { kEnd, kName, kEscapedName, kClassName, kNumber, kFloat, kString, kSymbol };
  Kind kind = kEnd;
  std::string text;  // name without backslash or @; string without quotes
  long value = 0;    // kNumber
  double real = 0;   // kFloat and kNumber
  char symbol = 0;   // kSymbol
  std::string file;  // where the token starts
  int line = 0;
};

// Raised by the lexer and parser after an [E] message that ends the
// compilation (syntax errors, refused includes).
struct FeaSyntaxError {};

// Where the lexer gets included files and sends its error messages.
struct LexerHost {
  // Resolves and reads an included file named `name` from a file in
  // `folder`; false with an [E] message sent when it cannot.
  std::function<bool(const std::string& name, const std::string& folder, std::string& text, std::string& path,
                     std::string& pathFolder)>
      include;
  std::function<void(int type, const std::string& text)> message;
};

// Splits feature-file text into tokens. `include(FILE)` statements are
// replaced by the tokens of the included file; every token knows the file
// and line it came from.
class Lexer {
public:
  Lexer(LexerHost host, std::string text, std::string name, std::string folder);

  Token next();
  const Token& peek();
  // File name and line of the last token read (for error messages).
  const std::string& file() const { return lastFile_; }
  int line() const { return lastLine_; }
  // Sends an [E] message with the position and raises FeaSyntaxError.
  [[noreturn]] void error(const std::string& text);
  [[noreturn]] void errorAt(const Token& token, const std::string& text);

private:
  struct Source {
    std::string text;
    std::string name;
    std::string folder;
    std::size_t pos = 0;
    int line = 1;
  };
  Token scan();
  Token scanOne(Source& source);
  void startInclude(Source& source, const Token& at);

  LexerHost host_;
  std::vector<Source> stack_;
  std::size_t totalBytes_ = 0;
  bool peeked_ = false;
  Token peekToken_;
  std::string lastFile_;
  int lastLine_ = 0;
};

}  // namespace ot_layout::fea
