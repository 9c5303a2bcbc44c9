/*
 * Builds layout lookup subtables in memory from the start and end tags of TTX-style XML.
 * createSubtableParser picks a parser by table kind and lookup type and gives it the subtable it
 * fills. Start tags gather glyphs, values and anchors, partly straight in the subtable and partly
 * in scratch fields, and the closing tag of a record or rule stores what was gathered. Value and
 * anchor elements pass down a chain of small readers, from subtable parser to value or anchor
 * reader to device reader, each writing through a borrowed target pointer. Document order matters:
 * coverages and class definitions must be read before the rules and records that index them.
 * isValid then tells whether the collected parts fit together.
 */
#include "layout/xml/subtablexmlparser.h"

#include <cstring>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>

#include "layout/limits.h"

namespace ot_layout::xml {

namespace {

// Both names must be non-null, as strcmp requires.
bool is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }
template <class... Names>
bool isAny(const char* name, Names... names) {
  // The fold stops at the first name that matches.
  return (is(name, names) || ...);
}

// ttx writes a missing table (a null anchor of a class slot) as an element
// with empty="1".
bool isEmpty(const char** attributes) {
  // An absent attribute and a zero value both mean that the element has content.
  const char* value = attribute(attributes, "empty");
  return value && toInt(value) != 0;
}

// Context rules hold a glyph set at each position, so a rule that names single glyphs wraps each
// one in a set of its own.
Coverage oneGlyph(std::uint32_t id) {
  Coverage set;
  set.glyphs.push_back(id);
  return set;
}

// Splits at every comma and keeps empty pieces: "f,i" gives two pieces, "f," gives "f" and an
// empty one, and an empty text gives one empty piece. Callers for whom an empty text means an
// empty list have to test for it first.
std::vector<std::string> splitList(const std::string& text) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    // The trim call needs its leading ::, since inside ot_layout::xml a plain xml would name this
    // namespace and not the global one.
    std::string piece = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    ::xml::trim(piece);
    // The piece is stored before the end test, so the text after the last comma is kept too.
    pieces.push_back(std::move(piece));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return pieces;
}

// A subtable parser that reads a Coverage element's glyphs (ttx:
// <Coverage><Glyph value="a"/>...</Coverage>), the first thing most kinds
// hold.
class CoverageXMLParser : public SubtableXMLParser {
protected:
  // True when the element is the coverage or one of its glyphs; a glyph
  // outside the coverage is passed over.
  bool startCoverage(const char* name, const char** attributes, std::vector<std::uint32_t>& glyphs) {
    // The return value tells the caller whether the element is used up. Glyph counts as used up
    // even outside the coverage, so a parser that calls this first does not see Glyph elements
    // itself.
    if (is(name, "Coverage")) {
      inCoverage_ = true;
    } else if (is(name, "Glyph")) {
      if (const char* value = firstAttribute(attributes, "value"); value && inCoverage_) glyphs.push_back(glyph(value));
    } else {
      return false;
    }
    return true;
  }
  // True when the coverage ends.
  bool endCoverage(const char* name) {
    // Only the closing Coverage tag is taken; a closing Glyph returns false and goes on through
    // the caller's own tests.
    if (!is(name, "Coverage")) return false;
    inCoverage_ = false;
    return true;
  }

private:
  // Set between the opening and closing Coverage tags; glyphs are collected only while it is set.
  bool inCoverage_ = false;
};

// --- GSUB ------------------------------------------------------------------

class LsSingleXMLParser : public SubtableXMLParser {
public:
  void startElement(const char* name, const char** attributes) override {
    // One element carries a whole mapping: "in" extends the coverage and "out" the substitutes, so
    // entry i of one list belongs to entry i of the other.
    if (!is(name, "Substitution")) return;
    auto& single = static_cast<LsSingle&>(*subtable);
    // Attributes are a flat array of name, value, name, value, closed by a null name, hence the
    // step of two.
    for (const char** a = attributes; a && a[0]; a += 2) {
      if (is(a[0], "in")) single.coverage.glyphs.push_back(glyph(a[1]));
      if (is(a[0], "out")) single.substitutes.push_back(glyph(a[1]));
    }
  }
  bool isValid() const override {
    const auto& single = static_cast<const LsSingle&>(*subtable);
    // The lists are parallel, so unequal lengths mean that some glyph has no partner.
    return single.coverage.size() == single.substitutes.size();
  }
};

// Multiple substitution: ttx's Substitution in/out form, or the older
// Coverage with Sequence elements.
class LsMultipleXMLParser : public CoverageXMLParser {
public:
  void startElement(const char* name, const char** attributes) override {
    auto& multiple = static_cast<LsMultiple&>(*subtable);
    // The older form fills the coverage here and the sequences at each closing Sequence tag; the
    // newer form fills both in the Substitution branch.
    if (startCoverage(name, attributes, multiple.coverage.glyphs)) return;
    if (is(name, "Sequence")) {
      inSequence_ = true;
      // The closing tag copies sequence_ and does not empty it, so the glyphs of the previous
      // sequence have to go here.
      sequence_.clear();
    } else if (is(name, "Substitute")) {
      if (!inSequence_) return;
      for (const char** a = attributes; a && a[0]; a += 2)
        if (is(a[0], "value")) sequence_.push_back(glyph(a[1]));
    } else if (is(name, "Substitution")) {
      const char* in = attribute(attributes, "in");
      const char* out = attribute(attributes, "out");
      // Neither list has grown at this point, so their lengths would still agree and hide the lost
      // entry. broken_ makes isValid reject the subtable all the same.
      if (!in || !out) {
        broken_ = true;
        return;
      }
      multiple.coverage.glyphs.push_back(glyph(in));
      GlyphIDsArr sequence;
      // An empty "out" must yield an empty sequence, but splitList would return one empty piece
      // and glyph() would be asked for a name that is not there. With out="f,i" the sequence has
      // two glyphs.
      if (*out)
        for (const std::string& piece : splitList(out)) sequence.push_back(glyph(piece.c_str()));
      multiple.sequences.push_back(std::move(sequence));
    }
  }
  void endElement(const char* name) override {
    if (endCoverage(name)) return;
    if (is(name, "Sequence")) {
      inSequence_ = false;
      // Stored even when no Substitute was read, so that the n-th Sequence stays paired with the
      // n-th coverage glyph.
      static_cast<LsMultiple&>(*subtable).sequences.push_back(sequence_);
    } else {
      SubtableXMLParser::endElement(name);
    }
  }
  bool isValid() const override {
    const auto& multiple = static_cast<const LsMultiple&>(*subtable);
    return !broken_ && multiple.coverage.size() == multiple.sequences.size();
  }

private:
  // inSequence_ limits Substitute to the inside of a Sequence; broken_ stays set for the rest of
  // the subtable once an incomplete Substitution was read.
  bool inSequence_ = false, broken_ = false;
  GlyphIDsArr sequence_;
};

