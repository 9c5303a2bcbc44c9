// GSUB lookup types 5 and 6, GPOS lookup types 7 and 8: contextual rules.
#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <set>
#include <unordered_map>

#include "layout/binout.h"
#include "layout/context.h"
#include "layout/featuresdata.h"
#include "layout/glyphnamesengine.h"
#include "layout/glyphorder.h"
#include "layout/readbudget.h"
#include "model/font.h"
#include "model/glyph.h"
#include "otcore/exception.h"
#include "otcore/limits.h"

namespace ot_layout {

using ot_bin_layout::Output;

// --- CoverageWriter ---------------------------------------------------------------

void CoverageWriter::write(const Coverage& set, std::size_t field) {
  std::vector<std::uint16_t> indices = sortedIndices(set.glyphs, order_);
  auto found = written_.find(indices);
  if (found != written_.end()) {
    out_.patch16(field, found->second);
    return;
  }
  ot_bin_layout::writeOffset(out_, start_, field);
  const auto offset = static_cast<std::uint16_t>(out_.pos() - start_);
  Coverage::writeBinary(out_, indices);
  written_.emplace(std::move(indices), offset);
}

// --- Context ------------------------------------------------------------------------

namespace {

const SubstLookupRecord* firstRecord(const std::vector<SubstLookupRecord>& records, int sequenceIndex) {
  for (const SubstLookupRecord& record : records)
    if (record.sequenceIndex == sequenceIndex) return &record;
  return nullptr;
}

// Applies a whole lookup to a glyph run (its nesting bounded there).
void applyLookup(const Lookup& lookup, const LookupsTable& lookups, std::vector<std::uint32_t>& run) {
  std::vector<std::uint32_t> result;
  lookup.doSubstitution(run, result, lookups, 0);
  run = std::move(result);
}

}  // namespace

void Context::removeGlyphs(const std::set<std::uint32_t>& ids) {
  for (auto* sets : {&backtrack, &lookahead, &input})
    for (Coverage& set : *sets) {
      std::erase_if(set.glyphs, [&](std::uint32_t g) { return ids.count(g) != 0; });
      if (set.empty()) {
        clear();
        return;
      }
    }
}

void Context::deleteEmptyReferences(const LookupsTable* lookups) {
  std::erase_if(lookupRecords, [&](const SubstLookupRecord& record) {
    return !lookups || !lookups->lookups.count(record.lookupKey);
  });
}

void Context::getUsedGlyphs(std::set<std::uint32_t>& ids) const {
  for (const auto* sets : {&backtrack, &input, &lookahead})
    for (const Coverage& set : *sets) ids.insert(set.glyphs.begin(), set.glyphs.end());
}

void Context::getUsedLookups(std::set<int>& keys) const {
  for (const SubstLookupRecord& record : lookupRecords) keys.insert(record.lookupKey);
}

bool Context::empty() const {
  if (input.empty()) return true;
  for (const auto* sets : {&backtrack, &input, &lookahead})
    for (const Coverage& set : *sets)
      if (set.empty()) return true;
  return false;
}

void Context::clear() {
  backtrack.clear();
  lookahead.clear();
  input.clear();
  lookupRecords.clear();
}

void Context::dumpFea(std::ostream& out, int kind, const std::map<int, Lookup>& lookups, const LookupNames& names) {
  for (std::size_t j = 0; j < input.size(); ++j) {
    if (!input[j].empty()) continue;
    const SubstLookupRecord* record = firstRecord(lookupRecords, static_cast<int>(j));
    if (!record || record->lookupKey == -1) continue;
    auto found = lookups.find(record->lookupKey);
    if (found == lookups.end()) continue;
    for (const auto& subtable : found->second.subtables) subtable->fillSource(input[j]);
  }
  // Every call at a position, in the order the rule makes them; calls the
  // text cannot name are left out.
  std::vector<std::vector<const std::string*>> calls(input.size());
  bool anyCall = false;
  for (const SubstLookupRecord& record : lookupRecords) {
    if (record.sequenceIndex < 0 || static_cast<std::size_t>(record.sequenceIndex) >= input.size()) continue;
    if (record.lookupKey == -1) continue;
    auto name = names.find({kind, record.lookupKey});
    if (name == names.end()) {
      // Within a text that names lookups, a call of one it has not named
      // (yet) cannot be written.
      if (!names.empty()) out << kBadFeaGlyphName;
      continue;
    }
    if (name->second.empty()) continue;  // a lookup that does nothing
    calls[static_cast<std::size_t>(record.sequenceIndex)].push_back(&name->second);
    anyCall = true;
  }
  // Text lists calls by position: calls made in another order cannot be
  // written, and the statement is marked so.
  for (std::size_t k = 1; k < lookupRecords.size(); ++k)
    if (lookupRecords[k].sequenceIndex < lookupRecords[k - 1].sequenceIndex) out << kBadFeaGlyphName;
  out << (anyCall ? "      " : "      ignore ") << (kind == kGsub ? "sub" : "pos");
  for (auto it = backtrack.rbegin(); it != backtrack.rend(); ++it) {
    if (it->empty()) continue;
    out << ' ';
    it->printFea(out, 0, 0, -1);
  }
  for (std::size_t j = 0; j < input.size(); ++j) {
    out << ' ';
    input[j].printFea(out, 0, 0, -1);
    out << '\'';
    for (const std::string* name : calls[j]) out << " lookup " << *name;
  }
  for (const Coverage& set : lookahead) {
    if (set.empty()) continue;
    out << ' ';
    set.printFea(out, 0, 0, -1);
  }
  out << ";\n";
  out.flush();
}

bool Context::matches(const std::vector<std::uint32_t>& glyphs, int pos) const {
  const long p = pos, b = static_cast<long>(backtrack.size()), i = static_cast<long>(input.size()),
             l = static_cast<long>(lookahead.size()), n = static_cast<long>(glyphs.size());
  if (p < b || p >= n - l) return false;
  auto at = [&](long k) { return glyphs[static_cast<std::size_t>(k)]; };
  for (long k = 0; k < b; ++k)
    if (backtrack[static_cast<std::size_t>(k)].indexOf(at(p - 1 - k)) < 0) return false;
  if (p + i > n) return false;
  for (long j = 0; j < i; ++j)
    if (input[static_cast<std::size_t>(j)].indexOf(at(p + j)) < 0) return false;
  if (p + i + l > n) return false;
  for (long k = 0; k < l; ++k)
    if (lookahead[static_cast<std::size_t>(k)].indexOf(at(p + i + k)) < 0) return false;
  return true;
}

int Context::lookupAt(int q, const LookupsTable& lookups) const {
  const int count = static_cast<int>(input.size());
  if (q < 0 || q >= count) return -1;
  // Invariant: i <= q.
  for (int i = 0, s = 0; i < count;) {
    const SubstLookupRecord* record = firstRecord(lookupRecords, s);
    auto found = record && record->lookupKey != -1 ? lookups.lookups.find(record->lookupKey) : lookups.lookups.end();
    if (found == lookups.lookups.end()) {
      if (i == q) return -1;
      ++i;
      ++s;
      continue;
    }
    int consumed = 0, produced = 0;
    if (found->second.type == 14) {
      consumed = count - i;
      produced = 1;
    } else if (!found->second.subtables.empty()) {
      found->second.subtables.front()->countSubstitutions(consumed, produced);
    }
    // A lookup without subtables consumes nothing, as a subtable that
    // cannot say what it consumes.
    if (consumed <= 0) return -1;
    if (q < i + consumed) return record->lookupKey;
    i += consumed;
    s += produced;
  }
  return -1;
}

int Context::apply(const std::vector<std::uint32_t>& glyphs, std::vector<std::uint32_t>& output,
                   const LookupsTable& lookups, int& pos) const {
  const int count = static_cast<int>(input.size());
  if (pos < 0 || static_cast<std::size_t>(pos) + input.size() > glyphs.size()) return 0;
  int appended = 0;
  for (int i = 0; i < count; ++i) {
    const std::size_t at = static_cast<std::size_t>(pos + i);
    const int key = lookupAt(i, lookups);
    if (key == -1) {
      output.push_back(glyphs[at]);
      ++appended;
      continue;
    }
    int more = 0;
    for (int j = i + 1; j < count; ++j)
      if (lookupAt(j, lookups) == key) ++more;
    std::vector<std::uint32_t> run(glyphs.begin() + static_cast<std::ptrdiff_t>(at),
                                   glyphs.begin() + static_cast<std::ptrdiff_t>(at) + more + 1);
    applyLookup(lookups.lookups.at(key), lookups, run);
    output.insert(output.end(), run.begin(), run.end());
    appended += static_cast<int>(run.size());
    i += more;
  }
  pos += count;
  return appended;
}

// --- reading --------------------------------------------------------------------

namespace {

// A record whose position lies at or beyond the rule's input has nothing
// to act on; written back it makes the table invalid, so it is counted in
// `dropped` and left out.
void readRecords(ot::Reader& in, std::uint16_t count, const LookupKeyMap& keys, std::size_t inputLength,
                 std::vector<SubstLookupRecord>& records, int& dropped) {
  in.need(4u * count);
  ReadBudget::charge(count);
  for (std::uint16_t r = 0; r < count; ++r) {
    const std::uint16_t sequenceIndex = in.u16(), index = in.u16();
    auto found = keys.find(index);
    if (found == keys.end()) throw ot::Exception(ot::Exception::kBadGlyphId);
    if (sequenceIndex >= inputLength) {
      ++dropped;
      continue;
    }
    records.push_back({sequenceIndex, found->second});
  }
}

// A glyph count of a rule's input: the first glyph is not in the list, so
// a count of 0 is damage.
std::uint16_t inputCount(ot::Reader& in) {
  const std::uint16_t count = in.u16();
  if (count == 0) in.fail();
  return count;
}

// A class definition of a format 2 subtable with its glyph sets by class,
// made once each. A null offset is a definition without entries: every
// glyph in class 0.
class ClassSets {
public:
  ClassSets(const ot::Reader& table, std::size_t offset, std::uint16_t at, const GlyphOrder& order) {
    if (at != 0)
      definition_.readBinary(table, offset + at, order);
    else
      definition_.setClassZeroGlyphs(order.allIds());
  }
  const Coverage& glyphs(std::uint16_t cls) {
    auto [it, added] = sets_.try_emplace(cls);
    if (added) definition_.getGlyphs(it->second.glyphs, cls);
    return it->second;
  }
  // The glyphs of `firsts` that are in class `cls`, in their order.
  Coverage firstGlyphs(const Coverage& firsts, std::uint16_t cls) {
    if (classOf_.empty() && definition_.entries() > 0)
      for (std::size_t i = 0, n = definition_.entries(); i < n; ++i)
        classOf_.emplace(definition_.glyphs[i], definition_.classes[i]);
    Coverage set;
    for (std::uint32_t g : firsts.glyphs) {
      auto found = classOf_.find(g);
      if ((found == classOf_.end() ? 0 : found->second) == cls) set.glyphs.push_back(g);
    }
    return set;
  }

private:
  ClassDefinitionTable definition_;
  std::map<std::uint16_t, Coverage> sets_;
  std::map<std::uint32_t, std::uint16_t> classOf_;
};

Coverage oneGlyph(std::uint32_t id) {
  Coverage set;
  set.glyphs.push_back(id);
  return set;
}

}  // namespace

void LsChainedContext::readBinary(const ot::Reader& table, std::size_t offset, const LookupKeyMap& keys,
                                  const GlyphOrder& order) {
  ot::Reader in = table.at(offset);
  droppedRecords = 0;
  const std::uint16_t format = in.u16();
  storedFormat = format;
  const bool chain = chained();
  // The sets of a rule sequence: one glyph each in format 1, the glyphs
  // of a class in format 2.
  auto readSequence = [&](ot::Reader& rule, std::size_t n, std::vector<Coverage>& sets, ClassSets* classes) {
    rule.need(2u * n);
    for (std::size_t k = 0; k < n; ++k) {
      const std::uint16_t value = rule.u16();
      const Coverage& set = classes ? classes->glyphs(value) : oneGlyph(order.getGlyphId(value));
      ReadBudget::charge(1u + set.size());
      sets.push_back(set);
    }
  };

  if (format == 1 || format == 2) {
    Coverage firsts;
    firsts.readBinary(table, offset + in.u16(), order);
    std::unique_ptr<ClassSets> backtrackClasses, inputClasses, lookaheadClasses;
    if (format == 2) {
      if (chain) backtrackClasses = std::make_unique<ClassSets>(table, offset, in.u16(), order);
      inputClasses = std::make_unique<ClassSets>(table, offset, in.u16(), order);
      if (chain) lookaheadClasses = std::make_unique<ClassSets>(table, offset, in.u16(), order);
    }
    const std::uint16_t setCount = in.u16();
    if (format == 1 && setCount != firsts.size()) throw ot::Exception(ot::Exception::kSubtableCountMismatch);
    in.need(2u * setCount);
    for (std::uint16_t s = 0; s < setCount; ++s) {
      // A null rule-set offset gives no rules for its glyph or class.
      const std::uint16_t setOffset = in.u16();
      if (setOffset == 0) continue;
      const std::size_t setStart = offset + setOffset;
      ot::Reader set = table.at(setStart);
      const std::uint16_t ruleCount = set.u16();
      set.need(2u * ruleCount);
      // The first input set: the coverage glyph of the set, or the glyphs
      // of the class that the coverage holds (others never start a match).
      const Coverage first = format == 1 ? oneGlyph(firsts[s]) : inputClasses->firstGlyphs(firsts, s);
      ReadBudget::charge((1u + first.size()) * ruleCount);
      for (std::uint16_t r = 0; r < ruleCount; ++r) {
        ot::Reader rule = table.at(setStart + set.u16());
        Context context;
        if (chain) readSequence(rule, rule.u16(), context.backtrack, backtrackClasses.get());
        const std::uint16_t g = inputCount(rule);
        const std::uint16_t records = chain ? 0 : rule.u16();
        context.input.push_back(first);
        readSequence(rule, g - 1u, context.input, inputClasses.get());
        if (chain) readSequence(rule, rule.u16(), context.lookahead, lookaheadClasses.get());
        readRecords(rule, chain ? rule.u16() : records, keys, g, context.lookupRecords, droppedRecords);
        rules.push_back(std::move(context));
      }
    }
    return;
  }
  if (format != 3) throw ot::Exception(ot::Exception::kBadSubtableFormat);

  Context context;
  auto coverages = [&](std::uint16_t n) {
    in.need(2u * n);
    std::vector<std::uint16_t> offsets(n);
    for (auto& at : offsets) at = in.u16();
    return offsets;
  };
  std::vector<std::uint16_t> backtrack, input, lookahead;
  if (chain) {
    backtrack = coverages(in.u16());
    input = coverages(inputCount(in));
    lookahead = coverages(in.u16());
    readRecords(in, in.u16(), keys, input.size(), context.lookupRecords, droppedRecords);
  } else {
    const std::uint16_t g = inputCount(in);
    const std::uint16_t records = in.u16();
    input = coverages(g);
    readRecords(in, records, keys, g, context.lookupRecords, droppedRecords);
  }
  auto read = [&](const std::vector<std::uint16_t>& offsets, std::vector<Coverage>& sets) {
    for (std::uint16_t at : offsets) {
      sets.emplace_back();
      sets.back().readBinary(table, offset + at, order);
    }
  };
  read(backtrack, context.backtrack);
  read(input, context.input);
  read(lookahead, context.lookahead);
  rules.push_back(std::move(context));
}

// --- writing --------------------------------------------------------------------

namespace {

using IndexSet = std::vector<std::uint16_t>;

IndexSet indexSet(const Coverage& set, const GlyphOrder& order) { return sortedIndices(set.glyphs, order); }

// The index sets of one subtable's rules, each distinct glyph list sorted
// once. Class-form rules repeat the same sets, some of them most of the
// font, in every rule, and the planning and writing ask for each several
// times.
class IndexSets {
public:
  explicit IndexSets(const GlyphOrder& order) : order_(order) {}
  const IndexSet& of(const Coverage& set) {
    auto [known, added] = byCoverage_.try_emplace(&set, nullptr);
    if (!added) return *known->second;
    std::size_t hash = set.glyphs.size();
    for (std::uint32_t id : set.glyphs) hash = hash * 1000003u ^ id;
    auto [from, to] = byGlyphs_.equal_range(hash);
    for (; from != to; ++from)
      if (from->second.first->glyphs == set.glyphs) return *(known->second = &from->second.second);
    // Node-based: the sets handed out stay where they are as more arrive.
    auto stored = byGlyphs_.emplace(hash, std::pair(&set, indexSet(set, order_)));
    return *(known->second = &stored->second.second);
  }
  const GlyphOrder& order() const { return order_; }

private:
  const GlyphOrder& order_;
  std::unordered_multimap<std::size_t, std::pair<const Coverage*, IndexSet>> byGlyphs_;
  std::unordered_map<const Coverage*, const IndexSet*> byCoverage_;
};

// Class numbers for the sets of one kind of rule position. Every distinct
// set is a class; sets must not share glyphs. When the sets hold every
// glyph of the font, the largest is class 0 (the glyphs no class lists).
class ClassPlan {
public:
  bool add(const IndexSet& set) {
    if (classOf_.count(set)) return true;
    for (std::uint16_t g : set)
      if (glyphClass_.count(g)) return false;
    const auto cls = static_cast<std::uint16_t>(classOf_.size() + 1);
    classOf_.emplace(set, cls);
    for (std::uint16_t g : set) glyphClass_.emplace(g, cls);
    return true;
  }
  // Picks class 0 once every set is added, and numbers the other classes
  // by their first glyph: the numbers then depend on the sets alone, not
  // on the order of the rules naming them, so a table read back and
  // written again keeps its bytes.
  void settle(std::size_t glyphCount) {
    const IndexSet* zero = nullptr;
    if (glyphClass_.size() == glyphCount)
      for (const auto& [set, cls] : classOf_)
        if (!zero || set.size() > zero->size()) zero = &set;
    std::vector<std::pair<std::uint32_t, const IndexSet*>> sets;
    for (const auto& [set, cls] : classOf_)
      if (&set != zero) sets.emplace_back(set.empty() ? 0x10000u : set.front(), &set);
    std::stable_sort(sets.begin(), sets.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::uint16_t next = 1;
    for (const auto& [first, set] : sets) classOf_[*set] = next++;
    if (zero) classOf_[*zero] = 0;
    last_ = static_cast<std::uint16_t>(next - 1);
    glyphClass_.clear();
    for (const auto& [set, cls] : classOf_)
      for (std::uint16_t g : set) glyphClass_.emplace(g, cls);
  }
  // The class of a set that was added; 0 for the class-0 set.
  std::uint16_t classOf(const IndexSet& set) const { return classOf_.at(set); }
  // The class holding all of `set`, -1 when its glyphs are in several
  // classes or only some are classed; 0 for a set of unclassed glyphs.
  int classHolding(const IndexSet& set) const {
    int found = -2;
    for (std::uint16_t g : set) {
      auto it = glyphClass_.find(g);
      const int cls = it == glyphClass_.end() ? 0 : it->second;
      if (found == -2)
        found = cls;
      else if (found != cls)
        return -1;
    }
    return found < 0 ? -1 : found;
  }
  bool empty() const { return classOf_.empty(); }
  // The ClassDef entries: every classed glyph but those of class 0.
  void write(Output& out) const {
    std::vector<std::pair<std::uint16_t, std::uint16_t>> entries;
    for (const auto& [glyph, cls] : glyphClass_)
      if (cls != 0) entries.emplace_back(glyph, cls);
    if (entries.empty()) {
      out.u16(2);
      out.u16(0);
      return;
    }
    // Format 2: runs of consecutive glyphs in one class.
    std::vector<std::array<std::uint16_t, 3>> runs;
    for (const auto& [glyph, cls] : entries) {
      if (!runs.empty() && runs.back()[1] + 1 == glyph && runs.back()[2] == cls)
        runs.back()[1] = glyph;
      else
        runs.push_back({glyph, glyph, cls});
    }
    out.u16(2);
    out.u16(ot_bin_layout::checked16(runs.size()));
    for (const auto& run : runs)
      for (std::uint16_t v : run) out.u16(v);
  }
  std::uint16_t maxClass() const { return last_; }

private:
  std::map<IndexSet, std::uint16_t> classOf_;
  std::map<std::uint16_t, std::uint16_t> glyphClass_;
  std::uint16_t last_ = 0;  // the highest class number once settled
};

// The plan of a subtable's rules in format 2: classes for backtrack, input
// and lookahead, each rule's first-input class. False when the rules have
// no class form (sets sharing glyphs, first glyphs split across classes).
struct ClassForm {
  ClassPlan backtrack, input, lookahead;
  std::vector<std::uint16_t> firstClass;  // by rule
  std::vector<std::uint16_t> coverage;     // the first glyphs, ascending

