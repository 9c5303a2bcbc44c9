/*
 * Reads feature-file tokens by recursive descent and passes the rules and settings it finds to the
 * builder. Statements are dispatched by their first word, at top level or inside a block. Rule
 * statements first collect a glyph pattern into items and then choose the kind of rule from its
 * shape: marks, lookups, number of items. Named glyph classes, value records and anchors are kept
 * in maps as they are defined, so a name has to be defined before it is used. Syntax errors leave
 * by exception through the lexer, so the functions here return no failure codes.
 */
#include "layout/fea/feaparser.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <utility>

namespace ot_layout::fea {

namespace {

bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isLower(char c) { return c >= 'a' && c <= 'z'; }
bool allDigits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Out-of-range values saturate: 40000 becomes 32767, where a plain cast would give -25536.
std::int16_t to16(long value) { return static_cast<std::int16_t>(std::clamp<long>(value, -32768, 32767)); }

}  // namespace

FeaParser::FeaParser(Lexer& lexer, FeaBuilder& builder, ParserHost host)
    : lexer_(lexer), builder_(builder), host_(std::move(host)) {}

// finish() runs only once the end of the text is reached. A syntax error throws past it.
void FeaParser::parse() {
  while (lexer_.peek().kind != Token::kEnd) topLevelStatement();
  builder_.finish();
}

// Escaped names pass too, so a backslash is accepted wherever a name is expected. The argument
// only words the message.
Token FeaParser::expectName(const char* what) {
  Token token = lexer_.next();
  if (token.kind != Token::kName && token.kind != Token::kEscapedName)
    lexer_.errorAt(token, std::string("Expected ") + what + ", found \"" + token.text + "\"");
  return token;
}

void FeaParser::expectSymbol(char symbol) {
  Token token = lexer_.next();
  if (!isSymbol(token, symbol))
    lexer_.errorAt(token, std::string("Expected '") + symbol + "', found \"" + token.text + "\"");
}

long FeaParser::expectNumber() {
  Token token = lexer_.next();
  if (token.kind != Token::kNumber) lexer_.errorAt(token, "Expected a number, found \"" + token.text + "\"");
  return token.value;
}

// Short tags are padded with spaces to four characters, as OpenType stores them, so results of
// this function can be compared directly.
std::string FeaParser::tag(const Token& token) {
  if (token.kind != Token::kName && token.kind != Token::kEscapedName)
    lexer_.errorAt(token, "Expected a tag, found \"" + token.text + "\"");
  if (token.text.size() > 4) lexer_.errorAt(token, "Tags can be up to 4 characters long: " + token.text);
  std::string result = token.text;
  result.resize(4, ' ');
  return result;
}

// Handles one statement; a lone semicolon is an empty one. The words differ from those in
// blockStatement: rules need a block around them, while languagesystem, table, anchorDef and
// anonymous blocks are accepted only here.
void FeaParser::topLevelStatement() {
  Token token = lexer_.next();
  if (isSymbol(token, ';')) return;
  if (token.kind == Token::kClassName) return classDefinition(token);
  if (token.kind != Token::kName) lexer_.errorAt(token, "Expected a statement, found \"" + token.text + "\"");
  const std::string& word = token.text;
  if (word == "languagesystem") return languageSystem();
  if (word == "feature") return featureBlock();
  if (word == "lookup") return lookupBlock();
  if (word == "table") return tableBlock();
  if (word == "valueRecordDef") return valueRecordDefinition();
  if (word == "markClass") return markClassDefinition();
  if (word == "anchorDef") return anchorDefinition();
  if (word == "anon" || word == "anonymous") {
    // The block's text is free-form; everything up to the closing line is
    // left out.
    skipBlockStatement(word);
    return;
  }
  lexer_.errorAt(token, "Expected a statement, found \"" + word + "\"");
}

void FeaParser::languageSystem() {
  const std::string script = tag(lexer_.next());
  const std::string language = tag(lexer_.next());
  expectSymbol(';');
  builder_.addLanguageSystem(script, language);
}

// The class is read completely before its name is entered, so it can be redefined from its own old
// members: after "@A = [a b];" the statement "@A = [@A c];" gives a, b, c. A later definition
// replaces the earlier one, while markClassDefinition appends.
void FeaParser::classDefinition(const Token& name) {
  expectSymbol('=');
  Item item = glyphClass(false);
  expectSymbol(';');
  classes_[name.text] = std::move(item.glyphs);
}

// The value comes before the name. A lone number goes to the advance of the current direction, so
// the axis is settled here and not where the name is used.
void FeaParser::valueRecordDefinition() {
  GPosValue value = valueRecord();
  Token name = expectName("a value record name");
  expectSymbol(';');
  valueRecords_[name.text] = value;
}

void FeaParser::featureBlock() {
  const Token start = lexer_.next();
  const std::string featureTag = tag(start);
  if (isName(lexer_.peek(), "useExtension")) lexer_.next();
  expectSymbol('{');
  // Decides which advance a lone number in a value record sets, so it has to be known before the
  // statements are read. Outside these four features a lone number is an x advance.
  vertical_ = featureTag == "vkrn" || featureTag == "vpal" || featureTag == "vhal" || featureTag == "valt";
  builder_.startFeature(featureTag);
  blockStatements(featureTag);
  const Token end = lexer_.next();
  if (tag(end) != featureTag) lexer_.errorAt(end, "Expected \"" + start.text + "\" after the feature block");
  expectSymbol(';');
  builder_.endFeature();
  vertical_ = false;
}

// Covers two forms: "lookup NAME;" refers to a lookup and is accepted only inside a feature,
// "lookup NAME { ... } NAME;" defines one. Outside a feature the semicolon falls through to
// expectSymbol('{') and is an error. A block nested in a feature is read with that feature's
// vertical_.
void FeaParser::lookupBlock() {
  const Token name = expectName("a lookup name");
  if (builder_.inFeature() && isSymbol(lexer_.peek(), ';')) {
    lexer_.next();
    builder_.referenceLookup(name.text);
    return;
  }
  if (isName(lexer_.peek(), "useExtension")) lexer_.next();
  expectSymbol('{');
  builder_.startLookupBlock(name.text);
  blockStatements("");
  const Token end = expectName("the lookup name");
  if (end.text != name.text) lexer_.errorAt(end, "Expected \"" + name.text + "\" after the lookup block");
  expectSymbol(';');
  builder_.endLookupBlock();
}

// The loop condition does the work: each call handles one statement, and the call that consumes
// '}' returns false. The name after the brace is left to the caller, which knows what it has to
// be.
void FeaParser::blockStatements(const std::string& /*feature*/) {
  while (blockStatement()) {
  }
}

bool FeaParser::blockStatement() {
  Token token = lexer_.next();
  if (token.kind == Token::kEnd) lexer_.errorAt(token, "Unexpected end of file inside a block");
  if (isSymbol(token, '}')) return false;
  if (isSymbol(token, ';')) return true;
  if (token.kind == Token::kClassName) {
    classDefinition(token);
    return true;
  }
  if (token.kind != Token::kName) lexer_.errorAt(token, "Expected a statement, found \"" + token.text + "\"");
  const std::string& word = token.text;
  if (word == "sub" || word == "substitute") {
    substitution(false);
  } else if (word == "pos" || word == "position") {
    positioning(false);
  } else if (word == "enum" || word == "enumerate") {
    // The keyword behind enum is consumed here, so positioning() starts at the same token with or
    // without it.
    const Token next = expectName("pos");
    if (next.text != "pos" && next.text != "position") lexer_.errorAt(next, "Expected pos after enum");
    positioning(true);
  } else if (word == "ignore") {
    ignoreStatement();
  } else if (word == "rsub" || word == "reversesub") {
    substitution(true);
  } else if (word == "lookup") {
    lookupBlock();
  } else if (word == "script") {
    const std::string script = tag(lexer_.next());
    expectSymbol(';');
    builder_.setScript(script);
  } else if (word == "language") {
    const std::string language = tag(lexer_.next());
    bool includeDefault = true;
    bool required = false;
    // The words may come in any order; of the exclude and include words the last one read wins.
    // The reference is taken anew in each round because next() empties the token it refers to.
    for (;;) {
      const Token& next = lexer_.peek();
      if (isName(next, "exclude_dflt") || isName(next, "excludeDFLT")) {
        includeDefault = false;
      } else if (isName(next, "include_dflt") || isName(next, "includeDFLT")) {
        includeDefault = true;
      } else if (isName(next, "required")) {
        required = true;
      } else {
        break;
      }
      lexer_.next();
    }
    expectSymbol(';');
    builder_.setLanguage(language, includeDefault, required);
  } else if (word == "lookupflag") {
    lookupFlag();
  } else if (word == "subtable") {
    expectSymbol(';');
    builder_.subtableBreak();
  } else if (word == "feature") {
    const std::string featureTag = tag(lexer_.next());
    expectSymbol(';');
    builder_.addFeatureReference(featureTag);
  } else if (word == "valueRecordDef") {
    valueRecordDefinition();
  } else if (word == "markClass") {
    markClassDefinition();
  } else if (word == "parameters") {
    sizeParameters();
  } else if (word == "sizemenuname") {
    builder_.addSizeMenuName(nameRecord());
  } else if (word == "featureNames") {
    featureNames();
  } else if (word == "cvParameters") {
    characterVariantParameters();
  } else {
    lexer_.errorAt(token, "Expected a rule or statement, found \"" + word + "\"");
  }
  return true;
}

// A size in decipoints: a number with a decimal point is in points.
std::uint16_t FeaParser::decipoints() {
  const Token token = lexer_.next();
  if (token.kind != Token::kNumber && token.kind != Token::kFloat)
    lexer_.errorAt(token, "Expected a size, found \"" + token.text + "\"");
  // "10.5" is in points and gives 105; "105" is taken as decipoints already.
  const double value = token.kind == Token::kFloat ? token.real * 10 : token.real;
  if (!(value >= 0 && value <= 65535)) lexer_.errorAt(token, "A size must lie in 0 to 6553.5 points");
  // The cast alone would truncate, so a product that lands just below a whole number would lose
  // one. The largest sum, 65535.5, still fits.
  return static_cast<std::uint16_t>(value + 0.5);
}

void FeaParser::sizeParameters() {
  const std::uint16_t design = decipoints();
  const long subfamily = expectNumber();
  if (subfamily < 0 || subfamily > 65535) lexer_.error("The subfamily identifier must lie in 0 to 65535");
  std::uint16_t rangeStart = 0, rangeEnd = 0;
  if (!isSymbol(lexer_.peek(), ';')) {
    rangeStart = decipoints();
    rangeEnd = decipoints();
  }
  expectSymbol(';');
  builder_.setSizeParameters(design, static_cast<std::uint16_t>(subfamily), rangeStart, rangeEnd);
}

// [platform [encoding language]] "text" ';', with the defaults of the
// platform (Windows: Unicode BMP, US English; Macintosh: Roman, English).
FeaBuilder::NameRecord FeaParser::nameRecord() {
  FeaBuilder::NameRecord record;
  if (lexer_.peek().kind == Token::kNumber) {
    const long platform = expectNumber();
    if (platform != 1 && platform != 3) lexer_.error("The platform of a name must be 1 or 3");
    record.platform = static_cast<std::uint16_t>(platform);
    record.encoding = platform == 3 ? 1 : 0;
    record.language = platform == 3 ? 0x409 : 0;
    // Encoding and language come as a pair: one without the other is an error. As declarators of
    // one statement they are read left to right.
    if (lexer_.peek().kind == Token::kNumber) {
      const long encoding = expectNumber(), language = expectNumber();
      if (encoding < 0 || encoding > 65535 || language < 0 || language > 65535)
        lexer_.error("Name encoding and language must lie in 0 to 65535");
      record.encoding = static_cast<std::uint16_t>(encoding);
      record.language = static_cast<std::uint16_t>(language);
    }
  }
  const Token text = lexer_.next();
  if (text.kind != Token::kString) lexer_.errorAt(text, "Expected a quoted name, found \"" + text.text + "\"");
  record.text = text.text;
  expectSymbol(';');
  return record;
}

// '{' then "name" records up to '}' ';'.
std::vector<FeaBuilder::NameRecord> FeaParser::nameBlock() {
  expectSymbol('{');
  std::vector<FeaBuilder::NameRecord> records;
  while (!isSymbol(lexer_.peek(), '}')) {
    const Token word = expectName("name");
    if (word.text != "name") lexer_.errorAt(word, "Expected name, found \"" + word.text + "\"");
    records.push_back(nameRecord());
  }
  lexer_.next();
  expectSymbol(';');
  return records;
}

void FeaParser::featureNames() { builder_.setFeatureNames(nameBlock()); }

void FeaParser::characterVariantParameters() {
  expectSymbol('{');
  FeaBuilder::CharacterVariant variant;
  // Entries may come in any order. A repeated label, tooltip or sample block replaces the one
  // before, while parameter labels and characters add up in the order written.
  while (!isSymbol(lexer_.peek(), '}')) {
    const Token word = expectName("a cvParameters entry");
    if (word.text == "FeatUILabelNameID") {
      variant.label = nameBlock();
    } else if (word.text == "FeatUITooltipTextNameID") {
      variant.tooltip = nameBlock();
    } else if (word.text == "SampleTextNameID") {
      variant.sample = nameBlock();
    } else if (word.text == "ParamUILabelNameID") {
      variant.parameterLabels.push_back(nameBlock());
    } else if (word.text == "Character") {
      const long character = expectNumber();
      if (character < 0 || character > 0xFFFFFF) lexer_.error("A character must lie in 0 to 0xFFFFFF");
      variant.characters.push_back(static_cast<std::uint32_t>(character));
      expectSymbol(';');
    } else {
      lexer_.errorAt(word, "Expected a cvParameters entry, found \"" + word.text + "\"");
    }
  }
  lexer_.next();
  expectSymbol(';');
  builder_.setCharacterVariant(variant);
}

void FeaParser::skipBlockStatement(const std::string& what) {
  host_.message(0, what + " block skipped [" + printable(lexer_.file()) + " line " + std::to_string(lexer_.line()) +
                       "]");
  // Starts at 0 because the opening brace has not been read yet. The tag before it passes without
  // effect, nested pairs are counted, and the brace that brings the count back to 0 ends the
  // block.
  int depth = 0;
  for (;;) {
    Token token = lexer_.next();
    if (token.kind == Token::kEnd) lexer_.errorAt(token, "Unexpected end of file in a " + what + " block");
    if (isSymbol(token, '{')) ++depth;
    if (isSymbol(token, '}') && --depth <= 0) break;
  }
  // The closing tag or name, then the semicolon.
  for (;;) {
    Token token = lexer_.next();
    if (token.kind == Token::kEnd) lexer_.errorAt(token, "Unexpected end of file after a " + what + " block");
    if (isSymbol(token, ';')) return;
  }
}

void FeaParser::tableBlock() {
  // Table tags such as OS/2 come as several tokens.
  std::string table;
  for (;;) {
    Token token = lexer_.next();
    if (token.kind == Token::kEnd) lexer_.errorAt(token, "Unexpected end of file in a table statement");
    if (isSymbol(token, '{')) break;
    // "OS/2" arrives as the name OS, the symbol / and the number 2 and is joined up again. Blanks
    // between tokens are lost, in the closing name below as well, so both are compared in the same
    // form.
    table += token.text;
  }
  if (table == "GDEF") return gdefTable();
  host_.message(0, "table " + printable(table) + " skipped [" + printable(lexer_.file()) + " line " +
                       std::to_string(lexer_.line()) + "]");
  int depth = 1;
  while (depth > 0) {
    Token token = lexer_.next();
    if (token.kind == Token::kEnd) lexer_.errorAt(token, "Unexpected end of file in table " + table);
    if (isSymbol(token, '{')) ++depth;
    if (isSymbol(token, '}')) --depth;
  }
  std::string end;
  for (;;) {
    Token token = lexer_.next();
    if (token.kind == Token::kEnd) lexer_.errorAt(token, "Unexpected end of file after table " + table);
    if (isSymbol(token, ';')) break;
    end += token.text;
  }
  if (end != table) lexer_.error("Expected \"" + table + "\" after the table block");
}

void FeaParser::gdefTable() {
  for (;;) {
    Token token = lexer_.next();
    if (isSymbol(token, '}')) break;
    if (isSymbol(token, ';')) continue;
    if (isName(token, "GlyphClassDef")) {
      // Any of the four places may be empty, but the three commas are required: "@B,,@M,;" fills
      // the first and third list and leaves the other two empty.
      GlyphList classes[4];
      for (int i = 0; i < 4; ++i) {
        if (startsGlyphClass(lexer_.peek())) classes[i] = glyphClass(false).glyphs;
        if (i < 3) expectSymbol(',');
      }
      expectSymbol(';');
      builder_.setGlyphClasses(classes);
    } else if (isName(token, "Attach") || isName(token, "LigatureCaretByPos") ||
               isName(token, "LigatureCaretByIndex")) {
      const GlyphList glyphs = glyphClass(false).glyphs;
      std::vector<long> numbers;
      while (lexer_.peek().kind == Token::kNumber) numbers.push_back(lexer_.next().value);
      if (numbers.empty()) lexer_.error("Expected numbers after the glyphs of " + token.text);
      expectSymbol(';');
      if (token.text == "Attach") {
        std::vector<std::uint16_t> points;
        // Point numbers out of range are clamped, not refused; the carets below are treated the
        // same way by to16.
        for (long n : numbers) points.push_back(static_cast<std::uint16_t>(std::clamp<long>(n, 0, 65535)));
        builder_.addAttachPoints(glyphs, points);
      } else {
        std::vector<std::int16_t> values;
        for (long n : numbers) values.push_back(to16(n));
        builder_.addLigatureCarets(glyphs, values, token.text == "LigatureCaretByPos");
      }
    } else if (token.kind == Token::kEnd) {
      lexer_.errorAt(token, "Unexpected end of file in table GDEF");
    } else {
      // Other GDEF statements are skipped.
      host_.message(0, "GDEF statement " + printable(token.text) + " skipped [" + printable(token.file) + " line " +
                           std::to_string(token.line) + "]");
      // Skips to the next semicolon. The check for the end is what stops the loop in unfinished
      // text, since the lexer goes on returning the end token.
      for (Token t = lexer_.next(); !isSymbol(t, ';'); t = lexer_.next())
        if (t.kind == Token::kEnd) lexer_.errorAt(t, "Unexpected end of file in table GDEF");
    }
  }
  const Token end = expectName("GDEF");
  if (end.text != "GDEF") lexer_.errorAt(end, "Expected \"GDEF\" after the table block");
  expectSymbol(';');
}

void FeaParser::lookupFlag() {
  if (lexer_.peek().kind == Token::kNumber) {
    const long value = expectNumber();
    expectSymbol(';');
    // The numeric form cannot name glyph sets, so it passes null pointers; the form with words
    // passes two lists that may be empty.
    builder_.setLookupFlag(static_cast<std::uint16_t>(value & 0xFFFF), nullptr, nullptr);
    return;
  }
  std::uint16_t flags = 0;
  GlyphList markAttach, markFilter;
  bool any = false;
  for (;;) {
    Token token = lexer_.next();
    if (isSymbol(token, ';')) break;
    any = true;
    if (isName(token, "RightToLeft")) {
      // The bits are those of the OpenType LookupFlag field, so "lookupflag 9;" sets the same ones
      // as "lookupflag RightToLeft IgnoreMarks;".
      flags |= 0x0001;
    } else if (isName(token, "IgnoreBaseGlyphs")) {
      flags |= 0x0002;
    } else if (isName(token, "IgnoreLigatures")) {
      flags |= 0x0004;
    } else if (isName(token, "IgnoreMarks")) {
      flags |= 0x0008;
    } else if (isName(token, "MarkAttachmentType")) {
      markAttach = glyphClass(false).glyphs;
    } else if (isName(token, "UseMarkFilteringSet")) {
      markFilter = glyphClass(false).glyphs;
    } else {
      lexer_.errorAt(token, "Unknown lookup flag \"" + token.text + "\"");
    }
  }
  if (!any) lexer_.error("Expected a lookup flag");
  builder_.setLookupFlag(flags, &markAttach, &markFilter);
}

bool FeaParser::startsGlyphClass(const Token& token) const {
  return token.kind == Token::kName || token.kind == Token::kEscapedName || token.kind == Token::kClassName ||
         isSymbol(token, '[');
}

// Returns a copy, so callers may change or keep the list while classes_ grows.
GlyphList FeaParser::className(const Token& token) {
  auto found = classes_.find(token.text);
  if (found == classes_.end()) lexer_.errorAt(token, "Unknown glyph class @" + token.text);
  return found->second;
}

// Reads one glyph, @class or bracketed list. A bare glyph name sets single, so "a" and "[a]" give
// the same glyphs but not the same item; positioning() chooses between glyph and class pairs by
// it. The mark ' is consumed only if inSequence is set, and is otherwise left for the caller to
// reject.
FeaParser::Item FeaParser::glyphClass(bool inSequence) {
  Item item;
  Token token = lexer_.next();
  if (isSymbol(token, '[')) {
    item.glyphs = bracketClass();
  } else if (token.kind == Token::kClassName) {
    item.glyphs = className(token);
  } else if (token.kind == Token::kName || token.kind == Token::kEscapedName) {
    item.glyphs = glyphName(token, false);
    item.single = true;
  } else {
    lexer_.errorAt(token, "Expected a glyph or glyph class, found \"" + token.text + "\"");
  }
  if (inSequence && isSymbol(lexer_.peek(), '\'')) {
    lexer_.next();
    item.marked = true;
  }
  return item;
}

GlyphList FeaParser::bracketClass() {
  GlyphList glyphs;
  for (;;) {
    Token token = lexer_.next();
    if (isSymbol(token, ']')) break;
    if (token.kind == Token::kClassName) {
      const GlyphList& members = className(token);
      glyphs.insert(glyphs.end(), members.begin(), members.end());
    } else if (token.kind == Token::kName || token.kind == Token::kEscapedName) {
      // CIDs take this path even without blanks, because their token ends at the last digit:
      // "\1-\5" arrives as cid00001, the symbol '-' and cid00005.
      if (isSymbol(lexer_.peek(), '-')) {
        // A range written with blanks around the hyphen.
        lexer_.next();
        Token last = expectName("the end of a glyph range");
        const GlyphList range = glyphRange(token.text, last.text, token);
        glyphs.insert(glyphs.end(), range.begin(), range.end());
      } else {
        // An escaped name is not split at its hyphens, so a backslash forces the reading as one
        // glyph.
        const GlyphList names = glyphName(token, token.kind == Token::kName);
        glyphs.insert(glyphs.end(), names.begin(), names.end());
      }
    } else {
      lexer_.errorAt(token, "Expected a glyph name in a glyph class, found \"" + token.text + "\"");
    }
    if (glyphs.size() > kMaxExpansion) lexer_.errorAt(token, "Glyph class too large");
  }
  return glyphs;
}

// A name with a hyphen can be a glyph or a range. A glyph of the whole name wins. Next comes the
// first hyphen from the left with existing glyphs on both sides; "a-b-c" is tried as a to b-c,
// then as a-b to c. Last, a lone hyphen is taken as a range even if the end glyphs are missing,
// and glyphRange decides whether it is well formed.
GlyphList FeaParser::glyphName(const Token& token, bool allowRange) {
  const std::string& name = token.text;
  if (host_.hasGlyph(name) || !allowRange || name.find('-') == std::string::npos) return {host_.glyphId(name)};
  // A hyphen in a name the font lacks: a range between two glyphs the font
  // has, or between names that form a range.
  std::vector<std::size_t> hyphens;
  for (std::size_t i = 0; i < name.size(); ++i)
    if (name[i] == '-') hyphens.push_back(i);
  for (std::size_t at : hyphens) {
    const std::string first = name.substr(0, at), last = name.substr(at + 1);
    if (!first.empty() && !last.empty() && host_.hasGlyph(first) && host_.hasGlyph(last))
      return glyphRange(first, last, token);
  }
  if (hyphens.size() == 1 && hyphens[0] > 0 && hyphens[0] + 1 < name.size())
    return glyphRange(name.substr(0, hyphens[0]), name.substr(hyphens[0] + 1), token);
  // No usable split: the whole text is taken as one glyph name, and what a missing glyph yields is
  // up to the host.
  return {host_.glyphId(name)};
}

// Strips the common prefix and suffix and counts through the part that differs, either one letter
// of the same case or a number. For A.sc to C.sc that part is A and C, giving A.sc, B.sc, C.sc.
// Both names must have the same length, so numbers need leading zeros: a9-a10 is refused, a09-a10
// gives two glyphs.
GlyphList FeaParser::glyphRange(const std::string& first, const std::string& last, const Token& at) {
  const std::string bad = "Bad glyph range " + first + "-" + last;
  if (first.size() != last.size()) lexer_.errorAt(at, bad);
  std::size_t prefix = 0;
  while (prefix < first.size() && first[prefix] == last[prefix]) ++prefix;
  // Equal ends are a range of one glyph; further on, the differing part would be empty.
  if (prefix == first.size()) return {host_.glyphId(first)};
  std::size_t suffix = 0;
  while (suffix < first.size() - prefix && first[first.size() - 1 - suffix] == last[last.size() - 1 - suffix])
    ++suffix;
  const std::string head = first.substr(0, prefix), tail = first.substr(first.size() - suffix);
  std::string a = first.substr(prefix, first.size() - prefix - suffix);
  std::string b = last.substr(prefix, last.size() - prefix - suffix);
  std::vector<std::string> names;
  // Measuring a is enough, as b has the same length. Mixed case such as A-z goes to the digit
  // branch and is refused there.
  if (a.size() == 1 && ((isUpper(a[0]) && isUpper(b[0])) || (isLower(a[0]) && isLower(b[0])))) {
    if (a[0] > b[0]) lexer_.errorAt(at, bad);
    for (char c = a[0]; c <= b[0]; ++c) names.push_back(head + c + tail);
  } else {
    // Digits: widen the differing part to the whole run of digits.
    std::string h = head, t = tail;
    while (!h.empty() && std::isdigit(static_cast<unsigned char>(h.back()))) {
      a.insert(a.begin(), h.back());
      b.insert(b.begin(), h.back());
      h.pop_back();
    }
    // Without this step a10b to a20b would differ only in 1 and 2 and yield two names. Taking the
    // shared 0 back from the tail gives 10 to 20, which is eleven names.
    while (!t.empty() && std::isdigit(static_cast<unsigned char>(t.front()))) {
      a.push_back(t.front());
      b.push_back(t.front());
      t.erase(t.begin());
    }
    // At most nine digits, so that std::stol cannot overflow a 32-bit long.
    if (!allDigits(a) || !allDigits(b) || a.size() > 9) lexer_.errorAt(at, bad);
    const long from = std::stol(a), to = std::stol(b);
    if (from > to) lexer_.errorAt(at, bad);
    // The count is to - from + 1, so >= keeps it at 65536 or below.
    if (static_cast<std::size_t>(to - from) >= kMaxExpansion) lexer_.errorAt(at, "Glyph range too large: " + first + "-" + last);
    for (long n = from; n <= to; ++n) {
      std::string digits = std::to_string(n);
      // std::to_string drops leading zeros, and they are put back to the width of the ends: in
      // cid00998-cid01002 the number 999 becomes 00999.
      if (digits.size() < a.size()) digits.insert(0, a.size() - digits.size(), '0');
      names.push_back(h + digits + t);
    }
  }
  GlyphList glyphs;
  for (const std::string& name : names) glyphs.push_back(host_.glyphId(name));
  return glyphs;
}

bool FeaParser::startsValueRecord(const Token& token) const {
  return token.kind == Token::kNumber || isSymbol(token, '<');
}

// Accepts a bare number, a name or NULL in angle brackets, or one or four numbers in angle
// brackets. NULL gives a default value, which pattern() still records as a value given, unlike
// leaving the record out.
GPosValue FeaParser::valueRecord() {
  GPosValue value;
  Token token = lexer_.next();
  if (token.kind == Token::kNumber) {
    (vertical_ ? value.yAdvance : value.xAdvance) = to16(token.value);
    return value;
  }
  if (!isSymbol(token, '<')) lexer_.errorAt(token, "Expected a value record, found \"" + token.text + "\"");
  const Token& next = lexer_.peek();
  if (next.kind == Token::kName) {
    Token name = lexer_.next();
    if (name.text != "NULL") {
      auto found = valueRecords_.find(name.text);
      if (found == valueRecords_.end()) lexer_.errorAt(name, "Unknown value record " + name.text);
      value = found->second;
    }
    expectSymbol('>');
    return value;
  }
  std::vector<long> numbers;
  while (lexer_.peek().kind == Token::kNumber) numbers.push_back(lexer_.next().value);
  if (isSymbol(lexer_.peek(), '<')) {
    // Devices go only with the four-number form. Checking before they are read makes the message
    // name this cause and not some later token.
    if (numbers.size() != 4) lexer_.error("Device tables follow the four numbers of a value record");
    for (auto& slot : value.devices) slot = device();
  }
  expectSymbol('>');
  if (numbers.size() == 1) {
    (vertical_ ? value.yAdvance : value.xAdvance) = to16(numbers[0]);
  } else if (numbers.size() == 4) {
    // The order in the text is x placement, y placement, x advance, y advance. With all four
    // given, vertical_ plays no part.
    value.xPlacement = to16(numbers[0]);
    value.yPlacement = to16(numbers[1]);
    value.xAdvance = to16(numbers[2]);
    value.yAdvance = to16(numbers[3]);
  } else {
    lexer_.error("A value record has 1 or 4 numbers");
  }
  return value;
}

// Sorts a rule by its shape. Marks or reverse send it to contextualSubstitution. Otherwise "from"
// is an alternate, one item by one a single, one by several or by NULL a multiple, and several by
// one a ligature substitution.
void FeaParser::substitution(bool reverse) {
  std::vector<Item> input = pattern(false);
  // An rsub goes the contextual way even without marks; split() then reports that they are needed.
  bool contextual = reverse;
  for (const Item& item : input) contextual |= item.marked || !item.lookups.empty();
  if (contextual) return contextualSubstitution(input, reverse);
  if (input.empty()) lexer_.error("Expected glyphs to substitute");
  Token keyword = lexer_.next();
  if (isSymbol(keyword, ';')) lexer_.errorAt(keyword, "Expected \"by\" or \"from\" in a substitution");
  if (keyword.text == "from") {
    if (input.size() != 1 || input[0].glyphs.size() != 1)
      lexer_.errorAt(keyword, "An alternate substitution replaces one glyph");
    Item alternates = glyphClass(false);
    expectSymbol(';');
    builder_.addAlternateSubst(input[0].glyphs[0], alternates.glyphs);
    return;
  }
  bool null = false;
  const std::vector<Item> output = replacement(null);
  // One item may still be a class, as in "sub [a b] by [c d];", and singleTargets pairs the
  // members up.
  if (input.size() == 1 && output.size() == 1) {
    builder_.addSingleSubst(input[0].glyphs, singleTargets(input[0].glyphs, output[0].glyphs));
  } else if (input.size() == 1 && (output.size() > 1 || (output.empty() && null))) {
    // "sub a by NULL;" arrives here with no output items and makes an empty sequence, which is how
    // a glyph is deleted.
    const GlyphList sequence = multipleSequence(input[0].glyphs, output);
    builder_.addMultipleSubst(input[0].glyphs[0], sequence);
  } else if (input.size() > 1 && output.size() == 1) {
    if (output[0].glyphs.size() != 1) lexer_.error("A ligature substitution makes one glyph");
    std::vector<GlyphList> components;
    // Classes are handed over unexpanded: each component is the list of glyphs allowed at that
    // position.
    for (const Item& item : input) components.push_back(item.glyphs);
    builder_.addLigatureSubst(components, output[0].glyphs[0]);
  } else {
    lexer_.error("Unsupported substitution");
  }
}

// Sets null to tell "by NULL" from an empty replacement, as both return an empty list. It is never
// cleared here, so the caller has to pass it in as false. A missing semicolon cannot make the loop
// endless, because glyphClass refuses the end token.
std::vector<FeaParser::Item> FeaParser::replacement(bool& null) {
  std::vector<Item> output;
  while (!isSymbol(lexer_.peek(), ';')) {
    if (isName(lexer_.peek(), "NULL")) {
      lexer_.next();
      null = true;
      continue;
    }
    output.push_back(glyphClass(false));
  }
  expectSymbol(';');
  return output;
}

// Each output item has to come down to one glyph, and their order is kept. No output at all is
// accepted and yields an empty sequence.
GlyphList FeaParser::multipleSequence(const GlyphList& from, const std::vector<Item>& output) {
  if (from.size() != 1) lexer_.error("A multiple substitution replaces one glyph");
  GlyphList sequence;
  for (const Item& item : output) {
    if (item.glyphs.size() != 1) lexer_.error("The replacement of a multiple substitution is a glyph sequence");
    sequence.push_back(item.glyphs[0]);
  }
  return sequence;
}

// Makes the targets as many as the sources, so that they match by index. One target serves a whole
// class: [a b c] by d becomes d, d, d. Any other difference in size is an error.
GlyphList FeaParser::singleTargets(const GlyphList& from, GlyphList to) {
  if (to.size() == 1 && from.size() > 1) to.assign(from.size(), to[0]);
  if (to.size() != from.size())
    lexer_.error("The glyph classes of a single substitution differ in size (" + std::to_string(from.size()) +
                 " and " + std::to_string(to.size()) + ")");
  return to;
}

// Collects items up to a token that ends a pattern and leaves that token unread, so that the
// caller can tell what follows. Value records are taken only if positioning is set; in other rules
// a number reaches glyphClass and is refused there.
std::vector<FeaParser::Item> FeaParser::pattern(bool positioning) {
  std::vector<Item> items;
  for (;;) {
    const Token& next = lexer_.peek();
    if (isName(next, "by") || isName(next, "from") || isSymbol(next, ';') || isSymbol(next, ',') ||
        next.kind == Token::kEnd)
      break;
    if (isName(next, "lookup")) {
      const Token at = lexer_.next();
      // A lookup belongs to the item before it, so that item must exist and be marked. Several in
      // a row are kept in the order written.
      if (items.empty() || !items.back().marked) lexer_.errorAt(at, "Lookups can only follow marked glyphs");
      items.back().lookups.push_back(expectName("a lookup name").text);
      continue;
    }
    Item item = glyphClass(true);
    if (positioning && startsValueRecord(lexer_.peek())) {
      item.value = valueRecord();
      item.hasValue = true;
    }
    items.push_back(std::move(item));
  }
  return items;
}

// Cuts a pattern into the glyphs before, at and after the marks. For "a b' c' d" first is 1 and
// last is 2, so backtrack is a, input is b c and lookahead is d. The backtrack stays in text
// order.
FeaParser::Split FeaParser::split(std::vector<Item>& items) {
  Split parts;
  // first keeps the value items.size() if nothing is marked, which the test after the loop relies
  // on.
  std::size_t first = items.size(), last = 0;
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].marked) {
      first = std::min(first, i);
      last = i;
    }
  if (first == items.size()) lexer_.error("A contextual rule needs marked glyphs");
  for (std::size_t i = first; i <= last; ++i)
    if (!items[i].marked) lexer_.error("The marked glyphs of a contextual rule must follow each other");
  for (std::size_t i = 0; i < first; ++i) parts.backtrack.push_back(items[i].glyphs);
  for (std::size_t i = first; i <= last; ++i) parts.input.push_back(items[i]);
  for (std::size_t i = last + 1; i < items.size(); ++i) {
    if (!items[i].lookups.empty()) lexer_.error("Lookups can only follow marked glyphs");
    parts.lookahead.push_back(items[i].glyphs);
  }
  return parts;
}