// Reads alternate substitution. The set's own glyph joins the coverage at the opening tag and its
// alternates are stored at the closing tag, so both lists grow by one per AlternateSet.
class LsAlternateXMLParser : public SubtableXMLParser {
public:
  void startElement(const char* name, const char** attributes) override {
    auto& alternate = static_cast<LsAlternate&>(*subtable);
    if (is(name, "AlternateSet")) {
      inSet_ = true;
      if (const char* value = firstAttribute(attributes, "glyph")) alternate.coverage.glyphs.push_back(glyph(value));
      // Starts the new set empty, since the closing tag only copies the list.
      alternates_.clear();
    } else if (is(name, "Alternate") && inSet_) {
      if (const char* value = firstAttribute(attributes, "glyph")) alternates_.push_back(glyph(value));
    }
  }
  void endElement(const char* name) override {
    if (is(name, "AlternateSet")) {
      inSet_ = false;
      static_cast<LsAlternate&>(*subtable).sequences.push_back(alternates_);
    } else {
      SubtableXMLParser::endElement(name);
    }
  }
  bool isValid() const override {
    const auto& alternate = static_cast<const LsAlternate&>(*subtable);
    // A set without a "glyph" attribute adds a sequence but no coverage entry, and the two counts
    // then differ.
    return alternate.coverage.size() == alternate.sequences.size();
  }

private:
  bool inSet_ = false;
  GlyphIDsArr alternates_;
};

// Reads ligature substitution into two parallel lists, full component sequences and ligature
// glyphs. There is no separate coverage: the first glyph, which XML states once per set, is put in
// front of each of its ligatures.
class LsLigatureXMLParser : public SubtableXMLParser {
public:
  void startElement(const char* name, const char** attributes) override {
    auto& ligature = static_cast<LsLigature&>(*subtable);
    if (is(name, "LigatureSet")) {
      inSet_ = true;
      // Remembered for every Ligature of the set, whose "components" name only the glyphs after
      // the first.
      if (const char* value = firstAttribute(attributes, "glyph")) first_ = glyph(value);
    } else if (is(name, "Ligature") && inSet_) {
      // The two attributes go to separate lists, so either may come first.
      for (const char** a = attributes; a && a[0]; a += 2) {
        if (is(a[0], "components")) {
          // Inside a LigatureSet for f, components="f,i" gives the sequence f, f, i.
          GlyphIDsArr components{first_};
          // An empty text names no further component: a one-glyph ligature.
          if (*a[1])
            for (const std::string& piece : splitList(a[1])) components.push_back(glyph(piece.c_str()));
          ligature.sequences.push_back(std::move(components));
        } else if (is(a[0], "glyph")) {
          ligature.ligatureGlyphs.push_back(glyph(a[1]));
        }
      }
    }
  }
  void endElement(const char* name) override {
    if (is(name, "LigatureSet"))
      inSet_ = false;
    else
      SubtableXMLParser::endElement(name);
  }
  bool isValid() const override {
    const auto& ligature = static_cast<const LsLigature&>(*subtable);
    // A Ligature with only one of its two attributes lengthens one list alone, which shows up here
    // as a difference.
    return ligature.sequences.size() == ligature.ligatureGlyphs.size();
  }

private:
  bool inSet_ = false;
  std::uint32_t first_ = 0;
};

// The four context kinds (GSUB 5, 6 and GPOS 7, 8) in all three formats;
// every rule becomes explicit glyph sets, as the binary reader makes them.
class LsChainedContextXMLParser : public CoverageXMLParser {
public:
  void startElement(const char* name, const char** attributes) override {
    // Lookup records look the same in all three formats, so they are handled before the split by
    // format.
    if (isAny(name, "SubstLookupRecord", "PosLookupRecord")) {
      inRecord_ = true;
      return;
    }
    if (inRecord_ && is(name, "SequenceIndex")) {
      if (const char* value = firstAttribute(attributes, "value"))
        record_.sequenceIndex = static_cast<std::uint16_t>(toInt(value));
      return;
    }
    if (inRecord_ && is(name, "LookupListIndex")) {
      // Only the low 16 bits are kept: 65537 would become 1.
      if (const char* value = firstAttribute(attributes, "value")) record_.lookupKey = toInt(value) & 0xFFFF;
      return;
    }
    // format was set when the parser was created. A value outside 1 to 3 reads no rule, and
    // isValid then fails for want of rules.
    if (format == 1) startFormat1(name, attributes);
    if (format == 2) startFormat2(name, attributes);
    if (format == 3) startFormat3(name, attributes);
  }

