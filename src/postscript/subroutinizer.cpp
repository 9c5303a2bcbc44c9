#include "postscript/subroutinizer.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "model/workers.h"
#include "postscript/charstring.h"

namespace ps {

namespace {

// One command of a charstring: its operands and operator, as bytes.
struct Command {
  uint32_t start = 0, end = 0;
  bool sharable = false;
};

constexpr int32_t kCallSubr = 10;
constexpr uint8_t kReturn = 11;
// What one more INDEX entry costs besides its bytes (an offset of up to
// two bytes for the sizes a subroutine INDEX reaches).
constexpr int64_t kEntryOverhead = 2;

bool isPathOperator(int32_t op) {
  switch (op) {
    case 4: case 5: case 6: case 7: case 8: case 21: case 22: case 24: case 25: case 26: case 27: case 30: case 31:
    case 1034: case 1035: case 1036: case 1037:
      return true;
    default:
      return false;
  }
}

// Splits a Type 2 charstring into commands; false for bytes that are not a
// plain charstring (truncated numbers, calls, trailing operands).
bool tokenize(const std::vector<uint8_t>& cs, std::vector<Command>& out) {
  out.clear();
  const size_t n = cs.size();
  size_t i = 0, start = 0;
  int operands = 0;
  int stems = 0;
  while (i < n) {
    const uint8_t b = cs[i];
    if (b == 28 || b >= 32) {
      i += b == 28 ? 3 : b <= 246 ? 1 : b <= 254 ? 2 : 5;
      if (i > n) return false;
      ++operands;
      continue;
    }
    int32_t op = b;
    ++i;
    if (b == 12) {
      if (i >= n) return false;
      op = 1000 + cs[i++];
    }
    bool sharable = false;
    switch (op) {
      case 1: case 3: case 18: case 23:
        stems += operands / 2;
        break;
      case 19: case 20:
        stems += operands / 2;
        i += (stems + 7) / 8;
        if (i > n) return false;
        break;
      case 14:
        break;
      case 10: case 11: case 29:
        return false;
      default:
        sharable = isPathOperator(op);
        break;
    }
    out.push_back({uint32_t(start), uint32_t(i), sharable});
    start = i;
    operands = 0;
  }
  return operands == 0;
}

// Suffix array by prefix doubling with counting sorts: O(n log n).
std::vector<int32_t> suffixArray(const std::vector<uint32_t>& s, uint32_t alphabet) {
  const int32_t n = int32_t(s.size());
  std::vector<int32_t> sa(n), rank(n), tmp(n), next(n);
  std::vector<int32_t> count(std::max<size_t>(alphabet, size_t(n)) + 1, 0);
  for (int32_t i = 0; i < n; ++i) ++count[s[i]];
  for (size_t k = 1; k < count.size(); ++k) count[k] += count[k - 1];
  for (int32_t i = n - 1; i >= 0; --i) sa[--count[s[i]]] = i;
  if (n == 0) return sa;
  rank[sa[0]] = 0;
  for (int32_t i = 1; i < n; ++i) rank[sa[i]] = rank[sa[i - 1]] + (s[sa[i]] != s[sa[i - 1]]);
  for (int32_t k = 1; rank[sa[n - 1]] < n - 1; k <<= 1) {
    int32_t p = 0;
    for (int32_t i = n - k; i < n; ++i) tmp[p++] = i;
    for (int32_t i = 0; i < n; ++i)
      if (sa[i] >= k) tmp[p++] = sa[i] - k;
    const int32_t ranks = rank[sa[n - 1]] + 1;
    std::fill(count.begin(), count.begin() + ranks + 1, 0);
    for (int32_t i = 0; i < n; ++i) ++count[rank[i]];
    for (int32_t r = 1; r < ranks; ++r) count[r] += count[r - 1];
    for (int32_t i = n - 1; i >= 0; --i) sa[--count[rank[tmp[i]]]] = tmp[i];
    auto second = [&](int32_t i) { return i + k < n ? rank[i + k] : -1; };
    next[sa[0]] = 0;
    for (int32_t i = 1; i < n; ++i) {
      const int32_t a = sa[i - 1], b = sa[i];
      next[b] = next[a] + (rank[a] != rank[b] || second(a) != second(b));
    }
    rank.swap(next);
  }
  return sa;
}

// lcp[i]: common prefix length of the suffixes sa[i - 1] and sa[i] (Kasai).
std::vector<int32_t> lcpArray(const std::vector<uint32_t>& s, const std::vector<int32_t>& sa) {
  const int32_t n = int32_t(s.size());
  std::vector<int32_t> rank(n), lcp(n, 0);
  for (int32_t i = 0; i < n; ++i) rank[sa[i]] = i;
  int32_t h = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (rank[i] == 0) {
      h = 0;
      continue;
    }
    const int32_t j = sa[rank[i] - 1];
    while (i + h < n && j + h < n && s[i + h] == s[j + h]) ++h;
    lcp[rank[i]] = h;
    if (h > 0) --h;
  }
  return lcp;
}

struct Candidate {
  int32_t position = 0;  // one occurrence in the symbol sequence
  int32_t length = 0;    // in commands
  int64_t bytes = 0;
  int32_t lb = 0, rb = 0;  // its suffix-array interval
  int64_t estimate = 0;
};

}  // namespace