// The rules given inline start empty and are filled by the callbacks passed to addContext. One
// entry is made per input item, so an index means the same position in both lists.
std::vector<ContextInput> FeaParser::contextInputs(const Split& parts) {
  std::vector<ContextInput> input;
  for (const Item& item : parts.input) input.push_back({item.glyphs, item.lookups, {}});
  return input;
}

void FeaParser::contextualSubstitution(std::vector<Item>& items, bool reverse) {
  Split parts = split(items);
  std::vector<ContextInput> input = contextInputs(parts);
  Token keyword = lexer_.next();
  // A rule that ends here is a plain context, with the lookups named behind its marked glyphs or
  // with none.
  if (isSymbol(keyword, ';')) {
    if (reverse) lexer_.errorAt(keyword, "A reverse substitution needs \"by\"");
    builder_.addContext(kGsub, parts.backtrack, std::move(input), parts.lookahead);
    return;
  }
  for (const ContextInput& position : input)
    if (!position.lookups.empty()) lexer_.errorAt(keyword, "A rule with lookups has no \"by\" or \"from\"");
  if (keyword.text == "from") {
    Item alternates = glyphClass(false);
    expectSymbol(';');
    if (reverse || input.size() != 1 || input[0].glyphs.size() != 1)
      lexer_.errorAt(keyword, "An alternate substitution replaces one glyph");
    // The callback works on its argument because input has been moved from. It holds alternates by
    // reference, so it has to run before this function returns.
    builder_.addContext(kGsub, parts.backtrack, std::move(input), parts.lookahead, [&](std::vector<ContextInput>& in) {
      in[0].anonymous.push_back(builder_.inlineAlternateSubst(in[0].glyphs[0], alternates.glyphs));
    });
    return;
  }
  if (keyword.text != "by") lexer_.errorAt(keyword, "Expected \"by\" or \"from\" in a substitution");
  bool null = false;
  const std::vector<Item> output = replacement(null);
  if (reverse) {
    if (input.size() != 1 || output.size() != 1) lexer_.error("A reverse substitution replaces one glyph by one");
    builder_.addReverseSubst(parts.backtrack, input[0].glyphs, singleTargets(input[0].glyphs, output[0].glyphs),
                             parts.lookahead);
    return;
  }
  // The cases mirror those of substitution(), but the builder call waits in a callback that
  // receives the input list. The size checks in singleTargets and multipleSequence run at once,
  // before the builder is involved. Each case attaches its result to the first input position.
  std::function<void(std::vector<ContextInput>&)> inlineRule;
  if (input.size() == 1 && output.size() == 1 && !null) {
    const GlyphList to = singleTargets(input[0].glyphs, output[0].glyphs);
    inlineRule = [&, to](std::vector<ContextInput>& in) {
      in[0].anonymous.push_back(builder_.inlineSingleSubst(in[0].glyphs, to));
    };
  } else if (input.size() == 1 && (output.size() > 1 || (output.empty() && null))) {
    const GlyphList sequence = multipleSequence(input[0].glyphs, output);
    inlineRule = [&, sequence](std::vector<ContextInput>& in) {
      in[0].anonymous.push_back(builder_.inlineMultipleSubst(in[0].glyphs[0], sequence));
    };
  } else if (input.size() > 1 && output.size() == 1 && output[0].glyphs.size() == 1) {
    std::vector<GlyphList> components;
    for (const ContextInput& position : input) components.push_back(position.glyphs);
    const std::uint32_t ligature = output[0].glyphs[0];
    // components and ligature are captured by value because they go out of scope with this branch,
    // before inlineRule is passed on below.
    inlineRule = [&, components, ligature](std::vector<ContextInput>& in) {
      in[0].anonymous.push_back(builder_.inlineLigatureSubst(components, ligature));
    };
  } else {
    lexer_.error("Unsupported contextual substitution");
  }
  builder_.addContext(kGsub, parts.backtrack, std::move(input), parts.lookahead, inlineRule);
}