  void endElement(const char* name) override {
    if (isAny(name, "SubstLookupRecord", "PosLookupRecord")) {
      // Records are appended in document order to the rule being read. In formats 1 and 2 the rule
      // is stored at its own closing tag, in format 3 at the closing tag of the subtable.
      if (inRecord_) rule_.lookupRecords.push_back(record_);
      inRecord_ = false;
      return;
    }
    if (format == 1 || format == 2) {
      if (endCoverage(name)) return;
      if (isAny(name, "ChainSubRule", "SubRule", "ChainPosRule", "PosRule", "ChainSubClassRule", "SubClassRule",
                "ChainPosClassRule", "PosClassRule")) {
        // The rule is copied and then cleared, so the next one starts without its sets and
        // records.
        rules().push_back(rule_);
        rule_.clear();
        return;
      }
      // The closing tags of class definitions are used up here, both those of the containers and
      // those of single ClassDef entries, and do not reach the base class.
      if (format == 2 && isAny(name, "BacktrackClassDef", "InputClassDef", "LookAheadClassDef", "ClassDef")) {
        // Glyphs no entry names are in class 0: for the input, the
        // coverage glyphs left over; elsewhere every glyph of the font.
        if (is(name, "BacktrackClassDef")) {
          // Done once the definition is complete, so that a rule naming class 0 later finds its
          // glyphs in the table. The input table gets the same treatment in firstGlyphs, when the
          // first class rule opens.
          backtrack_.setClassZeroGlyphs(driver->allIds);
          inBacktrack_ = false;
        } else if (is(name, "LookAheadClassDef")) {
          lookahead_.setClassZeroGlyphs(driver->allIds);
          inLookahead_ = false;
        }
        return;
      }
    } else if (format == 3) {
      if (isAny(name, "InputCoverage", "Coverage")) {
        // startFormat3 collects glyphs without knowing which coverage they belong to; the closing
        // tag decides. Each coverage becomes one position of the rule, in document order.
        rule_.input.push_back(takeScratch());
        return;
      }
      if (is(name, "BacktrackCoverage")) {
        rule_.backtrack.push_back(takeScratch());
        return;
      }
      if (is(name, "LookAheadCoverage")) {
        rule_.lookahead.push_back(takeScratch());
        return;
      }
      // Format 3 holds a single rule per subtable, so the subtable's closing tag is also the end
      // of the rule. Without an input position nothing is stored and isValid rejects the subtable.
      if (isAny(name, "ChainContextSubst", "ChainContextPos", "ContextSubst", "ContextPos") && !rule_.input.empty())
        rules().push_back(rule_);
    }
    // The form the rules were stored in, which the writer keeps where the
    // rules still fit it, as for a binary table.
    if (isAny(name, "ChainContextSubst", "ChainContextPos", "ContextSubst", "ContextPos"))
      static_cast<LsChainedContext&>(*subtable).storedFormat = format;
    SubtableXMLParser::endElement(name);
  }

  bool isValid() const override { return !static_cast<const LsChainedContext&>(*subtable).rules.empty(); }

private:
  std::vector<Context>& rules() { return static_cast<LsChainedContext&>(*subtable).rules; }

  // Hands over the collected glyphs; the swap with a new, empty set leaves scratch_ ready for the
  // next coverage.
  Coverage takeScratch() {
    Coverage set;
    set.glyphs.swap(scratch_);
    return set;
  }

  // Appends one position for each "value" attribute. Without `classes` the value is a glyph name
  // and the position holds that glyph; with it the value is a class number and the position holds
  // the glyphs of that class, so the class table must be complete by then.
  void readSequence(const char** attributes, std::vector<Coverage>& sets, ClassDefinitionTable* classes) {
    for (const char** a = attributes; a && a[0]; a += 2) {
      if (!is(a[0], "value")) continue;
      if (!classes) {
        sets.push_back(oneGlyph(glyph(a[1])));
      } else {
        Coverage set;
        classes->getGlyphs(set.glyphs, static_cast<std::uint16_t>(toInt(a[1])));
        sets.push_back(std::move(set));
      }
    }
  }

  void startFormat1(const char* name, const char** attributes) {
    if (startCoverage(name, attributes, coverage_)) return;
    if (isAny(name, "ChainSubRuleSet", "SubRuleSet", "ChainPosRuleSet", "PosRuleSet")) {
      const char* index = firstAttribute(attributes, "index");
      ruleSet_ = index ? toInt(index) : -1;
      // A rule set's index is a position in the coverage, which must have been read before. With
      // three coverage glyphs, index 2 is the last that is accepted; 3 turns into -1, the mark for
      // no usable set.
      if (ruleSet_ >= static_cast<int>(coverage_.size())) ruleSet_ = -1;
    } else if (isAny(name, "ChainSubRule", "SubRule", "ChainPosRule", "PosRule")) {
      rule_.clear();
      // Without a set there is no first glyph to match, so the subtable is given up and counted as
      // dropped rather than kept with a rule that starts elsewhere.
      if (ruleSet_ < 0) {
        failed = true;
        ++driver->droppedSubtables;
        leave();
        return;
      }
      // XML lists the input from its second glyph on; the first is implied by the rule set. With
      // coverage a, b, set 1 and an Input of c, the rule's input is b, c.
      rule_.input.push_back(oneGlyph(coverage_[static_cast<std::size_t>(ruleSet_)]));
    } else if (is(name, "Input")) {
      readSequence(attributes, rule_.input, nullptr);
    } else if (is(name, "Backtrack")) {
      readSequence(attributes, rule_.backtrack, nullptr);
    } else if (is(name, "LookAhead")) {
      readSequence(attributes, rule_.lookahead, nullptr);
    }
  }

  void startFormat2(const char* name, const char** attributes) {
    if (startCoverage(name, attributes, coverage_)) return;
    // The flags route the ClassDef entries that follow. InputClassDef needs none, since input_ is
    // the table used when neither flag is set.
    if (is(name, "BacktrackClassDef")) {
      inBacktrack_ = true;
    } else if (is(name, "LookAheadClassDef")) {
      inLookahead_ = true;
    } else if (is(name, "ClassDef")) {
      const char* glyphName = attribute(attributes, "glyph");
      // Context rules without chaining name the container ClassDef as well; it carries no "glyph"
      // and so adds no entry.
      if (!glyphName) return;
      ClassDefinitionTable& table = inBacktrack_ ? backtrack_ : inLookahead_ ? lookahead_ : input_;
      table.glyphs.push_back(glyph(glyphName));
      table.classes.push_back(static_cast<std::uint16_t>(toInt(attribute(attributes, "class"))));
    } else if (isAny(name, "ChainSubClassSet", "SubClassSet", "ChainPosClassSet", "PosClassSet")) {
      const char* index = firstAttribute(attributes, "index");
      // Here the index is an input class and not a position in the coverage, so it is not checked
      // against the coverage size.
      ruleSet_ = index ? toInt(index) : -1;
    } else if (isAny(name, "ChainSubClassRule", "SubClassRule", "ChainPosClassRule", "PosClassRule")) {
      rule_.clear();
      // The first input position is implied by the class set, so it goes in before the Input or
      // Class elements add theirs.
      rule_.input.push_back(firstGlyphs());
    } else if (isAny(name, "Input", "Class")) {
      // ttx names the input classes of a ContextSubst/ContextPos rule
      // "Class", those of a chained rule "Input".
      readSequence(attributes, rule_.input, &input_);
    } else if (is(name, "Backtrack")) {
      readSequence(attributes, rule_.backtrack, &backtrack_);
    } else if (is(name, "LookAhead")) {
      readSequence(attributes, rule_.lookahead, &lookahead_);
    }
  }

