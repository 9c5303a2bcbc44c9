// The PFM file (Windows printer font metrics) of a Type 1 font: header,
// extension, extended text metrics, the three strings, the width table and
// the pair-kerning table, all little-endian.
#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_map>

#include "model/encoding.h"
#include "model/programlog.h"
#include "postscript/type1/afmdata.h"
#include "postscript/type1/t1text.h"

namespace t1 {

namespace {

class PfmBuffer {
public:
  void byte(int64_t value) { bytes.push_back(static_cast<char>(value & 0xFF)); }
  void word(int64_t value) {
    byte(value);
    byte(value >> 8);
  }
  void dword(uint32_t value) {
    word(static_cast<int>(value & 0xFFFF));
    word(static_cast<int>(value >> 16));
  }
  void text(const std::string& s) {
    bytes += s;
    byte(0);
  }
  std::string bytes;
};

struct PfmPair {
  int left;
  int right;
  int amount;
  int key() const { return right * 256 + left; }
};

}  // namespace

std::string pfmBytes(const AFMData& data) {
  // The glyphs under their codes of the Windows character set (or of the
  // font's own encoding), in metrics order; the names are read where the
  // metrics keep them, not copied.
  struct Coded {
    std::string_view name;
    int code;
    double width;
  };
  std::vector<Coded> records;
  records.reserve(data.glyphs.size());
  if (data.encodingKind == 2 && !data.encoding.empty()) {
    const CodesByName ownCode(data.encoding);
    for (const MetricsRecord& r : data.glyphs) records.push_back(Coded{r.name, ownCode(r.name), r.width});
  } else {
    for (const MetricsRecord& r : data.glyphs)
      records.push_back(Coded{r.name, ku::Encoding1252::getCode(r.name), r.width});
  }
  std::vector<const Coded*> sorted;
  sorted.reserve(records.size());
  for (const Coded& r : records) sorted.push_back(&r);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Coded* a, const Coded* b) { return metricsBefore(a->code, a->name, b->code, b->name); });

  std::array<int, 258> widths{};
  int maxWidth = 0, firstCode = 32, lastCode = 32, defaultChar = data.defaultChar;
  long sum = 0, counted = 0;
  for (const Coded* record : sorted) {
    const Coded& r = *record;
    int w = roundToInt(r.width);
    maxWidth = std::max(maxWidth, w);
    if (r.code > 32) {
      sum += w;
      ++counted;
    }
    // Codes beyond one byte have no place in the table; they do not widen
    // the range either, which would otherwise point past it.
    if (r.name == ".notdef" || r.code < 0 || r.code > 255)
      continue;
    widths[r.code] = w;
    firstCode = std::min(firstCode, r.code);
    lastCode = std::max(lastCode, r.code);
    if (defaultChar < 0 && (r.code == 32 || r.name == "bullet" || r.name == "middot" || r.name == "periodcentered"))
      defaultChar = r.code;
  }
  int averageWidth = counted > 0 ? static_cast<int>(sum / counted) : 0;
  if (defaultChar < 0)
    defaultChar = 32;

  // Asked once per kerning pair side: hashed views of the records' names
  // (which outlive it), the first record of a name answering.
  std::unordered_map<std::string_view, int> codeOf;
  codeOf.reserve(sorted.size());
  for (const Coded* r : sorted)
    codeOf.emplace(r->name, r->code);
  std::vector<PfmPair> pairs;
  // A glyph's pairs mostly come one after another: its left name is looked
  // up once for them.
  const std::string* lastLeft = nullptr;
  auto left = codeOf.end();
  for (const ku::Pair& p : data.kerning) {
    if (!lastLeft || *lastLeft != p.left) {
      left = codeOf.find(std::string_view(p.left));
      lastLeft = &p.left;
    }
    auto right = codeOf.find(std::string_view(p.right));
    if (left == codeOf.end() || right == codeOf.end() || left->second < 0 || right->second < 0 ||
        left->second > 255 || right->second > 255)
      continue;
    pairs.push_back({left->second, right->second, roundToInt(p.value)});
  }
  std::stable_sort(pairs.begin(), pairs.end(), [](const PfmPair& a, const PfmPair& b) { return a.key() < b.key(); });
  // The pair count is one word; 256 x 256 codes fit, but say so if cut.
  if (pairs.size() > 0xFFFF) {
    logLine("PFM output: " + std::to_string(pairs.size()) + " kerning pairs cut to 65535");
    pairs.resize(0xFFFF);
  }

  const uint32_t m = static_cast<uint32_t>(data.menuName.size());
  const uint32_t n = static_cast<uint32_t>(data.fontName.size());
  const uint32_t extentTable = 212 + m + n;
  const uint32_t pairKernTable = extentTable + 2 * static_cast<uint32_t>(lastCode - firstCode + 1);

  PfmBuffer b;
  b.word(0x0100);
  b.dword(0);  // dfSize, patched below
  std::string copyright = data.copyright.substr(0, 60);
  copyright.resize(60, '\0');
  b.bytes += copyright;
  b.word(0x0081);
  b.word(10);
  b.word(300);
  b.word(300);
  b.word(data.winAscent);
  b.word(data.lineGap);
  b.word(0);
  b.byte(data.italic ? 1 : 0);
  b.byte(0);
  b.byte(0);
  b.word(data.weightClass != 0 ? data.weightClass : data.bold ? 700 : 400);
  b.byte(data.windowsCharSet);
  b.word(0);
  b.word(data.winAscent - data.descender);
  b.byte(data.fixedPitch ? 0 : 1);
  b.word(averageWidth);
  b.word(maxWidth);
  b.byte(firstCode);
  b.byte(lastCode);
  b.byte(defaultChar);
  b.byte(0);
  b.word(0);
  b.dword(199);
  b.dword(210);
  b.dword(0);
  b.dword(0);
  b.word(30);
  b.dword(147);
  b.dword(extentTable);
  b.dword(0);
  b.dword(pairKernTable);
  b.dword(0);
  b.dword(211 + m);
  b.dword(0);
  // Extended text metrics.
  b.word(52);
  b.word(240);
  b.word(0);
  b.word(1000);
  b.word(3);
  b.word(1000);
  b.word(1000);
  b.word(data.capHeight);
  b.word(data.xHeight);
  b.word(data.ascender);
  b.word(-data.descender);
  b.word(roundToInt(data.italicAngle * -10));
  b.word(700);
  b.word(-100);
  b.word(100);
  b.word(100);
  b.word(-data.underlinePosition);
  b.word(data.underlineThickness);
  b.word(-(data.underlinePosition / 2));
  b.word(-data.underlinePosition);
  b.word(data.underlineThickness / 2);
  b.word(data.underlineThickness / 2);
  b.word((data.xHeight - data.underlineThickness) / 2);
  b.word(data.underlineThickness);
  b.word(static_cast<int>(pairs.size()));
  b.word(0);
  b.text("PostScript");
  b.text(data.menuName);
  b.text(data.fontName);
  for (int code = firstCode; code <= lastCode; ++code)
    b.word(widths[code]);
  b.word(static_cast<int>(pairs.size()));
  for (const PfmPair& p : pairs) {
    b.byte(p.left);
    b.byte(p.right);
    b.word(p.amount);
  }
  uint32_t size = static_cast<uint32_t>(b.bytes.size());
  for (int k = 0; k < 4; ++k)
    b.bytes[2 + k] = static_cast<char>((size >> (8 * k)) & 0xFF);
  return b.bytes;
}

}  // namespace t1
