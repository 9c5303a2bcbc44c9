// Contextual rules: every binary format read into one-rule subtables and
// written back, lookup calls following the lookups through pruning, and
// subtables that outgrow 16-bit offsets.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "layout/binout.h"
#include "layout/binreader.h"
#include "layout/binwriter.h"
#include "layout/context.h"
#include "layout/featuresdata.h"
#include "layout/glyphorder.h"
#include "layout/substitution.h"
#include "otcore/exception.h"
#include "layout_fixture.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using namespace ot_layout;
using layout_fixture::Order;
using layout_fixture::readTable;
using layout_fixture::writeTable;
using ot_bin_layout::Output;
using testsupport::u16;
using testsupport::u32;

using Indices = std::vector<int>;

// A rule as glyph indices (each set sorted) and (sequence index, key)
// pairs, for comparing with expectations.
struct Rule {
  // Sets are listed by position, and backtrack sets run outward from the input, nearest glyph
  // first. Position order matters when comparing, while glyph order inside a set does not, because
  // each set is sorted first.
  std::vector<Indices> backtrack, input, lookahead;
  // Pairs keep the order of the rule's records, so a change in the order of calls counts as a
  // difference.
  std::vector<std::pair<int, int>> records;
  bool operator==(const Rule&) const = default;
};

// GoogleTest finds this operator through the namespace of Rule and prints a failed comparison as
// glyph lists instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Rule& rule) {
  auto sets = [&](const char* name, const std::vector<Indices>& list) {
    out << name << '{';
    for (const Indices& set : list) {
      out << '{';
      for (int i : set) out << i << ' ';
      out << '}';
    }
    out << "} ";
  };
  sets("backtrack", rule.backtrack);
  sets("input", rule.input);
  sets("lookahead", rule.lookahead);
  for (auto [s, k] : rule.records) out << '(' << s << ',' << k << ')';
  return out;
}

// Coverage holds glyph ids, so each is turned into its index in the order before sorting. The sets
// themselves stay in sequence, since a set's place in the list is its position in the rule.
std::vector<Indices> indicesOf(const std::vector<Coverage>& sets, const GlyphOrder& order) {
  std::vector<Indices> out;
  for (const Coverage& set : sets) {
    Indices indices;
    for (std::uint32_t id : set.glyphs) indices.push_back(order.getGlyphIndex(id));
    std::sort(indices.begin(), indices.end());
    out.push_back(indices);
  }
  return out;
}

// Flattens a lookup into one Rule per context subtable, in subtable order, and checks on the way
// that each subtable holds exactly one rule. A subtable of another class is reported and skipped,
// so the caller's comparison still runs and shows what is left. The checks are non-fatal because
// ASSERT macros cannot be used in a function that returns a value.
std::vector<Rule> rulesOf(const Lookup& lookup, const GlyphOrder& order) {
  std::vector<Rule> out;
  for (const auto& subtable : lookup.subtables) {
    auto* context = dynamic_cast<const LsChainedContext*>(subtable.get());
    if (!context) {
      ADD_FAILURE() << "not a context subtable";
      continue;
    }
    EXPECT_EQ(context->rules.size(), 1u);
    for (const Context& c : context->rules) {
      Rule rule{indicesOf(c.backtrack, order), indicesOf(c.input, order), indicesOf(c.lookahead, order), {}};
      for (const SubstLookupRecord& r : c.lookupRecords) rule.records.push_back({r.sequenceIndex, r.lookupKey});
      out.push_back(rule);
    }
  }
  return out;
}

// Both ends are included: range(0, 19, {2, 3}) gives 0, 1 and 4 to 19, which is 18 indices.
Indices range(int first, int last, const Indices& except = {}) {
  Indices out;
  for (int i = first; i <= last; ++i)
    if (std::find(except.begin(), except.end(), i) == except.end()) out.push_back(i);
  return out;
}

// Binary lookup index -> key of the lookups the rules call.
const LookupKeyMap kKeys{{0, 10}, {1, 11}};
// The inverse of kKeys: a record read with index 0 holds key 10, and writing turns 10 back into 0.
// The two maps must stay in step or the round trips below change the calls.
const LookupIndexMap kIndices{{10, 0}, {11, 1}};

// Reads one subtable that starts at byte 0 of the string, so the offsets in the test data count
// from the start of that string.
Lookup readLookup(int kind, int type, const std::string& bytes, const GlyphOrder& order) {
  Lookup lookup;
  lookup.tableKind = kind;
  lookup.type = type;
  // The kind and type must be set before this call, which picks the subtable class from them.
  auto subtable = lookup.createSubtable();
  subtable->readBinary(ot::Reader(bytes), 0, kKeys, order);
  // One object goes in here even when the bytes held several rules. The lookup takes it in as
  // one-rule subtables, which is what rulesOf expects to find.
  lookup.addSubtable(std::move(subtable));
  return lookup;
}

}  // namespace