  // The coverage glyphs in the class of the current rule set, in coverage
  // order: only they can start a match.
  Coverage firstGlyphs() {
    // Runs once, at the first class rule, when the input definition has been read. Entries added
    // to input_ after that would not reach classOf_, so the class definition has to come before
    // the rules.
    if (!inputReady_) {
      input_.setClassZeroGlyphs(driver->allIds);
      // The map saves a search through the class table for every coverage glyph of every rule.
      // emplace keeps the first class given to a glyph that is listed twice.
      for (std::size_t i = 0, n = input_.entries(); i < n; ++i) classOf_.emplace(input_.glyphs[i], input_.classes[i]);
      inputReady_ = true;
    }
    Coverage set;
    if (ruleSet_ < 0) return set;
    for (std::uint32_t g : coverage_) {
      auto found = classOf_.find(g);
      // A glyph the map lacks counts as class 0. With coverage a, b, c and only b in class 1, set
      // 1 starts with b and set 0 with a or c.
      if ((found == classOf_.end() ? 0 : found->second) == ruleSet_) set.glyphs.push_back(g);
    }
    return set;
  }

  void startFormat3(const char* name, const char** attributes) {
    // Glyphs of every coverage land in the same list; endElement moves them to input, backtrack or
    // lookahead.
    if (is(name, "Glyph"))
      if (const char* value = firstAttribute(attributes, "value")) scratch_.push_back(glyph(value));
  }

  // The rule being read; lookup records and glyph sets are added to it until it is stored.
  Context rule_;
  SubstLookupRecord record_;
  bool inRecord_ = false;
  // coverage_ serves formats 1 and 2 and lasts for the whole subtable; scratch_ serves format 3
  // and is emptied at each closing coverage tag.
  std::vector<std::uint32_t> coverage_, scratch_;
  // A coverage position in format 1, an input class in format 2, and negative while no set
  // applies.
  int ruleSet_ = -1;
  ClassDefinitionTable backtrack_, input_, lookahead_;
  bool inBacktrack_ = false, inLookahead_ = false, inputReady_ = false;
  std::map<std::uint32_t, std::uint16_t> classOf_;
};

// Reads reverse chained substitution. Its three kinds of coverage share one scratch list, and the
// closing tag says where the glyphs go: the input coverage is one set, while backtrack and
// lookahead gain a position each time.
class LsReverseChainedContextXMLParser : public SubtableXMLParser {
public:
  void startElement(const char* name, const char** attributes) override {
    auto& reverse = static_cast<LsReverseChainedContext&>(*subtable);
    if (is(name, "Glyph")) {
      if (const char* value = firstAttribute(attributes, "value")) scratch_.push_back(glyph(value));
    } else if (is(name, "Substitute")) {
      for (const char** a = attributes; a && a[0]; a += 2)
        if (is(a[0], "value")) reverse.substitutes.push_back(glyph(a[1]));
    }
  }
  void endElement(const char* name) override {
    auto& reverse = static_cast<LsReverseChainedContext&>(*subtable);
    if (!isAny(name, "Coverage", "BacktrackCoverage", "LookAheadCoverage")) {
      SubtableXMLParser::endElement(name);
      return;
    }
    Coverage set;
    // Swapping with a new set empties the scratch list for the next coverage.
    set.glyphs.swap(scratch_);
    if (is(name, "Coverage"))
      reverse.coverage = std::move(set);
    else if (is(name, "BacktrackCoverage"))
      reverse.backtrack.push_back(std::move(set));
    else
      reverse.lookahead.push_back(std::move(set));
  }
  // Every input glyph needs its substitute.
  bool isValid() const override {
    const auto& reverse = static_cast<const LsReverseChainedContext&>(*subtable);
    return !reverse.coverage.empty() && reverse.coverage.size() == reverse.substitutes.size();
  }

private:
  std::vector<std::uint32_t> scratch_;
};

// --- GPOS ------------------------------------------------------------------

class LpSingleXMLParser : public CoverageXMLParser {
public:
  void startElement(const char* name, const char** attributes) override {
    auto& single = static_cast<LpSingle&>(*subtable);
    if (startCoverage(name, attributes, single.coverage.glyphs)) return;
    if (is(name, "Value")) {
      // startValue sets only the fields whose attributes are present, so numbers left from an
      // earlier Value must be removed first.
      value_.clear();
      values_.startValue(value_, attributes);
    } else {
      // Elements inside a Value, such as its device tables, belong to the value reader, which
      // ignores them when no value is open.
      values_.startElement(name, attributes);
    }
  }
  void endElement(const char* name) override {
    auto& single = static_cast<LpSingle&>(*subtable);
    if (endCoverage(name)) {
      // Room for one value per covered glyph, the count isValid asks for.
      single.values.reserve(single.coverage.size());
    } else if (is(name, "Value")) {
      single.values.push_back(value_);
      values_.clear();
      value_.clear();
    } else if (!values_.endElement(name)) {
      // Format 1 gives one value for all glyphs, while the subtable keeps one per glyph, so the
      // single value is repeated: with three covered glyphs it ends up three times. If no Value
      // was read, a default one takes its place. More than one value is left as read, for isValid
      // to judge.
      if (is(name, "SinglePos") && format == 1) {
        if (single.values.empty()) single.values.emplace_back();
        if (single.values.size() == 1) single.values.resize(single.coverage.size(), single.values.front());
      }
      SubtableXMLParser::endElement(name);
    }
  }
  bool isValid() const override {
    const auto& single = static_cast<const LpSingle&>(*subtable);
    return single.values.size() == single.coverage.size();
  }

private:
  PosValueParser values_;
  GPosValue value_;
};