int32_t Subroutinizer::bias(size_t count) { return count < 1240 ? 107 : count < 33900 ? 1131 : 32768; }

bool Subroutinizer::run(std::vector<std::vector<uint8_t>>& charstrings,
                        std::vector<std::vector<uint8_t>>& subroutines) {
  const size_t glyphs = charstrings.size();
  // --- commands and symbols ---------------------------------------------------
  std::vector<std::vector<Command>> commands(glyphs);
  for (size_t g = 0; g < glyphs; ++g)
    if (!tokenize(charstrings[g], commands[g])) return false;

  std::vector<uint32_t> symbols;
  std::vector<int64_t> prefixBytes{0};
  std::vector<uint32_t> glyphStart(glyphs + 1);
  std::vector<const Command*> commandAt;
  std::unordered_map<std::string_view, uint32_t> ids;
  uint32_t nextId = 0;
  for (size_t g = 0; g < glyphs; ++g) {
    glyphStart[g] = uint32_t(symbols.size());
    for (const Command& c : commands[g]) {
      uint32_t id;
      if (c.sharable) {
        std::string_view key(reinterpret_cast<const char*>(charstrings[g].data()) + c.start, c.end - c.start);
        id = ids.try_emplace(key, nextId).first->second;
        if (id == nextId) ++nextId;
      } else {
        id = nextId++;
      }
      symbols.push_back(id);
      prefixBytes.push_back(prefixBytes.back() + (c.end - c.start));
      commandAt.push_back(&c);
    }
    // A symbol of its own ends each glyph, so no repeat crosses glyphs.
    symbols.push_back(nextId++);
    prefixBytes.push_back(prefixBytes.back());
    commandAt.push_back(nullptr);
  }
  glyphStart[glyphs] = uint32_t(symbols.size());
  const int32_t n = int32_t(symbols.size());
  if (n < 2) return false;

  // --- repeated fragments --------------------------------------------------------
  const std::vector<int32_t> sa = suffixArray(symbols, nextId);
  const std::vector<int32_t> lcp = lcpArray(symbols, sa);
  std::vector<Candidate> candidates;
  {
    struct Open {
      int32_t lcp, lb;
    };
    std::vector<Open> stack{{0, 0}};
    for (int32_t i = 1; i <= n; ++i) {
      int32_t lb = i - 1;
      const int32_t current = i < n ? lcp[i] : 0;
      while (current < stack.back().lcp) {
        const Open top = stack.back();
        stack.pop_back();
        Candidate c;
        c.position = sa[top.lb];
        c.length = top.lcp;
        c.bytes = prefixBytes[c.position + c.length] - prefixBytes[c.position];
        c.lb = top.lb;
        c.rb = i - 1;
        const int64_t uses = c.rb - c.lb + 1;
        c.estimate = uses * (c.bytes - 2) - (c.bytes + 1 + kEntryOverhead);
        if (c.estimate > 0) candidates.push_back(c);
        lb = top.lb;
      }
      if (current > stack.back().lcp) stack.push_back({current, lb});
    }
  }
  if (candidates.empty()) return false;
  std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    return a.estimate != b.estimate ? a.estimate > b.estimate : a.lb < b.lb;
  });
  {
    // Enough candidates to fill the cap several times over, within a bound
    // on the occurrences they bring.
    size_t keep = 0;
    int64_t occurrences = 0;
    const int64_t maxOccurrences = int64_t(n) * 16;
    while (keep < candidates.size() && keep < maxSubroutines_ * 8) {
      occurrences += candidates[keep].rb - candidates[keep].lb + 1;
      if (occurrences > maxOccurrences) break;
      ++keep;
    }
    candidates.resize(keep);
  }
  const size_t candidateCount = candidates.size();
  // Where each candidate occurs: for every symbol position, the candidates
  // that start there.
  std::vector<uint32_t> matchStart(size_t(n) + 1, 0);
  for (const Candidate& c : candidates)
    for (int32_t k = c.lb; k <= c.rb; ++k) ++matchStart[sa[k] + 1];
  for (int32_t i = 0; i < n; ++i) matchStart[i + 1] += matchStart[i];
  std::vector<uint32_t> matches(matchStart[n]);
  {
    std::vector<uint32_t> fill(matchStart.begin(), matchStart.end() - 1);
    for (size_t ci = 0; ci < candidateCount; ++ci)
      for (int32_t k = candidates[ci].lb; k <= candidates[ci].rb; ++k) matches[fill[sa[k]]++] = uint32_t(ci);
  }

  // --- choosing, glyph by glyph ------------------------------------------------
  std::vector<int32_t> callCost(candidateCount, 2);
  std::vector<int32_t> number(candidateCount, -1);  // subroutine index; -1: not kept
  std::vector<uint8_t> active(candidateCount, 1);
  // Per glyph: (command index in glyph, candidate) of the calls chosen.
  std::vector<std::vector<std::pair<uint32_t, uint32_t>>> calls(glyphs);

  // Per worker: use counts and the covering's scratch arrays.
  const unsigned workers = ku::workersFor(glyphs);
  std::vector<std::vector<int64_t>> bestOf(workers);
  std::vector<std::vector<int32_t>> choiceOf(workers);

  auto choose = [&](std::vector<int64_t>& uses) {
    std::vector<std::vector<int64_t>> partial(workers, std::vector<int64_t>(candidateCount, 0));
    ku::forEachItem(glyphs, [&](size_t g, unsigned t) {
      std::vector<int64_t>& best = bestOf[t];
      std::vector<int32_t>& choice = choiceOf[t];
      const int32_t first = int32_t(glyphStart[g]);
      const int32_t m = int32_t(glyphStart[g + 1]) - 1 - first;
      best.assign(size_t(m) + 1, 0);
      choice.assign(size_t(m) + 1, -1);
      for (int32_t i = m - 1; i >= 0; --i) {
        const int32_t pos = first + i;
        int64_t b = prefixBytes[pos + 1] - prefixBytes[pos] + best[i + 1];
        int32_t ch = -1;
        for (uint32_t k = matchStart[pos]; k < matchStart[pos + 1]; ++k) {
          const uint32_t c = matches[k];
          if (!active[c] || i + candidates[c].length > m) continue;
          const int64_t v = callCost[c] + best[i + candidates[c].length];
          if (v < b) {
            b = v;
            ch = int32_t(c);
          }
        }
        best[i] = b;
        choice[i] = ch;
      }
      calls[g].clear();
      for (int32_t i = 0; i < m;) {
        if (choice[i] >= 0) {
          calls[g].emplace_back(uint32_t(i), uint32_t(choice[i]));
          ++partial[t][choice[i]];
          i += candidates[choice[i]].length;
        } else {
          ++i;
        }
      }
    });
    uses.assign(candidateCount, 0);
    for (const auto& p : partial)
      for (size_t c = 0; c < candidateCount; ++c) uses[c] += p[c];
  };

  // Keeps the candidates that pay for themselves, most used first, within
  // the cap, and numbers them so the most used get the shortest numbers.
  std::vector<uint32_t> kept;
  auto keepPaying = [&](const std::vector<int64_t>& uses) {
    std::vector<uint32_t> paying;
    for (size_t c = 0; c < candidateCount; ++c) {
      if (!active[c]) continue;
      const int64_t saved = uses[c] * (candidates[c].bytes - callCost[c]) - (candidates[c].bytes + 1 + kEntryOverhead);
      if (saved > 0) paying.push_back(uint32_t(c));
    }
    std::stable_sort(paying.begin(), paying.end(), [&](uint32_t a, uint32_t b) { return uses[a] > uses[b]; });
    if (paying.size() > maxSubroutines_) paying.resize(maxSubroutines_);
    std::fill(active.begin(), active.end(), 0);
    std::fill(number.begin(), number.end(), -1);
    const int32_t b = bias(paying.size());
    std::vector<int32_t> slots(paying.size());
    for (size_t i = 0; i < slots.size(); ++i) slots[i] = int32_t(i);
    std::stable_sort(slots.begin(), slots.end(),
                     [&](int32_t x, int32_t y) { return integerSize(x - b) < integerSize(y - b); });
    for (size_t r = 0; r < paying.size(); ++r) {
      active[paying[r]] = 1;
      number[paying[r]] = slots[r];
      callCost[paying[r]] = integerSize(slots[r] - b) + 1;
    }
    const bool same = paying == kept;
    kept = std::move(paying);
    return same;
  };

  std::vector<int64_t> uses;
  choose(uses);
  for (int round = 0; round < 8; ++round) {
    if (keepPaying(uses) && round > 0) break;
    choose(uses);
  }
  // The last choice ran over exactly the kept set; drop what it left unused.
  if (std::any_of(kept.begin(), kept.end(), [&](uint32_t c) { return uses[c] == 0; })) {
    keepPaying(uses);
    choose(uses);
  }
  if (kept.empty()) return false;

  // --- output --------------------------------------------------------------------
  subroutines.assign(kept.size(), {});
  for (uint32_t c : kept) {
    std::vector<uint8_t>& body = subroutines[number[c]];
    const Candidate& cand = candidates[c];
    for (int32_t k = 0; k < cand.length; ++k) {
      const Command* cmd = commandAt[cand.position + k];
      // The command's bytes live in the charstring of the glyph that holds
      // this occurrence.
      const size_t g = size_t(std::upper_bound(glyphStart.begin(), glyphStart.end(), uint32_t(cand.position)) -
                              glyphStart.begin()) - 1;
      body.insert(body.end(), charstrings[g].begin() + cmd->start, charstrings[g].begin() + cmd->end);
    }
    body.push_back(kReturn);
  }
  const int32_t b = bias(kept.size());
  Charstring out;
  out.type2 = true;
  for (size_t g = 0; g < glyphs; ++g) {
    out.bytes.clear();
    const std::vector<Command>& cmds = commands[g];
    size_t next = 0;
    for (size_t i = 0; i < cmds.size();) {
      if (next < calls[g].size() && calls[g][next].first == i) {
        const uint32_t c = calls[g][next++].second;
        out.putInteger(number[c] - b);
        out.putOperator(kCallSubr);
        i += size_t(candidates[c].length);
      } else {
        out.bytes.insert(out.bytes.end(), charstrings[g].begin() + cmds[i].start,
                         charstrings[g].begin() + cmds[i].end);
        ++i;
      }
    }
    charstrings[g].swap(out.bytes);
  }
  return true;
}

}  // namespace ps