TEST(ContextBinary, EveryFormatBecomesOneRuleSubtablesWrittenAsFormatThree) {
  Order g("ctx.fmt", 20);
  struct Case {
    const char* name;
    // GSUB types are kept as the binary type plus 10, so 15 is GSUB 5 and 16 is GSUB 6. GPOS types
    // are kept as they are.
    int kind, type;
    std::string bytes;
    std::vector<Rule> rules;
  };
  // In the first case the set at 18 holds offsets 6 and 16, counted from the set, so its rules lie
  // at 24 and 34. The rule at 24 has glyph count 2 but lists one glyph, 3, because the first input
  // glyph comes from the coverage. Its record (0, 0) becomes (0, key 10).
  const Case cases[] = {
      {"GSUB 5 format 1: two rule sets of 2 and 1 rules",
       kGsub, 15,
       u16({1, 10, 2, 18, 42}) +                        // 0: header, coverage at 10, sets at 18 and 42
           u16({1, 2, 2, 5}) +                           // 10: coverage {2, 5}
           u16({2, 6, 16}) + u16({2, 1, 3, 0, 0}) +      // 18: set of glyph 2: "2 3" calls index 0
           u16({1, 1, 0, 1}) +                           // 34: "2" calls index 1
           u16({1, 4}) + u16({3, 2, 7, 8, 0, 0, 2, 1}),  // 42: set of glyph 5: "5 7 8"
       {{{}, {{2}, {3}}, {}, {{0, 10}}}, {{}, {{2}}, {}, {{0, 11}}}, {{}, {{5}, {7}, {8}}, {}, {{0, 10}, {2, 11}}}}},
      {"GSUB 6 format 2: class 0 is every unclassed glyph, the first set only covered glyphs",
       kGsub, 16,
       u16({2, 18, 28, 36, 0, 3, 46, 66, 0}) +        // 0: lookahead classes null, class 2 set null
           u16({1, 3, 2, 3, 4}) +                     // 18: coverage {2, 3, 4}
           u16({1, 9, 1, 1}) +                        // 28: backtrack classes: 9 -> 1
           u16({1, 2, 2, 1, 1}) +                     // 36: input classes: 2, 3 -> 1
           u16({1, 4}) + u16({1, 1, 1, 1, 0, 1, 0, 1}) +  // 46: class 0: backtrack class 1, lookahead class 0
           u16({1, 4}) + u16({0, 2, 0, 0, 1, 1, 0}),  // 66: class 1 then class 0
       {{{{9}}, {{4}}, {range(0, 19)}, {{0, 11}}}, {{}, {{2, 3}, range(0, 19, {2, 3})}, {}, {{1, 10}}}}},
      {"GSUB 6 format 3", kGsub, 16,
       u16({3, 1, 20, 2, 28, 34, 0, 1, 1, 0}) + u16({1, 2, 6, 7}) + u16({1, 1, 3}) + u16({2, 1, 10, 12, 0}),
       {{{{6, 7}}, {{3}, {10, 11, 12}}, {}, {{1, 10}}}}},
      {"GSUB 6 format 1: an ignore rule has no records", kGsub, 16,
       u16({1, 8, 1, 14}) + u16({1, 1, 4}) + u16({1, 4}) + u16({1, 6, 2, 7, 1, 8, 0}),
       {{{{6}}, {{4}, {7}}, {{8}}, {}}}},
      {"GPOS 7 format 3", kGpos, 7, u16({3, 1, 1, 12, 0, 1}) + u16({1, 1, 4}), {{{}, {{4}}, {}, {{0, 11}}}}},
      {"GPOS 8 format 2 with a null rule set", kGpos, 8,
       u16({2, 16, 0, 22, 0, 2, 0, 30}) + u16({1, 1, 5}) + u16({1, 5, 1, 1}) + u16({1, 4}) +
           u16({0, 1, 1, 0, 1, 0, 0}),
       {{{}, {{5}}, {range(0, 19)}, {{0, 10}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Lookup lookup = readLookup(c.kind, c.type, c.bytes, g.order);
    // In the format 2 case, coverage {2, 3, 4} without the classed glyphs 2 and 3 leaves {4} as
    // the first input of the class 0 set. A later class 0 position is not held to the coverage, so
    // it takes all 20 glyphs but 2 and 3. With null lookahead classes, class 0 is all 20 glyphs.
    EXPECT_EQ(rulesOf(lookup, g.order), c.rules);
    // Each one-rule subtable is written as format 3 and reads back to the
    // same rule.
    Lookup back;
    back.tableKind = c.kind;
    back.type = c.type;
    for (const auto& subtable : lookup.subtables) {
      // Each subtable gets its own output, so it starts at byte 0 and its format is the first
      // word.
      Output out;
      subtable->writeBinary(out, kIndices, g.order, 0);
      EXPECT_EQ(ot::Reader(out.bytes()).u16At(0), 3);
      auto read = back.createSubtable();
      read->readBinary(ot::Reader(out.bytes()), 0, kKeys, g.order);
      back.addSubtable(std::move(read));
    }
    // Comparing whole lists also checks that the order of the rules survived. Order carries
    // meaning, as the first subtable that matches wins.
    EXPECT_EQ(rulesOf(back, g.order), c.rules);
  }
}

TEST(ContextBinary, PiecesOfAStoredSubtableAreWrittenTogetherInTheirForm) {
  Order g("ctx.stored", 20);
  struct Case {
    const char* name;
    int kind, type;
    std::string bytes;
    // The format expected after merging: the one the bytes were stored in, not the format 3 that
    // separate pieces are written in.
    int format;
  };
  const Case cases[] = {
      {"GSUB 5 format 1", kGsub, 15,
       u16({1, 10, 2, 18, 42}) + u16({1, 2, 2, 5}) + u16({2, 6, 16}) + u16({2, 1, 3, 0, 0}) + u16({1, 1, 0, 1}) +
           u16({1, 4}) + u16({3, 2, 7, 8, 0, 0, 2, 1}),
       1},
      {"GSUB 6 format 2 with class 0 in use", kGsub, 16,
       u16({2, 18, 28, 36, 0, 3, 46, 66, 0}) + u16({1, 3, 2, 3, 4}) + u16({1, 9, 1, 1}) + u16({1, 2, 2, 1, 1}) +
           u16({1, 4}) + u16({1, 1, 1, 1, 0, 1, 0, 1}) + u16({1, 4}) + u16({0, 2, 0, 0, 1, 1, 0}),
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lookup lookup = readLookup(c.kind, c.type, c.bytes, g.order);
    // Taken while the pieces are still apart, because the merge below replaces them in the same
    // lookup.
    const std::vector<Rule> rules = rulesOf(lookup, g.order);
    // With a single piece the merge would have nothing to join and the checks below would prove
    // little. The two cases give three pieces and two.
    ASSERT_GT(lookup.subtables.size(), 1u);
    ASSERT_TRUE(mergeStoredForms(lookup, g.order));
    ASSERT_EQ(lookup.subtables.size(), 1u);
    Output out;
    lookup.subtables.front()->writeBinary(out, kIndices, g.order, 0);
    EXPECT_EQ(ot::Reader(out.bytes()).u16At(0), c.format);
    // Reading the merged bytes splits them into one-rule pieces again, so the result can be
    // compared with the list taken before the merge.
    EXPECT_EQ(rulesOf(readLookup(c.kind, c.type, out.bytes(), g.order), g.order), rules);
  }
  // Rules whose sets share glyphs unevenly have neither form: the pieces
  // stay apart.
  Lookup apart;
  apart.tableKind = kGsub;
  apart.type = 16;
  // Glyph 2 is in both second sets, but a class definition gives a glyph one class, so {1, 2} and
  // {2, 3} cannot both be classes of one table.
  for (std::initializer_list<int> second : {std::initializer_list<int>{1, 2}, std::initializer_list<int>{2, 3}}) {
    auto piece = std::make_unique<LsChainedContext>();
    // Both pieces carry the same group number, which marks them as parts of one stored subtable
    // and makes them candidates for merging.
    piece->storedGroup = 7;
    piece->storedFormat = 2;
    piece->rules.push_back(Context{{}, {}, {Coverage{g.ids({4})}, Coverage{g.ids(second)}}, {}});
    apart.subtables.push_back(std::move(piece));
  }
  EXPECT_FALSE(mergeStoredForms(apart, g.order));
  // A refused merge must leave the lookup as it was, with both pieces in place.
  EXPECT_EQ(apart.subtables.size(), 2u);
}

TEST(ContextBinary, DamageAndUnknownFormatsRaise) {
  Order g("ctx.bad", 10);
  struct Case {
    const char* name;
    std::string bytes;
    int code;
  };
  const Case cases[] = {
      {"format 4", u16({4, 0}), ot::Exception::kBadSubtableFormat},
      {"rule-set count differs from the coverage", u16({1, 8, 2, 14}) + u16({1, 1, 4}) + u16({0}),
       ot::Exception::kSubtableCountMismatch},
      {"lookup index not in the list", u16({3, 0, 1, 0, 0, 1, 0, 7}), ot::Exception::kBadGlyphId},
      {"input glyph count 0", u16({3, 0, 0, 0, 0}), ot::Exception::kReadFailed},
      {"coverage outside the table", u16({3, 0, 1, 200, 0, 0}), ot::Exception::kReadFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A context made without a lookup reads the chained layout, so the format 3 cases carry
    // backtrack and lookahead counts. A new one is made for each case, so nothing half read
    // carries over.
    LsChainedContext context;
    try {
      context.readBinary(ot::Reader(c.bytes), 0, kKeys, g.order);
      // Reached when the read does not throw. Without it, damaged bytes that were accepted would
      // pass the test unnoticed.
      ADD_FAILURE() << "read";
    } catch (const ot::Exception& e) {
      EXPECT_EQ(e.code, c.code);
    }
  }
  // A rule calling a lookup the written table lacks is never written.
  LsChainedContext orphan;
  // Key 99 has no entry in kIndices, so there is no index that could be written for the call.
  orphan.rules.push_back(Context{{}, {}, {Coverage{g.ids({1})}}, {{0, 99}}});
  Output out;
  EXPECT_THROW(orphan.writeBinary(out, kIndices, g.order, 0), ot::Exception);
}

TEST(ContextBinary, RecordsPastTheInputAreLeftOutWithOneLogLine) {
  Order g("ctx.past", 10);
  struct Case {
    const char* name;
    int kind, type;
    std::string bytes;
    std::vector<Rule> rules;
    // Number of records whose sequence index is not below the input glyph count. With one input
    // glyph a call at 5 is dropped; with two, a call at 2 is dropped and a call at 1 is kept.
    int dropped;
  };
  const Case cases[] = {
      {"GSUB 6 format 3: one input glyph, calls at 0 and 5", kGsub, 16,
       u16({3, 0, 1, 20, 0, 2, 0, 0, 5, 1}) + u16({1, 1, 4}), {{{}, {{4}}, {}, {{0, 10}}}}, 1},
      {"GSUB 5 format 1: two input glyphs, a call at 2", kGsub, 15,
       u16({1, 8, 1, 14}) + u16({1, 1, 4}) + u16({1, 4}) + u16({2, 2, 7, 1, 0, 2, 0}),
       {{{}, {{4}, {7}}, {}, {{1, 10}}}}, 1},
      {"GPOS 7 format 3: the last position is still inside", kGpos, 7,
       u16({3, 2, 1, 14, 20, 1, 1}) + u16({1, 1, 4}) + u16({1, 1, 5}), {{{}, {{4}, {5}}, {}, {{1, 11}}}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lookup lookup;
    lookup.tableKind = c.kind;
    lookup.type = c.type;
    auto subtable = lookup.createSubtable();
    subtable->readBinary(ot::Reader(c.bytes), 0, kKeys, g.order);
    // The count has to be checked before the next step, which moves the subtable into the lookup.
    EXPECT_EQ(dynamic_cast<LsChainedContext&>(*subtable).droppedRecords, c.dropped);
    lookup.addSubtable(std::move(subtable));
    EXPECT_EQ(rulesOf(lookup, g.order), c.rules);
  }

  // A whole table says once how many calls it left out; written back, it
  // holds only the sound call.
  const std::string gsub = u32({0x00010000}) + u16({10, 12, 14}) + u16({0}) + u16({0}) +  // 0: header, no scripts
                           u16({1, 4}) + u16({6, 0, 1, 8}) +                            // 14: one type 6 lookup
                           u16({3, 0, 1, 24, 0, 3, 0, 0, 1, 0, 9, 0}) + u16({1, 1, 4});  // 26: calls at 0, 1, 9
  // The capture must exist before the table is read, as the message is logged during reading.
  testsupport::LogCapture log;
  FeaturesData data = readTable(gsub, g.order);
  EXPECT_EQ(log.text(), "Layout: GSUB: 2 lookup call(s) of contextual rules point past their rule's input glyphs "
                        "and are left out\n");
  const FeaturesData back = readTable(writeTable(data, g.order), g.order);
  ASSERT_EQ(back.lookups.lookups.size(), 1u);
  // The table's one lookup calls index 0, which is itself, so the expected key is whatever key it
  // received when read back.
  EXPECT_EQ(rulesOf(back.lookups.lookups.begin()->second, g.order),
            (std::vector<Rule>{{{}, {{4}}, {}, {{0, back.lookups.lookups.begin()->first}}}}));
}

namespace {

// The lookup belongs to data.lookups and the returned pointer only refers to it. Callers take its
// key straight away, since features and rule records name lookups by key.
Lookup* addLookup(FeaturesData& data, int kind, int type, std::unique_ptr<LookupSubtable> subtable) {
  Lookup* lookup = data.lookups.newLookup();
  lookup->tableKind = kind;
  lookup->type = type;
  lookup->addSubtable(std::move(subtable));
  return lookup;
}

// Coverage and substitutes run in parallel: the substitute at a given place belongs to the covered
// glyph at the same place.
std::unique_ptr<LsSingle> single(const Order& g, int from, int to) {
  auto s = std::make_unique<LsSingle>();
  s->coverage.glyphs = g.ids({from});
  s->substitutes = g.ids({to});
  return s;
}

// Context is filled in the order backtrack, lookahead, input, records. The lookahead is left empty
// here, so swapping the braces would quietly build a different rule.
std::unique_ptr<LsChainedContext> chained(std::vector<Coverage> backtrack, std::vector<Coverage> input,
                                          std::vector<SubstLookupRecord> records) {
  auto s = std::make_unique<LsChainedContext>();
  s->rules.push_back(Context{std::move(backtrack), {}, std::move(input), std::move(records)});
  return s;
}

}  // namespace

TEST(ContextLookups, CallsFollowTheirLookupsWhenOthersAreRemoved) {
  Order g("ctx.keys", 12);
  FeaturesData data;
  const int a = addLookup(data, kGsub, 11, single(g, 1, 2))->key;  // kept
  const int x = addLookup(data, kGsub, 11, single(g, 9, 10))->key;  // loses glyph 9
  const int b = addLookup(data, kGsub, 11, single(g, 3, 4))->key;  // called only
  Coverage one{g.ids({1})}, three{g.ids({3})}, five{g.ids({5})};
  // Matches glyph 5, then 1 and 3 as input, and calls x at position 0 and b at position 1.
  // Removing glyph 9 empties x but touches no set of this rule.
  const int calls = addLookup(data, kGsub, 16, chained({five}, {one, three}, {{0, x}, {1, b}}))->key;
  const int gone = addLookup(data, kGsub, 16, chained({Coverage{g.ids({9})}}, {one}, {{0, a}}))->key;
  const int ignore = addLookup(data, kGsub, 16, chained({}, {three}, {}))->key;
  Language* dflt = data.scripts.createNew("latn")->languages.createNew("dflt");
  // Lookup b is left out of both features on purpose, so the call from this rule is all that can
  // keep it.
  dflt->features.createNew("calt")->lookups = {calls, gone, ignore};
  dflt->features.createNew("liga")->lookups = {a, x};

  // Glyph 9 is the whole coverage of x and the whole backtrack set of gone, so this one removal
  // exercises both a lost call and a lost rule.
  data.removeGlyphIds({g.id(9)});
  // The rule whose backtrack glyph went is dropped with its lookup; the
  // call of the emptied lookup goes, the rule and its other call stay; an
  // ignore rule stays.
  EXPECT_FALSE(data.lookups.lookups.count(x));
  EXPECT_FALSE(data.lookups.lookups.count(gone));
  EXPECT_EQ(rulesOf(data.lookups.lookups.at(calls), g.order),
            (std::vector<Rule>{{{{5}}, {{1}, {3}}, {}, {{1, b}}}}));
  EXPECT_EQ(rulesOf(data.lookups.lookups.at(ignore), g.order), (std::vector<Rule>{{{}, {{3}}, {}, {}}}));
  // Use has to be traced through rule records as well as features, or b would be removed here and
  // the call would point nowhere.
  data.removeUnusedLookups();
  EXPECT_TRUE(data.lookups.lookups.count(b));  // reached through the call only

  // Written, lookups are numbered afresh (a, b, calls, ignore -> 0..3) and
  // the call names index 1; read back, it names the lookup of 3 -> 4.
  const FeaturesData back = readTable(writeTable(data, g.order), g.order);
  ASSERT_EQ(back.lookups.lookups.size(), 4u);
  // The calling lookup is written at index 2 and read back under key 3, as the keys of a read
  // table count from 1.
  const std::vector<Rule> rules = rulesOf(back.lookups.lookups.at(3), g.order);
  ASSERT_EQ(rules.size(), 1u);
  ASSERT_EQ(rules[0].records.size(), 1u);
  const Lookup& called = back.lookups.lookups.at(rules[0].records[0].second);
  auto* s = dynamic_cast<const LsSingle*>(called.subtables.at(0).get());
  ASSERT_TRUE(s);
  // Glyph 3 tells b apart from a, which covers glyph 1, so this shows that the renumbered call
  // still reaches the right lookup.
  EXPECT_EQ(s->coverage.glyphs, g.ids({3}));

  // Erasing a called lookup (as the writer does with lookups it cannot
  // write) takes the calls with it, so the table still writes.
  FeaturesData copy(data);
  copy.eraseLookups({b});
  // The record for x went with glyph 9 and the one for b goes here, so the rule stays with no
  // calls.
  EXPECT_EQ(rulesOf(copy.lookups.lookups.at(calls), g.order)[0].records.size(), 0u);
  // A call left pointing at the erased key would have no index, and writing such a rule throws.
  EXPECT_FALSE(writeTable(copy, g.order).empty());
}

TEST(ContextLookups, LookupAtFollowsHowEarlierCallsShiftPositions) {
  Order g("ctx.at", 12);
  FeaturesData data;
  auto ligature = std::make_unique<LsLigature>();
  ligature->sequences = {g.ids({1, 2})};
  ligature->ligatureGlyphs = g.ids({7});
  const int liga = addLookup(data, kGsub, 14, std::move(ligature))->key;
  const int sub = addLookup(data, kGsub, 11, single(g, 3, 8))->key;
  Context rule{{}, {}, {Coverage{g.ids({1})}, Coverage{g.ids({2})}, Coverage{g.ids({3})}}, {{0, liga}, {1, sub}}};
  // The ligature takes every input position from 0 on; a single
  // substitution would take one, so the call at 1 then acts on position 1.
  EXPECT_EQ(rule.lookupAt(0, data.lookups), liga);
  EXPECT_EQ(rule.lookupAt(2, data.lookups), liga);
  // The rule has three input glyphs, at 0 to 2, so position 3 lies outside it and gives -1.
  EXPECT_EQ(rule.lookupAt(3, data.lookups), -1);
  Context singles{{}, {}, rule.input, {{0, sub}, {2, sub}}};
  EXPECT_EQ(singles.lookupAt(0, data.lookups), sub);
  // No record names position 1, and the single substitution at 0 reaches no further than its own
  // glyph.
  EXPECT_EQ(singles.lookupAt(1, data.lookups), -1);
  EXPECT_EQ(singles.lookupAt(2, data.lookups), sub);

  LsChainedContext context;
  // Needs 5 before the input 1 3, and its call at position 1 turns the 3 into 8.
  context.rules.push_back(Context{{Coverage{g.ids({5})}}, {}, {Coverage{g.ids({1})}, Coverage{g.ids({3})}}, {{1, sub}}});
  const std::vector<std::uint32_t> input = g.ids({5, 1, 3, 4});
  std::vector<std::uint32_t> output;
  int pos = 0;
  EXPECT_EQ(context.doSubstitution(input, output, data.lookups, pos), 0);  // no backtrack glyph before 0
  pos = 1;
  // At position 1 the glyph before is 5 and the input is 1 3. Both glyphs go to the output, the
  // second as 8, and the position moves on by two, from 1 to 3.
  EXPECT_EQ(context.doSubstitution(input, output, data.lookups, pos), 2);
  EXPECT_EQ(output, g.ids({1, 8}));
  EXPECT_EQ(pos, 3);
}

TEST(ContextText, RulesAsFeatureFileStatements) {
  Order g("ctx.txt", 12);
  // Glyph names are expected with a leading backslash, which in feature files keeps a name from
  // being read as a keyword.
  auto name = [&](int i) { return "\\ctx.txt." + std::to_string(i); };
  std::map<int, Lookup> lookups;
  Lookup& fill = lookups[4];
  fill.tableKind = kGsub;
  fill.type = 11;
  auto fi = std::make_unique<LsSingle>();
  fi->coverage.glyphs = g.ids({5, 6});
  fi->substitutes = g.ids({7, 8});
  fill.addSubtable(std::move(fi));
  // Names are looked up by table kind and key together, so key 4 is "fill" in GSUB and "kern1" in
  // GPOS.
  const LookupNames names{{{kGsub, 4}, "fill"}, {{kGpos, 4}, "kern1"}};
  struct Case {
    int kind;
    Context rule;
    std::string text;
  };
  const Coverage a{g.ids({1})}, b{g.ids({2})}, x{g.ids({3})};
  // Backtrack sets are held nearest first but printed in text order, so {1}, {2} comes out as 2
  // then 1. An empty input set is printed with the coverage of the lookup called there, which is
  // how the third case gets [5 6].
  const Case cases[] = {
      {kGsub, Context{{a, b}, {}, {x}, {{0, 4}}}, "      sub " + name(2) + " " + name(1) + " " + name(3) + "' lookup fill;\n"},
      {kGsub, Context{{a, b}, {}, {x}, {}}, "      ignore sub " + name(2) + " " + name(1) + " " + name(3) + "';\n"},
      {kGsub, Context{{}, {a}, {Coverage{}}, {{0, 4}}},
       "      sub [" + name(5) + " " + name(6) + "]' lookup fill " + name(1) + ";\n"},
      {kGpos, Context{{}, {}, {x, a}, {{1, 4}}}, "      pos " + name(3) + "' " + name(1) + "' lookup kern1;\n"},
      // Every call at a position, in order.
      {kGsub, Context{{}, {}, {x, a}, {{1, 4}, {1, 4}}},
       "      sub " + name(3) + "' " + name(1) + "' lookup fill lookup fill;\n"},
  };
  for (const Case& c : cases) {
    LsChainedContext subtable;
    // Set by hand because this subtable belongs to no lookup. It decides between "sub" and "pos"
    // and which of the two names for key 4 is used.
    subtable.tableKind = c.kind;
    subtable.rules.push_back(c.rule);
    std::ostringstream text;
    subtable.dumpFea(text, lookups, names);
    EXPECT_EQ(text.str(), c.text);
    EXPECT_EQ(subtable.rules.front(), c.rule);  // the text is made from a copy
  }
}

TEST(ReverseChainedContext, ReadWriteTextAndPruning) {
  Order g("rev", 16);
  auto name = [&](int i) { return "\\rev." + std::to_string(i); };
  // Backtrack {1} (nearest) and {2, 3}, input {5, 4} -> {9, 8}, lookahead {6}.
  const std::string bytes = u16({1, 20, 2, 28, 34, 1, 42, 2, 9, 8}) +  // input listed 5, 4 in the file
                            u16({1, 2, 5, 4}) + u16({1, 1, 1}) + u16({1, 2, 2, 3}) + u16({1, 1, 6});
  LsReverseChainedContext rsub;
  // The key map can be empty because a reverse rule holds its own substitutes and calls no
  // lookups.
  rsub.readBinary(ot::Reader(bytes), 0, {}, g.order);
  // The order of the file is kept, 5 before 4. Sorting the coverage alone would pair 5 with 8
  // instead of 9.
  EXPECT_EQ(rsub.coverage.glyphs, g.ids({5, 4}));
  EXPECT_EQ(rsub.substitutes, g.ids({9, 8}));
  std::ostringstream text;
  rsub.dumpFea(text);
  EXPECT_EQ(text.str(), "      rsub [" + name(2) + " " + name(3) + "] " + name(1) + " [" + name(5) + " " + name(4) +
                            "]' " + name(6) + " by [" + name(9) + " " + name(8) + "];\n");

  // Written with a sorted coverage, each substitute stays with its glyph.
  Output out;
  rsub.writeBinary(out, {}, g.order, 0);
  LsReverseChainedContext back;
  back.readBinary(ot::Reader(out.bytes()), 0, {}, g.order);
  EXPECT_EQ(back.coverage.glyphs, g.ids({4, 5}));
  EXPECT_EQ(back.substitutes, g.ids({8, 9}));
  EXPECT_EQ(back.backtrack, rsub.backtrack);
  EXPECT_EQ(back.lookahead, rsub.lookahead);

  LsReverseChainedContext pruned(rsub);
  // Glyph 4 goes together with its substitute 8. Glyph 9 is in the removed set too, but it appears
  // here as a substitute and so stays.
  pruned.removeGlyphs({g.id(4), g.id(9 + 0)});  // a substitute is not a reason to go
  EXPECT_EQ(pruned.coverage.glyphs, g.ids({5}));
  EXPECT_EQ(pruned.substitutes, g.ids({9}));
  pruned.removeGlyphs({g.id(1)});  // the only glyph of a backtrack set
  // A position with no glyphs left can match nothing, so the whole rule counts as empty even
  // though its coverage still holds glyph 5.
  EXPECT_TRUE(pruned.empty());

  LsReverseChainedContext ignore(rsub);
  // Without substitutes the rule is printed as an ignore statement, yet empty() is true for it.
  ignore.substitutes.clear();
  std::ostringstream ignoreText;
  ignore.dumpFea(ignoreText);
  EXPECT_EQ(ignoreText.str().substr(0, 18), "      ignore rsub ");
  EXPECT_TRUE(ignore.empty());
}

TEST(ContextBinary, OversizedSubtablesAreLeftOutAndManyBecomeExtensions) {
  // Context rules over 20 000 scattered glyphs: one coverage is 40 KB, so
  // a third coverage after two different ones starts beyond 16 bits.
  Order g("ctx.big", 40100);
  // Takes every second glyph, so no two are neighbours and ranges would save nothing. At two bytes
  // a glyph, one set needs 40 000 bytes plus its header. Offset 2 gives the even indices 2 to 40
  // 000 and offset 3 the odd ones 3 to 40 001, all below the 40 100 glyphs of the order.
  auto scattered = [&](int offset) {
    Coverage set;
    for (int i = 0; i < 20000; ++i) set.glyphs.push_back(g.id(2 * i + offset));
    return set;
  };
  struct Case {
    const char* name;
    // With three of them, the narrow sets alone come to about 120 KB, since each lookup has its
    // own coverage.
    int contexts;  // context lookups besides the called one
    bool wide;     // two different 40 KB sets in one rule
    bool kept;
  };
  const Case cases[] = {
      {"one rule too large for its own offsets", 1, true, false},
      {"equal sets share their coverage", 1, false, true},
      {"lookups beyond the 64K window", 3, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FeaturesData data;
    // Added first, so it is written at index 0 and read back under key 1, the key expected in the
    // records below.
    const int called = addLookup(data, kGsub, 11, single(g, 1, 3))->key;
    Feature* calt = data.scripts.createNew("DFLT")->languages.createNew("dflt")->features.createNew("calt");
    for (int k = 0; k < c.contexts; ++k)
      calt->lookups.push_back(
          addLookup(data, kGsub, 16,
                    chained({scattered(2), c.wide ? scattered(3) : scattered(2)}, {Coverage{g.ids({1})}},
                                             {{0, called}}))
              ->key);
    testsupport::LogCapture log;
    const std::string bytes = writeTable(data, g.order);
    const FeaturesData back = readTable(bytes, g.order);
    if (!c.kept) {
      EXPECT_NE(log.text().find("GSUB subtable of lookup type 6 is too large"), std::string::npos) << log.text();
      // The dropped subtable was the feature's whole content, so the feature, its language and
      // possibly the script are gone as well.
      EXPECT_TRUE(back.scripts.empty() || back.scripts.at("DFLT").languages.empty());
      continue;
    }
    ASSERT_EQ(back.lookups.lookups.size(), std::size_t(c.contexts) + 1);
    for (const auto& [key, lookup] : back.lookups.lookups) {
      if (lookup.type == 11) continue;
      EXPECT_EQ(lookup.type, 16);
      const std::vector<Rule> rules = rulesOf(lookup, g.order);
      ASSERT_EQ(rules.size(), 1u);
      // The second backtrack set is the one that shares a coverage or lies far into the table, so
      // its full size shows that its offset was written correctly.
      EXPECT_EQ(rules[0].backtrack[1].size(), 20000u);
      EXPECT_EQ(rules[0].records, (std::vector<std::pair<int, int>>{{0, 1}}));
    }
    if (c.contexts > 1) {
      const ot::Reader table(bytes);
      const std::size_t list = table.u16At(8);
      // The word at byte 8 of the header leads to the lookup list, which holds a count and then
      // one offset per lookup. With three context lookups the last offset is at list + 8, and the
      // first word it leads to is the lookup type, where 7 means extension.
      EXPECT_EQ(table.u16At(list + table.u16At(list + 2 + 2 * c.contexts)), 7);  // the last one: an extension
    }
  }
}

// Eight lookups of 1000 one-rule pieces, each of one stored subtable, need
// more than the 64K window for their extension records alone, and another
// lookup's rule is too large for its own offsets. Converting the table
// leaves that rule out and still overflows, so each lookup's pieces are
// written together in their stored glyph form: every rule reads back as it
// was, after three tries that share what they wrote.
TEST(ContextBinary, StoredFormFollowsAConversionThatStillOverflows) {
  Order g("ctx.retry", 40100);
  Coverage wide[2];
  // Fills two sets that share no glyph, the even indices from 2 and the odd ones from 3, so their
  // coverages cannot be stored once for both.
  for (int i = 0; i < 20000; ++i)
    for (int k = 0; k < 2; ++k) wide[k].glyphs.push_back(g.id(2 * i + 2 + k));
  FeaturesData data;
  const int called = addLookup(data, kGsub, 11, single(g, 1, 3))->key;
  Feature* calt = data.scripts.createNew("DFLT")->languages.createNew("dflt")->features.createNew("calt");
  std::vector<std::vector<Rule>> rules;
  // An extension record takes 8 bytes and its offset 2, so 8000 pieces need about 80 000 bytes
  // before any rule data, more than 16-bit offsets can span.
  for (int n = 0; n < 8; ++n) {
    Lookup* pieces = data.lookups.newLookup();
    pieces->tableKind = kGsub;
    pieces->type = 16;
    for (int i = 0; i < 1000; ++i) {
      // The backtrack glyph shifts with n, so the eight lookups hold different rules and a mix-up
      // between them would show. Input glyphs run from 200 to 1199, one for each piece.
      auto piece = chained({Coverage{g.ids({10 + (i + n) % 100})}}, {Coverage{g.ids({200 + i})}}, {{0, called}});
      // Each lookup has its own group number, so its thousand pieces belong to one stored
      // subtable, and format 1 asks for the glyph form.
      piece->storedGroup = n + 1;
      piece->storedFormat = 1;
      pieces->subtables.push_back(std::move(piece));
    }
    calt->lookups.push_back(pieces->key);
    // The expected rules are recorded before writing and compared at the end.
    rules.push_back(rulesOf(*pieces, g.order));
  }
  calt->lookups.push_back(
      addLookup(data, kGsub, 16, chained({wide[0], wide[1]}, {Coverage{g.ids({1})}}, {{0, called}}))->key);
  testsupport::LogCapture log;
  const std::string bytes = writeTable(data, g.order);
  EXPECT_NE(log.text().find("GSUB subtable of lookup type 6 is too large"), std::string::npos) << log.text();
  const FeaturesData back = readTable(bytes, g.order);
  // The called lookup and the eight lookups of pieces. The tenth, whose rule was too large, is
  // gone.
  ASSERT_EQ(back.lookups.lookups.size(), 9u);
  // The first entry is the called single substitution, which rulesOf would report as a failure, so
  // the walk starts one later. The rest follow in the order they were added.
  auto lookup = std::next(back.lookups.lookups.begin());
  for (int n = 0; n < 8; ++n, ++lookup) EXPECT_EQ(rulesOf(lookup->second, g.order), rules[std::size_t(n)]) << n;
}

}}  // namespace KESTREL_UNITY_ID