// Each pattern between commas becomes a context of its own without lookups, so it matches and
// changes nothing.
void FeaParser::ignoreStatement() {
  const Token kind = expectName("sub or pos after ignore");
  const bool sub = kind.text == "sub" || kind.text == "substitute";
  const bool pos = kind.text == "pos" || kind.text == "position";
  const bool rsub = kind.text == "rsub" || kind.text == "reversesub";
  if (!sub && !pos && !rsub) lexer_.errorAt(kind, "Expected sub or pos after ignore");
  for (;;) {
    std::vector<Item> items = pattern(false);
    if (items.empty()) lexer_.error("Expected glyphs after ignore");
    bool marked = false;
    for (const Item& item : items) {
      marked |= item.marked;
      if (!item.lookups.empty()) lexer_.error("No lookups can be given for \"ignore\"");
    }
    // Without a marked glyph the first glyph is the input.
    if (!marked) items.front().marked = true;
    // By now "ignore sub a b;" has a as its marked glyph, so the input is a and the lookahead is
    // b.
    Split parts = split(items);
    if (rsub) {
      // An ignored reverse substitution substitutes nothing.
      host_.message(1, "ignore rsub skipped [" + printable(lexer_.file()) + " line " + std::to_string(lexer_.line()) +
                           "]");
    } else {
      builder_.addContext(sub ? kGsub : kGpos, parts.backtrack, contextInputs(parts), parts.lookahead);
    }
    const Token next = lexer_.next();
    if (isSymbol(next, ';')) return;
    if (!isSymbol(next, ',')) lexer_.errorAt(next, "Expected ',' or ';' after an ignore rule");
  }
}