// Reads pair positioning. Format 1 stores glyph pairs, whose first glyph comes from the coverage
// position given by the PairSet; format 2 stores values by class pair, which needs both class
// definitions before the records.
class LpPairXMLParser : public CoverageXMLParser {
public:
  // Makes the subtable's store of the parser's format.
  void prepare() {
    // Needs both subtable and format to be set. Exactly one store exists afterwards for formats 1
    // and 2; the tag handlers test which one it is, and with another format neither is made and
    // isValid fails.
    auto& pair = static_cast<LpPair&>(*subtable);
    pair.format1.reset();
    pair.format2.reset();
    if (format == 1) pair.format1 = std::make_unique<LpPairFormat1Impl>();
    if (format == 2) pair.format2 = std::make_unique<LpPairFormat2Impl>();
    if (format == 1 || format == 2) pair.format = static_cast<std::uint16_t>(format);
  }
  void startElement(const char* name, const char** attributes) override {
    auto& pair = static_cast<LpPair&>(*subtable);
    if (startCoverage(name, attributes, firsts_)) return;
    if (is(name, "Value1")) {
      // The value stays in value1_ or value2_ after its own closing tag, until the enclosing
      // record is stored.
      values_.startValue(value1_, attributes);
    } else if (is(name, "Value2")) {
      values_.startValue(value2_, attributes);
    } else if (is(name, "PairSet")) {
      const char* index = firstAttribute(attributes, "index");
      // In format 1, first_ is a position in the coverage; Class1Record reuses it as a class
      // number in format 2.
      first_ = index ? toInt(index) : -1;
    } else if (is(name, "SecondGlyph")) {
      if (const char* value = firstAttribute(attributes, "value")) second_ = glyph(value);
    } else if (is(name, "ClassDef1")) {
      inClassDef1_ = true;
    } else if (is(name, "ClassDef2")) {
      inClassDef2_ = true;
    } else if (is(name, "ClassDef") && pair.format2) {
      const char* glyphName = attribute(attributes, "glyph");
      if (!glyphName) return;
      // Entries go to the second table only between the ClassDef2 tags. A container carries no
      // "glyph" and has already returned above.
      ClassDefinitionTable& table = inClassDef2_ ? pair.format2->classDef2 : pair.format2->classDef1;
      table.glyphs.push_back(glyph(glyphName));
      table.classes.push_back(static_cast<std::uint16_t>(toInt(attribute(attributes, "class"))));
    } else if (is(name, "Class1Record")) {
      const char* index = firstAttribute(attributes, "index");
      first_ = index ? toInt(index) : -1;
    } else if (is(name, "Class2Record")) {
      const char* index = firstAttribute(attributes, "index");
      second2_ = index ? toInt(index) : -1;
    } else {
      values_.startElement(name, attributes);
    }
  }
  void endElement(const char* name) override {
    auto& pair = static_cast<LpPair&>(*subtable);
    if (endCoverage(name)) return;
    if (is(name, "Value1") || is(name, "Value2")) {
      values_.clear();
    } else if (is(name, "PairValueRecord")) {
      // A pair of zero values is kept: it stops later subtables from
      // kerning that pair, as the binary reader keeps it.
      if (pair.format1 && first_ >= 0 && first_ < static_cast<int>(firsts_.size())) {
        GPosSpecificPair record;
        record.value1 = value1_;
        record.value2 = value2_;
        // A PairValueRecord names just the second glyph. With coverage A, V, a PairSet of index 1
        // and the second glyph o, the stored pair is V, o.
        record.firstGlyph = firsts_[static_cast<std::size_t>(first_)];
        record.secondGlyph = second_;
        pair.format1->pairs.push_back(std::move(record));
      }
      // Cleared after each record, stored or not, so a record with only one of the two values does
      // not inherit the other from the record before it.
      value1_.clear();
      value2_.clear();
    } else if (is(name, "ClassDef1")) {
      inClassDef1_ = false;
      if (pair.format2) {
        // The coverage is handed over when ClassDef1 closes, so it must come earlier in the
        // document. The highest class is taken after that and bounds the Class1Record indexes.
        pair.format2->setCoverage(firsts_);
        maxClass1_ = pair.format2->classDef1.maxClass();
      }
    } else if (is(name, "ClassDef2")) {
      inClassDef2_ = false;
      if (pair.format2) {
        // Every glyph without an entry is in class 0 on the second side, whereas the first side is
        // limited by the coverage.
        pair.format2->classDef2.setClassZeroGlyphs(driver->allIds);
        maxClass2_ = pair.format2->classDef2.maxClass();
      }
    } else if (is(name, "Class2Record")) {
      // Class indexes run from 0 to the highest class of each definition: with a highest class of
      // 2, records 0, 1 and 2 are taken and 3 is passed over. A pair with two empty values is not
      // stored here, unlike one in format 1.
      if (pair.format2 && first_ >= 0 && second2_ >= 0 && first_ <= maxClass1_ && second2_ <= maxClass2_ &&
          !(value1_.isEmpty() && value2_.isEmpty())) {
        pair.format2->pairs.add(static_cast<std::uint16_t>(first_), static_cast<std::uint16_t>(second2_), value1_,
                                value2_);
      }
      value1_.clear();
      value2_.clear();
    } else if (!values_.endElement(name)) {
      SubtableXMLParser::endElement(name);
    }
  }
  bool isValid() const override {
    const auto& pair = static_cast<const LpPair&>(*subtable);
    // Asks only that the store of this format exists, so a subtable without pairs is valid.
    if (format == 1) return pair.format1 && !pair.format2;
    if (format == 2) return pair.format2 && !pair.format1;
    return false;
  }

private:
  bool inClassDef1_ = false, inClassDef2_ = false;
  std::vector<std::uint32_t> firsts_;
  // Both are 0 until their class definition closes, so the definitions have to come before the
  // class records.
  int maxClass1_ = 0, maxClass2_ = 0;
  PosValueParser values_;
  GPosValue value1_, value2_;
  // The indexes of the enclosing set or records; -1, which also stands for an absent index, keeps
  // a record from being stored.
  int first_ = -1, second2_ = -1;
  std::uint32_t second_ = 0;
};

// Starts an anchor element: the anchor of `slot` is made (or left null for
// ttx's empty="1") and becomes the anchor reader's target.
void startAnchor(std::unique_ptr<AnchorTable>& slot, const char** attributes, AnchorTableParser& anchors) {
  // Comes before the test for an empty anchor, so that coordinates that follow cannot land in the
  // anchor read before.
  anchors.clear();
  if (isEmpty(attributes)) {
    slot.reset();
    return;
  }
  // An anchor already in the slot is reused, and fields the XML does not name keep their values.
  if (!slot) slot = std::make_unique<AnchorTable>();
  anchors.target = slot.get();
}