  bool plan(const std::vector<Context>& rules, IndexSets& sets) {
    const std::size_t glyphCount = sets.order().allIds().size();
    for (const Context& rule : rules) {
      for (const Coverage& set : rule.backtrack)
        if (!backtrack.add(sets.of(set))) return false;
      for (const Coverage& set : rule.lookahead)
        if (!lookahead.add(sets.of(set))) return false;
      for (std::size_t k = 1; k < rule.input.size(); ++k)
        if (!input.add(sets.of(rule.input[k]))) return false;
    }
    // First-input sets of glyphs no other input position uses become
    // classes of their own.
    for (const Context& rule : rules) {
      const IndexSet& first = sets.of(rule.input.front());
      if (input.classHolding(first) == 0 && !input.add(first)) return false;
    }
    backtrack.settle(glyphCount);
    input.settle(glyphCount);
    lookahead.settle(glyphCount);
    // The glyphs of a first class that start a match are those of the
    // coverage, so all rules of one first class must start with one set.
    std::map<int, IndexSet> firstSets;
    std::set<std::uint16_t> covered;
    for (const Context& rule : rules) {
      const IndexSet& first = sets.of(rule.input.front());
      const int cls = input.classHolding(first);
      if (cls < 0) return false;
      auto [it, added] = firstSets.emplace(cls, first);
      if (!added && it->second != first) return false;
      firstClass.push_back(static_cast<std::uint16_t>(cls));
      covered.insert(first.begin(), first.end());
    }
    coverage.assign(covered.begin(), covered.end());
    return true;
  }
};

// Whether every set of every rule is a single glyph (the glyph form).
bool singleGlyphs(const std::vector<Context>& rules, IndexSets& indexSets) {
  for (const Context& rule : rules)
    for (const auto* sets : {&rule.backtrack, &rule.input, &rule.lookahead})
      for (const Coverage& set : *sets)
        if (set.size() != 1 || indexSets.of(set).size() != 1) return false;
  return true;
}

}  // namespace

void LsChainedContext::writeBinary(Output& out, const LookupIndexMap& indices, const GlyphOrder& order,
                                   int /*format*/) const {
  if (writeFormat == 1 || writeFormat == 2) {
    writeStoredForm(out, indices, order);
    return;
  }
  // The model holds one rule per subtable once it is in a lookup; anything
  // else has no binary form here, and writing nothing would leave a
  // subtable offset pointing at the next table's bytes.
  if (rules.size() != 1) throw ot::Exception(ot::Exception::kBadSubtableFormat);
  const Context& rule = rules.front();
  const bool chain = chained();
  const std::size_t start = out.pos();
  out.u16(3);
  std::vector<std::size_t> fields;  // backtrack, input, lookahead placeholders in order
  auto placeholders = [&](const std::vector<Coverage>& sets) {
    out.u16(ot_bin_layout::checked16(sets.size()));
    for (std::size_t k = 0; k < sets.size(); ++k) {
      fields.push_back(out.pos());
      out.u16(0);
    }
  };
  if (chain) {
    placeholders(rule.backtrack);
    placeholders(rule.input);
    placeholders(rule.lookahead);
    out.u16(ot_bin_layout::checked16(rule.lookupRecords.size()));
  } else {
    out.u16(ot_bin_layout::checked16(rule.input.size()));
    out.u16(ot_bin_layout::checked16(rule.lookupRecords.size()));
    for (std::size_t k = 0; k < rule.input.size(); ++k) {
      fields.push_back(out.pos());
      out.u16(0);
    }
  }
  for (const SubstLookupRecord& record : rule.lookupRecords) {
    auto found = indices.find(record.lookupKey);
    if (found == indices.end()) throw ot::Exception(ot::Exception::kBadGlyphId);
    out.u16(static_cast<std::uint16_t>(record.sequenceIndex & 0xFFFF));
    out.u16(found->second);
  }
  CoverageWriter coverages(out, start, order);
  std::size_t field = 0;
  for (const auto* sets : {&rule.backtrack, &rule.input, &rule.lookahead}) {
    if (!chain && sets != &rule.input) continue;
    for (const Coverage& set : *sets) coverages.write(set, fields[field++]);
  }
}

void LsChainedContext::writeStoredForm(Output& out, const LookupIndexMap& indices, const GlyphOrder& order) const {
  const bool chain = chained();
  const bool classes = writeFormat == 2;
  IndexSets indexSets(order);
  ClassForm form;
  if (classes ? !form.plan(rules, indexSets) : !singleGlyphs(rules, indexSets))
    throw ot::Exception(ot::Exception::kBadSubtableFormat);
  // Rule sets by coverage glyph (format 1) or by first class (format 2),
  // each keeping its rules' order.
  std::map<std::uint16_t, std::vector<const Context*>> sets;
  std::set<std::uint16_t> firstGlyphs;
  for (std::size_t r = 0; r < rules.size(); ++r) {
    const std::uint16_t first = indexSets.of(rules[r].input.front()).front();
    sets[classes ? form.firstClass[r] : first].push_back(&rules[r]);
    firstGlyphs.insert(first);
  }
  const std::vector<std::uint16_t> coverage =
      classes ? form.coverage : std::vector<std::uint16_t>(firstGlyphs.begin(), firstGlyphs.end());
  const std::size_t setCount = classes ? std::size_t(form.input.maxClass()) + 1 : coverage.size();

  const std::size_t start = out.pos();
  out.u16(classes ? 2 : 1);
  const std::size_t coverageField = out.pos();
  out.u16(0);
  std::size_t classFields[3] = {0, 0, 0};
  if (classes)
    for (int k = 0; k < (chain ? 3 : 1); ++k) {
      classFields[k] = out.pos();
      out.u16(0);
    }
  out.u16(ot_bin_layout::checked16(setCount));
  const std::size_t setFields = out.pos();
  for (std::size_t k = 0; k < setCount; ++k) out.u16(0);

  auto value = [&](const Coverage& set, const ClassPlan& plan) {
    const IndexSet& glyphs = indexSets.of(set);
    return classes ? plan.classOf(glyphs) : glyphs.front();
  };
  auto sequence = [&](const std::vector<Coverage>& list, const ClassPlan& plan, std::size_t from) {
    for (std::size_t k = from; k < list.size(); ++k) out.u16(value(list[k], plan));
  };
  for (std::size_t k = 0; k < setCount; ++k) {
    auto found = sets.find(classes ? static_cast<std::uint16_t>(k) : coverage[k]);
    if (found == sets.end()) continue;
    ot_bin_layout::writeOffset(out, start, setFields + 2 * k);
    const std::size_t setStart = out.pos();
    out.u16(ot_bin_layout::checked16(found->second.size()));
    const std::size_t ruleFields = out.pos();
    for (std::size_t r = 0; r < found->second.size(); ++r) out.u16(0);
    for (std::size_t r = 0; r < found->second.size(); ++r) {
      const Context& rule = *found->second[r];
      ot_bin_layout::writeOffset(out, setStart, ruleFields + 2 * r);
      if (chain) {
        out.u16(ot_bin_layout::checked16(rule.backtrack.size()));
        sequence(rule.backtrack, form.backtrack, 0);
        out.u16(ot_bin_layout::checked16(rule.input.size()));
        sequence(rule.input, form.input, 1);
        out.u16(ot_bin_layout::checked16(rule.lookahead.size()));
        sequence(rule.lookahead, form.lookahead, 0);
        out.u16(ot_bin_layout::checked16(rule.lookupRecords.size()));
      } else {
        out.u16(ot_bin_layout::checked16(rule.input.size()));
        out.u16(ot_bin_layout::checked16(rule.lookupRecords.size()));
        sequence(rule.input, form.input, 1);
      }
      for (const SubstLookupRecord& record : rule.lookupRecords) {
        auto index = indices.find(record.lookupKey);
        if (index == indices.end()) throw ot::Exception(ot::Exception::kBadGlyphId);
        out.u16(static_cast<std::uint16_t>(record.sequenceIndex & 0xFFFF));
        out.u16(index->second);
      }
    }
  }
  ot_bin_layout::writeOffset(out, start, coverageField);
  Coverage::writeBinary(out, coverage);
  if (classes) {
    const ClassPlan* plans[3] = {chain ? &form.backtrack : &form.input, &form.input, &form.lookahead};
    for (int k = 0; k < (chain ? 3 : 1); ++k) {
      ot_bin_layout::writeOffset(out, start, classFields[k]);
      plans[chain ? k : 1]->write(out);
    }
  }
}

bool mergeStoredForms(Lookup& lookup, const GlyphOrder& order) {
  bool merged = false;
  std::vector<std::unique_ptr<LookupSubtable>> kept;
  auto& subtables = lookup.subtables;
  for (std::size_t i = 0; i < subtables.size();) {
    auto* first = dynamic_cast<LsChainedContext*>(subtables[i].get());
    std::size_t end = i + 1;
    if (first && first->storedGroup != 0 && first->rules.size() == 1)
      while (end < subtables.size()) {
        auto* next = dynamic_cast<LsChainedContext*>(subtables[end].get());
        if (!next || next->storedGroup != first->storedGroup || next->rules.size() != 1) break;
        ++end;
      }
    if (end - i < 2) {
      kept.push_back(std::move(subtables[i]));
      i = end;
      continue;
    }
    auto joined = std::unique_ptr<LsChainedContext>(static_cast<LsChainedContext*>(first->clone().release()));
    joined->rules.clear();
    for (std::size_t k = i; k < end; ++k)
      joined->rules.push_back(static_cast<LsChainedContext&>(*subtables[k]).rules.front());
    IndexSets indexSets(order);
    ClassForm form;
    const bool glyphForm = singleGlyphs(joined->rules, indexSets);
    const bool classForm = form.plan(joined->rules, indexSets);
    if (glyphForm && (first->storedFormat == 1 || !classForm))
      joined->writeFormat = 1;
    else if (classForm)
      joined->writeFormat = 2;
    if (joined->writeFormat == 0) {
      for (std::size_t k = i; k < end; ++k) kept.push_back(std::move(subtables[k]));
    } else {
      kept.push_back(std::move(joined));
      merged = true;
    }
    i = end;
  }
  subtables = std::move(kept);
  return merged;
}

// --- the rest of the subtable interface -------------------------------------------

void LsChainedContext::dumpFea(std::ostream& out) const { dumpFea(out, {}, {}); }

void LsChainedContext::writeFea(std::ostream& out, FeaDump& dump) const {
  static const std::map<int, Lookup> kNoLookups;
  static const LookupNames kNoNames;
  dumpFea(out, dump.lookups ? *dump.lookups : kNoLookups, dump.names ? *dump.names : kNoNames);
}

void LsChainedContext::dumpFea(std::ostream& out, const std::map<int, Lookup>& lookups, const LookupNames& names) const {
  for (const Context& rule : rules) {
    Context copy(rule);
    copy.dumpFea(out, tableKind, lookups, names);
  }
}

void LsChainedContext::removeGlyphs(const std::set<std::uint32_t>& ids) {
  for (Context& rule : rules) rule.removeGlyphs(ids);
  std::erase_if(rules, [](const Context& rule) { return rule.empty(); });
}

void LsChainedContext::getUsedGlyphs(std::set<std::uint32_t>& ids) const {
  for (const Context& rule : rules) rule.getUsedGlyphs(ids);
}

void LsChainedContext::getUsedLookups(std::set<int>& keys) const {
  for (const Context& rule : rules) rule.getUsedLookups(keys);
}

int LsChainedContext::doSubstitution(const std::vector<std::uint32_t>& input, std::vector<std::uint32_t>& output,
                                     const LookupsTable& lookups, int& pos) const {
  for (const Context& rule : rules)
    if (rule.matches(input, pos)) return rule.apply(input, output, lookups, pos);
  return 0;
}

bool LsChainedContext::rewriteReading(std::vector<std::unique_ptr<LookupSubtable>>& pieces) {
  // A subtable without rules (every rule set null) is not kept at all.
  if (rules.size() == 1) return false;
  // Only equality of the group number counts, never its value.
  static std::atomic<int> groups{0};
  const int group = ++groups;
  for (Context& rule : rules) {
    auto piece = createSubtable(tableKind, lookupType);
    auto* context = dynamic_cast<LsChainedContext*>(piece.get());
    if (!context) return false;
    context->rules.push_back(std::move(rule));
    context->storedGroup = group;
    context->storedFormat = storedFormat;
    pieces.push_back(std::move(piece));
  }
  rules.clear();
  return true;
}

void LsChainedContext::deleteEmptyReferences(const LookupsTable* lookups) {
  for (Context& rule : rules) rule.deleteEmptyReferences(lookups);
  std::erase_if(rules, [](const Context& rule) { return rule.empty(); });
}

std::unique_ptr<LookupSubtable> createContextSubtable(int kind, int type) {
  if (kind == kGsub) {
    if (type == 15) return std::make_unique<LsContext>();
    if (type == 16) return std::make_unique<LsChainedContext>();
    if (type == 18) return std::make_unique<LsReverseChainedContext>();
  } else if (kind == kGpos) {
    if (type == 7) return std::make_unique<LpContext>();
    if (type == 8) return std::make_unique<LpChainedContext>();
  }
  return nullptr;
}

}  // namespace ot_layout