// Statements for the same class add up: each one gives its own glyphs one anchor and appends them
// to the class, so a mark class can be built in several steps.
void FeaParser::markClassDefinition() {
  const GlyphList glyphs = glyphClass(false).glyphs;
  std::unique_ptr<AnchorTable> at = anchor();
  if (!at) lexer_.error("A mark class needs an anchor");
  const Token name = lexer_.next();
  if (name.kind != Token::kClassName) lexer_.errorAt(name, "Expected a mark class name");
  expectSymbol(';');
  builder_.addMarkClass(name.text, glyphs, *at);
  // The mark class is also a glyph class of its glyphs.
  GlyphList& members = classes_[name.text];
  members.insert(members.end(), glyphs.begin(), glyphs.end());
}

void FeaParser::anchorDefinition() {
  AnchorTable at;
  at.x = to16(expectNumber());
  at.y = to16(expectNumber());
  if (isName(lexer_.peek(), "contourpoint")) {
    lexer_.next();
    at.contourPoint = to16(expectNumber());
  }
  const Token name = expectName("an anchor name");
  expectSymbol(';');
  // emplace leaves an existing entry alone and reports it, so an anchor name can be defined only
  // once, while glyph classes and value records can be redefined.
  if (!anchors_.emplace(name.text, at).second) lexer_.errorAt(name, "Anchor " + name.text + " is defined twice");
}