// The same for an anchor held in its slot.
void startAnchor(std::optional<AnchorTable>& slot, const char** attributes, AnchorTableParser& anchors) {
  anchors.clear();
  if (isEmpty(attributes)) {
    slot.reset();
    return;
  }
  if (!slot) slot.emplace();
  // Points into the optional itself, so the target holds only until the slot is reset or its owner
  // is moved; callers clear the reader at the anchor's closing tag.
  anchors.target = &*slot;
}

// An anchor of a class slot list: by its index when it has one, else
// after the last.
void startClassAnchor(SubtableXMLParser& parser, MarkClassAnchors& list, const char** attributes,
                      AnchorTableParser& anchors) {
  const char* index = attribute(attributes, "index");
  // Without an index the anchor takes the next free slot.
  std::size_t slot = list.anchors.size();
  if (index) {
    const int value = toInt(index);
    // A class index is 16 bits.
    if (value < 0 || value > 0xFFFF) {
      anchors.clear();
      return;
    }
    slot = static_cast<std::size_t>(value);
  }
  // Once the subtable has failed, no further slots are made for it.
  if (parser.failed) {
    anchors.clear();
    return;
  }
  if (slot >= list.anchors.size()) {
    // Slots are counted against the document's budget before they are made.
    ParseDriver& driver = *parser.driver;
    // Counts just the slots to be added: a list of 2 and an index of 5 need 5 + 1 - 2 = 4. The
    // counter lives in the driver and so adds up over subtables.
    driver.anchorSlots += slot + 1 - list.anchors.size();
    // The limit grows with the size of the document, so a short text with large indexes cannot
    // demand memory far beyond its own length.
    if (driver.anchorSlots > kXmlAnchorSlotsBase + driver.documentBytes) {
      parser.failed = true;
      ++driver.droppedSubtables;
      anchors.clear();
      return;
    }
    // Slots between the old end and the new index stay null, which stands for classes without an
    // anchor.
    list.anchors.resize(slot + 1);
  }
  startAnchor(list.anchors[slot], attributes, anchors);
}

// Reads cursive attachment. Both anchors of a glyph are built in record_, which joins the subtable
// at the closing EntryExitRecord tag; an anchor that is absent or marked empty leaves its slot
// without a value.
class LpCursiveXMLParser : public CoverageXMLParser {
public:
  void startElement(const char* name, const char** attributes) override {
    auto& cursive = static_cast<LpCursive&>(*subtable);
    if (startCoverage(name, attributes, cursive.coverage.glyphs)) return;
    if (is(name, "EntryAnchor")) {
      startAnchor(record_.entry, attributes, anchors_);
    } else if (is(name, "ExitAnchor")) {
      startAnchor(record_.exit, attributes, anchors_);
    } else {
      anchors_.startElement(name, attributes);
    }
  }
  void endElement(const char* name) override {
    auto& cursive = static_cast<LpCursive&>(*subtable);
    if (endCoverage(name)) {
      cursive.records.reserve(cursive.coverage.size());
    } else if (is(name, "EntryAnchor") || is(name, "ExitAnchor")) {
      // The reader must let go of the anchor before record_ is moved away.
      anchors_.clear();
    } else if (is(name, "EntryExitRecord")) {
      cursive.records.push_back(std::move(record_));
      // A moved-from record has no dependable content, so the next glyph starts from a new one.
      record_ = LpCursiveEntryExitRecord();
    } else if (!anchors_.endElement(name)) {
      SubtableXMLParser::endElement(name);
    }
  }
  bool isValid() const override {
    const auto& cursive = static_cast<const LpCursive&>(*subtable);
    // Records are matched to coverage glyphs by position, so each glyph needs one, even if both
    // its anchors are empty.
    return cursive.records.size() == cursive.coverage.size();
  }

private:
  LpCursiveEntryExitRecord record_;
  AnchorTableParser anchors_;
};

