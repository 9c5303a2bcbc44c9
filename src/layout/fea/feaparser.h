#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "layout/fea/feabuilder.h"
#include "layout/fea/fealexer.h"
#include "layout/valuerecord.h"

namespace ot_layout::fea {

struct ParserHost {
  // Whether the font has a glyph of this name.
  std::function<bool(const std::string& name)> hasGlyph;
  // The layout glyph id of a name; a name the font lacks is reported and
  // still gets an id.
  std::function<std::uint32_t(const std::string& name)> glyphId;
  std::function<void(int type, const std::string& text)> message;
};

// Reads the statements of a feature file from the lexer and hands them to
// the builder. Errors are [E] messages followed by FeaSyntaxError.
class FeaParser {
public:
  FeaParser(Lexer& lexer, FeaBuilder& builder, ParserHost host);
  void parse();

private:
  // A glyph or glyph class as written: `single` for a plain glyph name.
  struct Item {
    GlyphList glyphs;
    bool single = false;
    bool marked = false;  // followed by an apostrophe
    bool hasValue = false;
    GPosValue value;
    std::vector<std::string> lookups;  // called at a marked position
  };
  // A rule's glyphs split at its marked ones.
  struct Split {
    std::vector<GlyphList> backtrack, lookahead;
    std::vector<Item> input;
  };

  void topLevelStatement();
  void blockStatements(const std::string& feature);
  bool blockStatement();
  void featureBlock();
  void lookupBlock();
  void tableBlock();
  void gdefTable();
  void classDefinition(const Token& name);
  void languageSystem();
  void substitution(bool reverse);
  void contextualSubstitution(std::vector<Item>& items, bool reverse);
  void positioning(bool enumerated);
  void attachment(const std::string& kind);
  void ignoreStatement();
  void markClassDefinition();
  void anchorDefinition();
  // Glyphs with marks, called lookups and (for positioning) values, up to
  // "by", "from", ';' or ','.
  std::vector<Item> pattern(bool positioning);
  // The glyphs after "by" up to ';' (read too); `null` is set by NULL.
  std::vector<Item> replacement(bool& null);
  // The targets of a single substitution of `from`: one glyph for all, or
  // as many as `from` has.
  GlyphList singleTargets(const GlyphList& from, GlyphList to);
  // The sequence of a multiple substitution of `from` (one glyph).
  GlyphList multipleSequence(const GlyphList& from, const std::vector<Item>& output);
  Split split(std::vector<Item>& items);
  std::vector<ContextInput> contextInputs(const Split& parts);
  // "<anchor ...>"; null for NULL.
  std::unique_ptr<AnchorTable> anchor();
  std::vector<AnchorMark> anchorMarks(bool allowBareNull);
  // "<device ...>"; null for NULL.
  std::unique_ptr<DeviceTable> device();
  void lookupFlag();
  void valueRecordDefinition();
  std::uint16_t decipoints();
  void sizeParameters();
  FeaBuilder::NameRecord nameRecord();
  std::vector<FeaBuilder::NameRecord> nameBlock();
  void featureNames();
  void characterVariantParameters();
  void skipBlockStatement(const std::string& what);

  Item glyphClass(bool inSequence);
  GlyphList bracketClass();
  GlyphList className(const Token& token);
  GlyphList glyphName(const Token& token, bool allowRange);
  GlyphList glyphRange(const std::string& first, const std::string& last, const Token& at);
  bool startsGlyphClass(const Token& token) const;
  GPosValue valueRecord();
  bool startsValueRecord(const Token& token) const;
  std::string tag(const Token& token);

  Token expectName(const char* what);
  void expectSymbol(char symbol);
  long expectNumber();
  bool isName(const Token& token, const char* text) const { return token.kind == Token::kName && token.text == text; }
  bool isSymbol(const Token& token, char symbol) const {
    return token.kind == Token::kSymbol && token.symbol == symbol;
  }

  Lexer& lexer_;
  FeaBuilder& builder_;
  ParserHost host_;
  std::map<std::string, GlyphList> classes_;
  std::map<std::string, GPosValue> valueRecords_;
  std::map<std::string, AnchorTable> anchors_;
  bool vertical_ = false;
  int notedSkips_ = 0;
};

}  // namespace ot_layout::fea