// Reads a device table of size and delta pairs, for instance "<device 11 -1, 12 1>", with at least
// one pair. The NULL form returns a null pointer, which stands for no adjustment and not for a
// failure.
std::unique_ptr<DeviceTable> FeaParser::device() {
  expectSymbol('<');
  const Token word = expectName("device");
  if (word.text != "device") lexer_.errorAt(word, "Expected \"device\"");
  if (isName(lexer_.peek(), "NULL")) {
    lexer_.next();
    expectSymbol('>');
    return nullptr;
  }
  auto table = std::make_unique<DeviceTable>();
  for (;;) {
    // Two separate statements, so that the size is certain to be read before the delta.
    const Token size = lexer_.next();
    const Token delta = lexer_.next();
    if (size.kind != Token::kNumber || delta.kind != Token::kNumber) lexer_.errorAt(size, "Expected a size and a delta");
    if (size.value < 0 || size.value > 65535) lexer_.errorAt(size, "Device size out of range: " + size.text);
    if (delta.value < -128 || delta.value > 127) lexer_.errorAt(delta, "Device delta out of range: " + delta.text);
    table->records.push_back({static_cast<std::uint16_t>(size.value), static_cast<std::int8_t>(delta.value)});
    if (!isSymbol(lexer_.peek(), ',')) break;
    lexer_.next();
  }
  expectSymbol('>');
  return table;
}