// Mark to base (and mark to mark, which ttx writes with Mark1 and Mark2 in
// the names) and mark to ligature: the marks' side (coverage, each record's
// class and anchor) is read alike; the other side's glyphs each hold one
// anchor per mark class, a ligature's once per component.
template <class Kind>
class LpMarkXMLParser : public SubtableXMLParser {
  // Tells the two forms apart at compile time, because their subtable types have different member
  // names and a ligature has one more level, its components.
  static constexpr bool kLigature = std::is_same_v<Kind, LpMarkToLigature>;

public:
  void startElement(const char* name, const char** attributes) override {
    Kind& marks = static_cast<Kind&>(*subtable);
    if (isMarkName(name, "MarkCoverage", "Mark1Coverage")) {
      inMarks_ = true;
    } else if (isOtherName(name, "LigatureCoverage", "BaseCoverage", "Mark2Coverage")) {
      inOthers_ = true;
    } else if (is(name, "Glyph")) {
      const char* value = firstAttribute(attributes, "value");
      if (!value) return;
      // Both coverages use the same Glyph element; the flags set by the enclosing coverage tag
      // choose the list.
      if (inMarks_) marks.markCoverage.glyphs.push_back(glyph(value));
      else if (inOthers_) std::get<0>(other(marks)).glyphs.push_back(glyph(value));
    } else if (is(name, "Class")) {
      if (const char* value = firstAttribute(attributes, "value"))
        mark_.markClass = static_cast<std::uint16_t>(toInt(value));
    } else if (is(name, "MarkAnchor")) {
      anchors_.clear();
      // The anchor is filled in place inside mark_, which is copied to the subtable when the mark
      // record closes.
      anchors_.target = &mark_.anchor;
    } else if (isOtherName(name, "LigatureAnchor", "BaseAnchor", "Mark2Anchor")) {
      // Each of these anchors belongs to one mark class, given by its index or by its position in
      // the record.
      startClassAnchor(*this, other_, attributes, anchors_);
    } else {
      anchors_.startElement(name, attributes);
    }
  }
  void endElement(const char* name) override {
    Kind& marks = static_cast<Kind&>(*subtable);
    if (isMarkName(name, "MarkCoverage", "Mark1Coverage")) {
      inMarks_ = false;
      marks.markRecords.reserve(marks.markCoverage.size());
    } else if (isOtherName(name, "LigatureCoverage", "BaseCoverage", "Mark2Coverage")) {
      inOthers_ = false;
      // other() returns a tuple of references, so these names stand for the subtable's own lists
      // and not for copies.
      auto [coverage, anchors] = other(marks);
      anchors.reserve(coverage.size());
    } else if (isMarkName(name, "MarkRecord", "Mark1Record")) {
      marks.markRecords.push_back(mark_);
      mark_ = MarkRecord();
    } else if (isOtherName(name, "ComponentRecord", "BaseRecord", "Mark2Record")) {
      if (other_.anchors.size() > marks.classCount)
        marks.classCount = static_cast<std::uint16_t>(other_.anchors.size());
      // The choice has to be made at compile time, since each kind lacks the other's member. A
      // ligature's records wait in components_ until its LigatureAttach closes; a base or second
      // mark is complete at once.
      if constexpr (kLigature)
        components_.push_back(std::move(other_));
      else
        marks.baseAnchors.push_back(std::move(other_));
      // Reset after the move, so that anchors without an index start again at slot 0 in the next
      // record.
      other_ = MarkClassAnchors();
    } else if (kLigature && is(name, "LigatureAttach")) {
      if constexpr (kLigature) {
        // A ligature without components still adds an empty entry, which keeps the list parallel
        // to its coverage.
        marks.ligatureAnchors.push_back(std::move(components_));
        components_.clear();
      }
    } else if (is(name, "MarkAnchor") || isOtherName(name, "LigatureAnchor", "BaseAnchor", "Mark2Anchor")) {
      anchors_.clear();
    } else if (!anchors_.endElement(name)) {
      SubtableXMLParser::endElement(name);
    }
  }
  bool isValid() const override {
    const Kind& marks = static_cast<const Kind&>(*subtable);
    // Mark classes count from 0 and select an anchor slot: with a classCount of 3, classes 0, 1
    // and 2 pass.
    for (const MarkRecord& mark : marks.markRecords)
      if (mark.markClass >= marks.classCount) return false;
    const auto [coverage, anchors] = other(marks);
    // Both sides are matched to their coverage by position, so each must have as many entries as
    // glyphs.
    return marks.markRecords.size() == marks.markCoverage.size() && anchors.size() == coverage.size();
  }

private:
  // A name of the marks' side: `plain`, or for mark to base and mark to
  // mark also `mark1`.
  static bool isMarkName(const char* name, const char* plain, const char* mark1) {
    return is(name, plain) || (!kLigature && is(name, mark1));
  }
  // A name of the other side: `ligature` for mark to ligature, else `base`
  // or `mark2`.
  static bool isOtherName(const char* name, const char* ligature, const char* base, const char* mark2) {
    return kLigature ? is(name, ligature) : isAny(name, base, mark2);
  }
  // The other side's coverage and its anchors, parallel to it.
  template <class K>
  static auto other(K& marks) {
    // Tied references let the same code read and change either kind; with a const subtable they
    // are const, as isValid needs.
    if constexpr (kLigature)
      return std::tie(marks.ligatureCoverage, marks.ligatureAnchors);
    else
      return std::tie(marks.baseCoverage, marks.baseAnchors);
  }

  bool inMarks_ = false, inOthers_ = false;
  MarkRecord mark_;
  // The anchors of the base, second mark or ligature component being read, one slot per mark
  // class.
  MarkClassAnchors other_;
  std::vector<MarkClassAnchors> components_;  // of the ligature being read
  AnchorTableParser anchors_;
};

}  // namespace

// Turns a list of deltas into one record per size, counting up from `start`: "[1, 0, -1]" with
// sizes 12 to 14 gives 1 at 12, 0 at 13 and -1 at 14. Deltas beyond `end` are ignored.
std::vector<DeviceTableRecord> deltaRecords(const char* text, std::uint16_t start, std::uint16_t end) {
  // A std::string must not be built from a null pointer, so null is read as an empty text.
  std::string list = text ? text : "";
  if (list.size() > 2) {
    if (auto open = list.find('['); open != std::string::npos) list.erase(open, 1);
    if (auto close = list.find(']'); close != std::string::npos) list.erase(close, 1);
  }
  std::vector<DeviceTableRecord> records;
  // Sizes count in 32 bits, so StartSize 65535 ends there instead of
  // wrapping to 0.
  std::uint32_t size = start;
  for (const std::string& piece : splitList(list)) {
    // The first delta is kept even when `end` lies below `start`, so the result has at least one
    // record.
    if (size > end && !records.empty()) break;
    DeviceTableRecord record;
    record.ppem = static_cast<std::uint16_t>(size);
    // Keeps the low eight bits and reads them as a signed byte: -3 becomes 253 and then -3 again,
    // and 255 comes out as -1.
    record.delta = static_cast<std::int8_t>(static_cast<std::uint8_t>(toInt(piece.c_str()) & 0xFF));
    records.push_back(record);
    ++size;
    if (size > 0xFFFF) break;
  }
  return records;
}

bool DeviceTableParser::startElement(const char* name, const char** attributes) {
  // With no device table open the element is not taken, and the caller learns so from the false
  // result.
  if (!target) return false;
  const char* value = firstAttribute(attributes, "value");
  if (is(name, "StartSize")) {
    // The sizes are used at the moment DeltaValue is read, so StartSize and EndSize have to come
    // before it.
    if (value) startSize = static_cast<std::uint16_t>(toInt(value));
  } else if (is(name, "EndSize")) {
    if (value) endSize = static_cast<std::uint16_t>(toInt(value));
  } else if (is(name, "DeltaFormat")) {
    if (value) deltaFormat = static_cast<std::uint16_t>(toInt(value));
  } else if (is(name, "DeltaValue")) {
    if (value) {
      auto records = deltaRecords(value, startSize, endSize);
      // Copied to the end of the table, so records it already holds stay in front.
      target->records.insert(target->records.end(), records.begin(), records.end());
    }
  } else {
    return false;
  }
  return true;
}