// Returns null for the NULL form, a valid result that callers have to expect; failures throw. NULL
// is tested before the map, so an anchor defined under that name cannot be reached. A named anchor
// is copied, so each caller owns its own object.
std::unique_ptr<AnchorTable> FeaParser::anchor() {
  expectSymbol('<');
  const Token word = expectName("anchor");
  if (word.text != "anchor") lexer_.errorAt(word, "Expected \"anchor\"");
  const Token& next = lexer_.peek();
  if (next.kind == Token::kName || next.kind == Token::kEscapedName) {
    const Token name = lexer_.next();
    expectSymbol('>');
    if (name.text == "NULL") return nullptr;
    auto found = anchors_.find(name.text);
    if (found == anchors_.end()) lexer_.errorAt(name, "Unknown anchor " + name.text);
    return std::make_unique<AnchorTable>(found->second);
  }
  auto at = std::make_unique<AnchorTable>();
  at->x = to16(expectNumber());
  at->y = to16(expectNumber());
  if (isName(lexer_.peek(), "contourpoint")) {
    lexer_.next();
    at->contourPoint = to16(expectNumber());
  } else if (isSymbol(lexer_.peek(), '<')) {
    // Once one device table is given, both are required; the NULL form fills the place of the
    // unused one.
    at->xDevice = device();
    at->yDevice = device();
  }
  expectSymbol('>');
  return at;
}

// Reads anchors with their mark classes until something other than '<' follows. A null anchor in
// front of "mark" is kept with its class; one without "mark" is accepted only if allowBareNull is
// set.
std::vector<AnchorMark> FeaParser::anchorMarks(bool allowBareNull) {
  std::vector<AnchorMark> marks;
  while (isSymbol(lexer_.peek(), '<')) {
    AnchorMark mark;
    mark.anchor = anchor();
    if (!mark.anchor && !isName(lexer_.peek(), "mark")) {
      // "<anchor NULL>" alone: a ligature component without anchors.
      if (!allowBareNull) lexer_.error("Expected \"mark\" after an anchor");
      marks.push_back(std::move(mark));
      continue;
    }
    const Token word = expectName("mark");
    if (word.text != "mark") lexer_.errorAt(word, "Expected \"mark\" after an anchor");
    const Token name = lexer_.next();
    // The builder is asked here, not classes_, so an ordinary class defined with '=' does not
    // qualify; a markClass statement has to come first.
    if (name.kind != Token::kClassName || !builder_.hasMarkClass(name.text))
      lexer_.errorAt(name, "Expected a mark class, found \"" + name.text + "\"");
    mark.markClass = name.text;
    marks.push_back(std::move(mark));
  }
  return marks;
}

void FeaParser::attachment(const std::string& kind) {
  const GlyphList glyphs = glyphClass(false).glyphs;
  if (kind == "cursive") {
    std::unique_ptr<AnchorTable> entry = anchor();
    std::unique_ptr<AnchorTable> exit = anchor();
    expectSymbol(';');
    // The anchors are owned here and freed on return, so these pointers are valid only during the
    // call. Either one may be null.
    builder_.addCursive(glyphs, entry.get(), exit.get());
    return;
  }
  if (kind == "ligature") {
    std::vector<std::vector<AnchorMark>> components;
    // The first component has no keyword before it and each ligComponent starts another, so two
    // keywords make three components.
    components.push_back(anchorMarks(true));
    while (isName(lexer_.peek(), "ligComponent")) {
      lexer_.next();
      components.push_back(anchorMarks(true));
    }
    expectSymbol(';');
    builder_.addMarkToLigature(glyphs, components);
    return;
  }
  std::vector<AnchorMark> marks = anchorMarks(false);
  if (marks.empty()) lexer_.error("Expected anchors and mark classes");
  expectSymbol(';');
  // 6 is the GPOS lookup type for mark-to-mark and 4 the one for mark-to-base; the two rules are
  // otherwise written alike.
  builder_.addMarkToBase(kind == "mark" ? 6 : 4, glyphs, marks);
}