void PosValueParser::startValue(GPosValue& value, const char** attributes) {
  // Ends any device table of the value read before, so its elements cannot be mixed with those of
  // this value.
  device.clear();
  // The value is borrowed, not owned: it must stay in place until the reader is cleared. Fields
  // without an attribute keep what they held.
  target = &value;
  for (const char** a = attributes; a && a[0]; a += 2) {
    // Numbers are cut to signed 16 bits; attributes with other names are read but not used.
    const auto number = static_cast<std::int16_t>(toInt(a[1]));
    if (is(a[0], "XPlacement")) value.xPlacement = number;
    else if (is(a[0], "YPlacement")) value.yPlacement = number;
    else if (is(a[0], "XAdvance")) value.xAdvance = number;
    else if (is(a[0], "YAdvance")) value.yAdvance = number;
  }
}

bool PosValueParser::startElement(const char* name, const char** attributes) {
  if (!target) return false;
  // The order matters: a name's position is its index in the value's devices, so XAdvDevice fills
  // devices[2].
  static const char* const kDevices[] = {"XPlaDevice", "YPlaDevice", "XAdvDevice", "YAdvDevice"};
  for (int i = 0; i < 4; ++i)
    if (is(name, kDevices[i])) {
      device.clear();
      // An empty device counts as handled but gets no target, so elements inside it are not
      // stored.
      if (isEmpty(attributes)) return true;
      auto& table = target->devices[static_cast<std::size_t>(i)];
      if (!table) table = std::make_unique<DeviceTable>();
      device.target = table.get();
      return true;
    }
  // What is not a device table itself may be part of the open one, such as StartSize or
  // DeltaValue.
  return device.startElement(name, attributes);
}

bool PosValueParser::endElement(const char* name) {
  if (!target) return false;
  if (isAny(name, "XPlaDevice", "YPlaDevice", "XAdvDevice", "YAdvDevice")) {
    // Closes only the device table; the value stays the target, since more devices may follow.
    device.clear();
    return true;
  }
  // Closing tags of the inner elements are not taken, so the caller passes them on.
  return false;
}

bool AnchorTableParser::startElement(const char* name, const char** attributes) {
  if (!target) return false;
  const char* value = firstAttribute(attributes, "value");
  if (is(name, "XCoordinate")) {
    // Coordinates are cut to signed 16 bits; an element without a value leaves the field
    // unchanged.
    if (value) target->x = static_cast<std::int16_t>(toInt(value));
  } else if (is(name, "YCoordinate")) {
    if (value) target->y = static_cast<std::int16_t>(toInt(value));
  } else if (is(name, "AnchorPoint")) {
    if (value) target->contourPoint = static_cast<std::int16_t>(toInt(value));
  } else if (is(name, "XDeviceTable") || is(name, "YDeviceTable")) {
    // Ends the other axis's table first, then opens this one unless it is marked empty.
    device.clear();
    if (isEmpty(attributes)) return true;
    auto& table = is(name, "XDeviceTable") ? target->xDevice : target->yDevice;
    // A table the anchor already has is reused and added to.
    if (!table) table = std::make_unique<DeviceTable>();
    device.target = table.get();
  } else {
    // Size and delta elements reach the device table opened last; without one the result is false.
    return device.startElement(name, attributes);
  }
  return true;
}

bool AnchorTableParser::endElement(const char* name) {
  // The anchor remains the target here, so its second device table can still be read; the subtable
  // parser clears the reader at the anchor's own closing tag.
  if (target && (is(name, "XDeviceTable") || is(name, "YDeviceTable"))) {
    device.clear();
    return true;
  }
  return false;
}

namespace {

// Gives each parser type a factory with the same signature, so the table below can hold them all
// as plain function pointers.
template <class Parser>
std::unique_ptr<SubtableXMLParser> make() {
  return std::make_unique<Parser>();
}

// The parser of each subtable kind by table and lookup type (GSUB's types
// counted from 11, as the lookups store them).
struct SubtableKind {
  int table, type;
  std::unique_ptr<SubtableXMLParser> (*make)();
};
// Each parser casts its subtable with an unchecked static_cast, so a row must name the parser
// written for the class that carries this table and type. Context kinds share one parser over both
// tables, and mark to mark shares that of mark to base. Extension lookups, GSUB 17 and GPOS 9,
// have no row.
const SubtableKind kSubtableKinds[] = {
    {kGsub, 11, &make<LsSingleXMLParser>},
    {kGsub, 12, &make<LsMultipleXMLParser>},
    {kGsub, 13, &make<LsAlternateXMLParser>},
    {kGsub, 14, &make<LsLigatureXMLParser>},
    {kGsub, 15, &make<LsChainedContextXMLParser>},
    {kGsub, 16, &make<LsChainedContextXMLParser>},
    {kGsub, 18, &make<LsReverseChainedContextXMLParser>},
    {kGpos, 1, &make<LpSingleXMLParser>},
    {kGpos, 2, &make<LpPairXMLParser>},
    {kGpos, 3, &make<LpCursiveXMLParser>},
    {kGpos, 4, &make<LpMarkXMLParser<LpMarkToBase>>},
    {kGpos, 5, &make<LpMarkXMLParser<LpMarkToLigature>>},
    {kGpos, 6, &make<LpMarkXMLParser<LpMarkToBase>>},
    {kGpos, 7, &make<LsChainedContextXMLParser>},
    {kGpos, 8, &make<LsChainedContextXMLParser>},
};

}  // namespace

// Takes ownership of the subtable and passes it to the parser. The result is null for a null
// subtable or a kind without a row, and in the second case the subtable is destroyed on return.
std::unique_ptr<SubtableXMLParser> createSubtableParser(std::unique_ptr<LookupSubtable> subtable, int format) {
  if (!subtable) return nullptr;
  for (const SubtableKind& kind : kSubtableKinds) {
    // Both must match, since the same type number can occur in either table.
    if (kind.table != subtable->tableKind || kind.type != subtable->lookupType) continue;
    std::unique_ptr<SubtableXMLParser> parser = kind.make();
    parser->format = format;
    parser->subtable = std::move(subtable);
    // Comes last because prepare reads the parser's format and changes its subtable; pair
    // positioning is the one kind whose store depends on the format.
    if (auto* pair = dynamic_cast<LpPairXMLParser*>(parser.get())) pair->prepare();
    return parser;
  }
  return nullptr;
}

}  // namespace ot_layout::xml