void FeaParser::positioning(bool enumerated) {
  const Token& first = lexer_.peek();
  if (isName(first, "cursive") || isName(first, "base") || isName(first, "ligature") || isName(first, "mark")) {
    if (enumerated) lexer_.errorAt(first, "Attachment rules cannot be enumerated");
    return attachment(lexer_.next().text);
  }
  std::vector<Item> items = pattern(true);
  expectSymbol(';');
  bool marked = false;
  for (const Item& item : items) marked |= item.marked || !item.lookups.empty();
  if (marked) {
    Split parts = split(items);
    std::vector<ContextInput> input = contextInputs(parts);
    // Each value behind a marked glyph becomes a single positioning rule attached to that
    // position. One index serves both lists because contextInputs copies parts.input one for one.
    // parts is captured by reference, so the callback has to run within this call.
    builder_.addContext(kGpos, parts.backtrack, std::move(input), parts.lookahead, [&](std::vector<ContextInput>& in) {
      for (std::size_t j = 0; j < in.size(); ++j)
        if (parts.input[j].hasValue)
          in[j].anonymous.push_back(builder_.inlineSinglePos(in[j].glyphs, parts.input[j].value));
    });
    return;
  }
  if (items.size() == 1) {
    if (!items[0].hasValue) lexer_.error("Expected a value record");
    builder_.addSinglePos(items[0].glyphs, items[0].value);
    return;
  }
  if (items.size() != 2) lexer_.error("Unsupported positioning rule");
  if (!items[0].hasValue && !items[1].hasValue) lexer_.error("Expected a value record");
  GPosValue value1, value2;
  if (items[0].hasValue) {
    value1 = items[0].value;
    if (items[1].hasValue) value2 = items[1].value;
  } else {
    // In "pos A V -80;" the value stands after the pair but applies to the first glyph: value1
    // takes it for A, and value2 stays at its default.
    value1 = items[1].value;
  }
  if (enumerated) {
    // Writes out each combination as a glyph pair: classes of 3 and 4 glyphs make 12 pairs.
    for (std::uint32_t a : items[0].glyphs)
      for (std::uint32_t b : items[1].glyphs) builder_.addPairPos(a, value1, b, value2);
  } else if (items[0].single && items[1].single) {
    // Two bare glyph names make a glyph pair, and a bare name yields exactly one glyph, so index 0
    // exists. Brackets or a class on either side, even "[a]", make it a class pair.
    builder_.addPairPos(items[0].glyphs[0], value1, items[1].glyphs[0], value2);
  } else {
    builder_.addClassPairPos(items[0].glyphs, value1, items[1].glyphs, value2);
  }
}

}  // namespace ot_layout::fea
