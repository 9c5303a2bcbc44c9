// The MWF container: header, record framing, the font count, the main
// record loop and the work done once every record is read.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <list>
#include <unordered_map>

#include "io/mwf/importmwf.h"
#include "io/mwf/mwfparser.h"
#include "layout/fontfeatures.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/namehelpers.h"
#include "model/package.h"
#include "model/style.h"
#include "model/stylenames.h"

namespace mwf {

namespace {

// Walks a file as a chain of records, each a head with key and length and then a body, and builds
// one master's font from it. readFont rewinds through readHeader, looks for start record 4, sends
// each later record to its reader and ends with postProcess. The readers share the stream
// position, which must stand at the next head when they return, and one body buffer. fail keeps
// the first reason for a refusal. Glyphs refer to each other by list position until postProcess,
// which needs the complete list to put in names. Parser wraps this for callers.
constexpr std::uint32_t kEndFile = 2;
constexpr std::uint32_t kStartFont = 4;
constexpr std::uint32_t kEndData = 5;
constexpr int kMaxMasterCount = 16;
constexpr std::uint32_t kMaxCodePoint = 0x10FFFF;
// Class-by-class kerning multiplies: two classes of 2 000 members make four
// million pairs. Past this many the expansion stops.
constexpr std::size_t kMaxExpandedPairs = 1000000;

}  // namespace

// --- framing ------------------------------------------------------------------

ImportMwf::ImportMwf(ku::Package* package, std::istream* input) : in(input) {
  // Without a package, font and style stay null: countFonts still works and readFont refuses. The
  // pointers are borrowed, so the package has to outlive the reader.
  if (package) {
    font = package->font.get();
    style = package->style.get();
  }
}

ImportMwf::~ImportMwf() = default;

// Later reasons are mostly consequences of the first, so only the first is kept. It returns false
// so that a caller can refuse and leave in one statement. Key and offset are those of the last
// record head read.
bool ImportMwf::fail(const std::string& reason) {
  if (error_.empty())
    error_ = "record " + std::to_string(recordKey_) + " at offset " + std::to_string(recordOffset_) + ": " + reason;
  return false;
}

// Rewinds the stream, measures the file and stops at the first record, so each pass begins with
// it. fileSize_ set here is what readRecordHead checks lengths against. Reasons are written
// directly rather than through fail, because there is no current record yet.
bool ImportMwf::readHeader() {
  if (!in) return false;
  // An earlier pass may have left the stream in a failed state, in which the seeks below would do
  // nothing.
  in->clear();
  in->seekg(0, std::ios::end);
  // tellg gives -1 on failure, which counts as size 0.
  const std::streamoff end = in->tellg();
  fileSize_ = end > 0 ? std::uint64_t(end) : 0;
  in->seekg(0);
  std::uint8_t head[12] = {};
  in->read(reinterpret_cast<char*>(head), sizeof head);
  // Seven bytes are compared. The eighth is not looked at, and bytes 8 to 11 hold the offset of
  // the first record.
  if (!*in || std::memcmp(head, "\x1AKVZ10\x03", 7) != 0) {
    if (error_.empty()) error_ = "no MWF header (0x1A \"KVZ10\" and 3)";
    return false;
  }
  const std::uint32_t first = little(head + 8, 4);
  // The offset may not point back into the 12-byte header nor past the file's end.
  if (first < sizeof head || first > fileSize_) {
    if (error_.empty()) error_ = "the first record's offset " + std::to_string(first) + " lies outside the file";
    return false;
  }
  in->seekg(first);
  return bool(*in);
}

// A head is a 16-bit key and a 16-bit length; the key's top bit announces two more bytes with the
// upper half of the length. Key 0x87D1 with length 0x0010 and then 0x0001 is record 2001 of
// 0x10010 = 65552 bytes. On success the stream stands at the body.
bool ImportMwf::readRecordHead(std::uint32_t& key, std::uint32_t& length) {
  key = kEndFile;
  length = 0;
  // A stream that has already failed yields the end record and success, so loops over records have
  // to test the stream themselves.
  if (!*in) return true;
  const std::streamoff at = in->tellg();
  recordOffset_ = at > 0 ? std::uint64_t(at) : 0;
  // Cleared so that a failure inside this head is not reported under the previous record's key.
  recordKey_ = 0;
  std::uint8_t head[4];
  in->read(reinterpret_cast<char*>(head), 4);
  if (!*in) return fail("the file ends inside a record head");
  recordKey_ = little(head, 2);
  std::uint32_t size = little(head + 2, 2);
  if (recordKey_ & 0x8000) {
    recordKey_ &= 0x7FFF;
    in->read(reinterpret_cast<char*>(head), 2);
    if (!*in) return fail("the file ends inside a record head");
    size |= little(head, 2) << 16;
  }
  // A length decides how much is read or skipped: it must fit in what the
  // file still holds, or a few bytes could ask for gigabytes.
  const std::uint64_t start = std::uint64_t(in->tellg());
  // The min keeps the subtraction from wrapping: a start beyond the file's end leaves 0 bytes, not
  // a huge number.
  if (std::uint64_t(size) > fileSize_ - std::min(fileSize_, start))
    return fail("its length " + std::to_string(size) + " reaches past the end of the file");
  key = recordKey_;
  length = size;
  return true;
}

// A seek past the end need not fail, so this depends on the length check in readRecordHead.
bool ImportMwf::skipBody(std::uint32_t length) {
  in->seekg(std::streamoff(length), std::ios::cur);
  return bool(*in);
}

// Leaves the stream behind the wanted record. End records are not treated specially, so a missing
// record ends in a failure at the end of the file. readFont uses this to pass over whole blocks,
// such as 268 to 518.
bool ImportMwf::skipTo(std::uint32_t wanted) {
  for (;;) {
    std::uint32_t key = 0, length = 0;
    if (!*in) return fail("the file ends before record " + std::to_string(wanted));
    if (!readRecordHead(key, length)) return false;
    if (!skipBody(length)) return fail("the file ends inside the record");
    if (key == wanted) return true;
  }
}

// All bodies share bytes_, so a Body must be finished with before the next one is read. The buffer
// may be longer than the record; the attached length and body.size set the limit.
bool ImportMwf::readBody(std::uint32_t length, Body& body) {
  if (bytes_.size() < length) bytes_.resize(length);
  if (length) in->read(reinterpret_cast<char*>(bytes_.data()), std::streamsize(length));
  if (!*in) return fail("the file ends inside the record");
  body.buffer.attach(bytes_.data(), std::int32_t(length));
  body.size = length;
  return true;
}

// Zero bytes inside the body are kept, which is why binary records are read through this as well.
bool ImportMwf::readText(std::uint32_t length, std::string& text) {
  text.assign(length, '\0');
  if (length) in->read(text.data(), std::streamsize(length));
  if (!*in) return fail("the file ends inside the record");
  return true;
}

// On a wrong length nothing is read and the stream stays at the start of the body.
bool ImportMwf::readFixed(std::uint32_t length, std::uint32_t wanted, void* out) {
  if (length != wanted) {
    fail("its length is " + std::to_string(length) + ", not " + std::to_string(wanted));
    return false;
  }
  in->read(static_cast<char*>(out), std::streamsize(wanted));
  if (!*in) return fail("the file ends inside the record");
  return true;
}

// A wrong length gives 0 with ok false, so callers have to look at ok to tell it from a stored 0.
std::uint32_t ImportMwf::readUnsigned16(std::uint32_t length, bool& ok) {
  std::uint8_t b[2] = {};
  ok = readFixed(length, 2, b);
  return little(b, 2);
}

std::int32_t ImportMwf::readSigned16(std::uint32_t length, bool& ok) {
  // The cast restores the sign: 0xFFFF becomes -1.
  return static_cast<std::int16_t>(readUnsigned16(length, ok));
}

// --- counting -----------------------------------------------------------------

int ImportMwf::countFonts() {
  // Scans the records until one settles the number: 513 means one font, 1503 holds a master count.
  // Without a header the result is -1, and 0 when the records break off. An end record reached
  // before either key counts as one font.
  if (!in || !readHeader()) return -1;
  for (;;) {
    std::uint32_t key = 0, length = 0;
    if (!*in || !readRecordHead(key, length)) return 0;
    if (key == 513) return 1;
    if (key == 1503) {
      bool ok = false;
      const std::uint32_t count = readUnsigned16(length, ok);
      if (!ok) return -1;
      // A count of 0 or above 16 is treated like a file that is no font.
      return count >= 1 && count <= kMaxMasterCount ? int(count) : -1;
    }
    if (!skipBody(length)) return 0;
    if (key == kEndFile || key == kEndData) return 1;
  }
}

// --- the main loop ------------------------------------------------------------

bool ImportMwf::readFont(int master) {
  // Two loops: the first looks for the start record, the second handles records until an end
  // record or a failure. Refusals return at once, without postProcess, so the font is then left
  // half built.
  if (!in || !font || !style) return false;
  if (!readHeader()) return false;
  // The font starts with an empty record 4; what stands before it is the
  // count scan's.
  for (;;) {
    std::uint32_t key = 0, length = 0;
    if (!*in) return fail("no start record 4");
    if (!readRecordHead(key, length)) return false;
    if (key == kStartFont) {
      if (length != 0) return fail("the start record is not empty");
      break;
    }
    if (key == kEndFile || key == kEndData) return fail("no start record 4");
    skipBody(length);
  }

  // The open glyph and its body layer, which later glyph records add to. Records 1236 and 2001 set
  // them, record 2006 clears them.
  ku::Glyph* glyph = nullptr;
  ku::Layer* layer = nullptr;
  bool pictureFlag = false;
  int m = masterCount;
  bool ok = true;
  for (;;) {
    std::uint32_t key = 0, length = 0;
    if (!readRecordHead(key, length)) return false;
    switch (key) {
      case 10: {
        Body body;
        if (!readBody(length, body)) return false;
        // Pairs of a code byte and a number, ended by code 0 or the end of the body.
        while (!body.atEnd()) {
          const std::uint32_t code = body.byte();
          if (code == 0) break;
          const std::int32_t value = body.number();
          if (code == 1) pictureFlag = value != 0;
        }
        break;
      }
      case 257:
        if (!readFontInfo()) return false;
        break;
      case 262:
        if (!readEncoding()) return false;
        break;
      case 268:
        // The block from 268 to 518 is passed over as a whole; its records never reach this
        // switch.
        if (!skipTo(518)) return false;
        break;
      case 271:
        if (!readMetrics(master)) return false;
        break;
      case 272:
        if (!readKerning(master)) return false;
        break;
      case 1066: {
        std::string text;
        if (!readText(length, text)) return false;
        style->names.byKeyword["default_character"] = text;
        break;
      }
      case 1239:
        if (!skipTo(1231)) return false;
        break;
      // These three fill the font's own layer with the readers that serve glyph layers. The
      // properties in 1296 refer to guides by number, so they take effect only after 1294.
      case 1294:
      case 1295:
      case 1296: {
        Body body;
        if (!readBody(length, body)) return false;
        if (key == 1294) {
          if (!readGuides(body, font->layer, masterCount, master)) return false;
        } else if (key == 1295) {
          font->layer.shapes.emplace_back();
          // The outline reader writes to a copy, so masterCount changes only once the outline has
          // been read in full.
          int count = masterCount;
          if (!readOutline(body, font->layer.shapes.back(), count, master)) return false;
          masterCount = count;
        } else if (!readGuideProperties(body, font->layer)) {
          return false;
        }
        break;
      }
      case 1742:
        noteLeftOut("stored program records");
        skipBody(length);
        break;
      case 1743: {
        Body body;
        if (!readBody(length, body)) return false;
        // The result is not looked at: options that cannot be read do not end the parse.
        readOptions(body);
        break;
      }
      case 1744: {
        bool fixed = false;
        // The value is not used, but a length other than 2 still refuses the file.
        readUnsigned16(length, fixed);
        if (!fixed) return false;
        break;
      }
      case 1236:
      case 2001: {
        auto* made = new ku::Glyph;
        // The glyph joins the list before it is read, so it is not lost when reading fails.
        font->glyphs.push_back(made);
        // Positions start at 0 and must be set before readGlyph, which stores them as the left
        // side of kerning pairs.
        made->index = std::int32_t(font->glyphs.size() - 1);
        if (key == 2001) {
          Body body;
          if (!readBody(length, body)) return false;
          if (!readGlyph(body, *made, m, master)) return false;
          if (m != masterCount)
            return fail("the glyph has " + std::to_string(m) + " masters, the font " + std::to_string(masterCount));
        } else if (!readOldGlyph(*made, master)) {
          return false;
        }
        // The glyph is opened for further records only after its own record was read without a
        // refusal.
        glyph = made;
        layer = &glyph->kumoData()->bodyLayer();
        break;
      }
      case 2006:
        glyph = nullptr;
        layer = nullptr;
        skipBody(length);
        break;
      default:
        // The condition lets through 1250 to 1253 and 2007 to 2034; the keys between them are
        // skipped.
        if (key >= 1250 && key <= 2034 && !(key > 1253 && key < 2007)) {
          if (!readGlyphRecord(key, length, master, glyph, layer, pictureFlag)) return false;
        } else {
          skipBody(length);
        }
        break;
    }
    // A stream that failed during the record still leads to postProcess, so the part that was read
    // gets its names and kerning, but the result is false.
    if (!*in) {
      ok = false;
      break;
    }
    if (key == kEndFile || key == kEndData) break;
  }
  postProcess();
  return ok && bool(*in);
}

// Handles one record that belongs to the open glyph. Keys not listed are skipped, even outside a
// glyph. The first switch takes records read straight from the stream or merely counted, the
// second those decoded through a Body.
bool ImportMwf::readGlyphRecord(std::uint32_t key, std::uint32_t length, int master, ku::Glyph*& glyph,
                                ku::Layer*& layer, bool pictureFlag) {
  (void)pictureFlag;
  // These keys work on the open layer. The mask record 2009 is not among them because it gets its
  // layer from the glyph.
  const bool needsLayer = key == 2007 || key == 2008 || key == 2018 || key == 2020 || key == 2027 ||
                          key == 2029 || key == 2031;
  const bool glyphRecord = needsLayer || key == 1250 || key == 1253 || key == 2009 || key == 2012 ||
                           key == 2013 || key == 2015 || key == 2017 || key == 2023 || key == 2034;
  if (!glyphRecord) return skipBody(length) || fail("the file ends inside the record");
  if (!glyph) return fail("a glyph record outside a glyph");
  if (needsLayer && !layer) return fail("a layer record outside a glyph");

  switch (key) {
    case 1250:
    case 1253: {
      const std::uint32_t size = key == 1250 ? 2 : 4;
      // The loop below takes whole entries, so a length such as 6 with entries of 4 bytes would
      // make it read past the body.
      if (length % size) return fail("its length is not a multiple of " + std::to_string(size));
      Body body;
      if (!readBody(length, body)) return false;
      for (std::uint32_t i = 0; i < length; i += size) {
        // Code points have a fixed width, low byte first, and are taken directly from the bytes,
        // not through number().
        const std::uint32_t code = little(body.buffer.data() + i, int(size));
        if (code > kMaxCodePoint)
          noteLeftOut("code points above U+10FFFF");
        else
          glyph->unicodes.push_back(code);
      }
      return true;
    }
    case 2007:
      // The picture records' layout is the maker's own; nothing decodes it.
      noteLeftOut("glyph pictures");
      return skipBody(length);
    case 2012: {
      bool ok = false;
      glyph->mark = std::int32_t(readUnsigned16(length, ok));
      return ok;
    }
    case 2013:
      noteLeftOut("undecoded glyph records");
      return skipBody(length);
    case 2015: {
      std::string text;
      if (!readText(length, text)) return false;
      // Kept byte for byte, undecoded.
      glyph->rawData.assign(text.begin(), text.end());
      return true;
    }
    case 2017:
    case 2034: {
      std::string text;
      if (!readText(length, text)) return false;
      glyph->values[key == 2017 ? "note" : "dict"] = text;
      return true;
    }
    case 2027: {
      std::uint8_t b[4] = {};
      if (!readFixed(length, 4, b)) return false;
      // Two signed 16-bit values, x and then y.
      layer->referencePoint = ku::Point(std::int16_t(little(b, 2)), std::int16_t(little(b + 2, 2)));
      return true;
    }
    default:
      break;
  }

  Body body;
  if (!readBody(length, body)) return false;
  switch (key) {
    case 2008:
      return readHintLinks(body, *layer);
    case 2009: {
      // The weights stand before the outline in the same body, so they must be read first even
      // though nothing uses them.
      readMaskWeights(body);
      ku::Layer* mask = glyph->kumoData()->maskLayer(true);
      mask->shapes.emplace_back();
      ku::Shape& shape = mask->shapes.back();
      // A copy, because readOutline overwrites its count and a mask must not change the font's.
      int m = masterCount;
      // The result is ignored: an outline that is refused halfway leaves the shape with the nodes
      // read so far, and the font goes on.
      readOutline(body, shape, m, master);
      shape.pen = ku::Brush(ku::Brush::Solid, ku::Point(0.5, 0.5), ku::Color(0, 0, 0.6, 0.6));
      shape.body = ku::Brush(ku::Brush::None, ku::Point(1, 1), ku::Color(0, 0, 0, 0));
      // Only the outline's own refusals matter for the file.
      if (!error_.empty()) error_.clear();
      return true;
    }
    case 2018:
      return readAnchors(body, *glyph, *layer);
    case 2020:
      return readAnchorColours(body, *layer);
    case 2023: {
      for (int i = 0; i < masterCount; ++i) {
        const std::int32_t value = body.number();
        // One number per master here, not a pair, and only the vertical advance changes.
        if (i == master) glyph->advance.y = value;
      }
      return true;
    }
    case 2029:
      return readAnchorPositions(body, *layer, master);
    case 2031:
      return readGuideProperties(body, *layer);
    default:
      return true;
  }
}

// --- after the last record ----------------------------------------------------

void makeNamesUnique(std::vector<std::string*>& names) {
  // Maps each name in use to the next suffix to try for it. Since only earlier names are known,
  // the first bearer of a name keeps it.
  std::unordered_map<std::string, unsigned> nextSuffix;
  nextSuffix.reserve(names.size() * 2);
  for (std::string* name : names) {
    // Null entries stand for missing glyphs and are passed over.
    if (!name) continue;
    auto [found, fresh] = nextSuffix.try_emplace(*name, 2u);
    if (fresh) continue;
    // Every suffix below the kept one is taken already.
    std::string candidate;
    // `next` refers to the value in the map, so the search resumes there for the following
    // duplicate. With "a", "a2", "a" the third name finds "a2" taken and becomes "a3", and the
    // counter of "a" moves to 4.
    for (unsigned& next = found->second;; ++next) {
      candidate = *name + std::to_string(next);
      if (!nextSuffix.count(candidate)) {
        ++next;
        break;
      }
    }
    *name = candidate;
    // The new name is entered too, so a later glyph already called "a2" is renamed to "a22" and
    // does not collide.
    nextSuffix.emplace(candidate, 2u);
  }
}

// Turns arguments that count within one kind into places in the layer's hint or node list. With
// two horizontal hints followed by two vertical ones, code 2 with argument 1 becomes argument 3.
// Must run once per layer, because a second run would take the new arguments for old ones.
void ImportMwf::renumberHintCommands(ku::Layer& layer) {
  if (layer.hintCommands.empty()) return;
  if (layer.hints.empty()) {
    layer.hintCommands.clear();
    return;
  }
  std::vector<std::int32_t> horizontal, vertical, nodes;
  for (std::size_t i = 0; i < layer.hints.size(); ++i)
    (layer.hints[i].horizontal ? horizontal : vertical).push_back(std::int32_t(i));
  // Counts all nodes but lists the on-curve ones only: Move, Cubic, Cubic, Line gives {0, 3}, so
  // code 255 with argument 1 becomes code 3 with argument 3.
  std::int32_t position = 0;
  for (const ku::Shape& shape : layer.shapes)
    for (const ku::Contour& contour : shape.contours)
      for (const ku::Node& node : contour.nodes) {
        if (node.kind == ku::Node::Move || node.kind == ku::Node::Line) nodes.push_back(position);
        ++position;
      }
  std::vector<ku::HintCommand> rebuilt;
  for (const ku::HintCommand& command : layer.hintCommands) {
    const std::vector<std::int32_t>* list = command.code == 255 ? &nodes
                                            : command.code == 2  ? &vertical
                                            : command.code == 1  ? &horizontal
                                                                 : nullptr;
    // Commands with another code, or with an argument beyond their list, are dropped.
    if (!list || command.argument < 0 || std::size_t(command.argument) >= list->size()) continue;
    rebuilt.emplace_back(command.code == 255 ? 3 : command.code, (*list)[std::size_t(command.argument)], -1);
  }
  layer.hintCommands = std::move(rebuilt);
}

// Turns the collected pairs from glyph positions into names and then writes out the classes member
// by member. The names must be final, so this runs after makeNamesUnique.
void ImportMwf::expandKerning() {
  std::vector<ku::Glyph*> byIndex(font->glyphs.begin(), font->glyphs.end());
  std::list<ku::Pair> pairs;
  for (const MwfKerningPair& pair : kerningPairs) {
    if (pair.left < 0 || pair.right < 0 || std::size_t(pair.left) >= byIndex.size() ||
        std::size_t(pair.right) >= byIndex.size() || pair.value == 0)
      continue;
    pairs.push_back(ku::Pair{byIndex[std::size_t(pair.left)]->name, byIndex[std::size_t(pair.right)]->name, pair.value});
  }

  // Kerning classes: a class whose definition names a key glyph stands for
  // all its members wherever a pair names that key.
  std::map<std::string, std::list<std::string>> classes[2];
  auto& definitions = font->features.classes;
  for (int side = 0; side < 2; ++side)
    for (const std::string& name : font->features.classNameLists[side]) {
      const auto found = definitions.find(name);
      if (found == definitions.end()) continue;
      std::list<std::string> members;
      bool hasKey = false;
      // Entered under the first member, by which the pairs are looked up. Sides 0 and 1 are
      // separate, so a glyph can be a key on the left without being one on the right.
      if (ku::parseClass(found->second, members, hasKey) > 0 && hasKey) classes[side][members.front()] = members;
    }

  std::map<std::string, std::map<std::string, double>> table;
  std::size_t made = 0;
  bool capped = false;
  // Sets one pair: a known pair gets the new value, and a new one counts towards the limit. The
  // pair that would exceed the limit is taken out again and false stops the expansion.
  auto put = [&](const std::string& l, const std::string& r, double v) {
    auto& row = table[l];
    const auto [at, fresh] = row.try_emplace(r, v);
    if (!fresh) {
      at->second = v;
    } else if (++made > kMaxExpandedPairs) {
      row.erase(at);
      capped = true;
      return false;
    }
    return true;
  };
  // The passes go from general to specific: class with class, left class, right class, single
  // glyphs. As later values replace earlier ones, the specific pair wins. With left class {A,
  // Aacute} and right class {V, W}, the pair A V of -80 writes four pairs, and a single pair
  // Aacute W of -60 then replaces one of them.
  for (int pass = 0; pass < 4 && !capped; ++pass)
    for (const ku::Pair& pair : pairs) {
      const auto leftClass = classes[0].find(pair.left);
      const auto rightClass = classes[1].find(pair.right);
      const bool leftKey = leftClass != classes[0].end(), rightKey = rightClass != classes[1].end();
      const int kind = leftKey && rightKey ? 0 : leftKey ? 1 : rightKey ? 2 : 3;
      if (kind != pass) continue;
      const std::list<std::string> single[2] = {{pair.left}, {pair.right}};
      const auto& lefts = leftKey ? leftClass->second : single[0];
      const auto& rights = rightKey ? rightClass->second : single[1];
      for (const std::string& l : lefts) {
        for (const std::string& r : rights)
          if (!put(l, r, pair.value)) break;
        // The inner break leaves only the right-hand loop; these tests carry the stop through the
        // outer loops.
        if (capped) break;
      }
      if (capped) break;
    }
  if (capped)
    notes.push_back("kerning classes expand to more than " + std::to_string(kMaxExpandedPairs) +
                    " pairs; the pairs past that are left out");

  // The maps are sorted, so the result has each pair once, ordered by left and then right name,
  // whatever the file's order.
  std::list<ku::Pair> rebuilt;
  for (const auto& [left, row] : table)
    for (const auto& [right, value] : row) rebuilt.push_back(ku::Pair{left, right, value});
  kerningResult = std::move(rebuilt);
}

namespace {

// A name the feature syntax accepts for a glyph or a class: letters,
// digits, "_", "." and "-", not starting with a digit or "-", at most 63
// characters (".notdef" and the like start with the period).
bool validFeatureName(const std::string& name) {
  if (name.empty() || name.size() > 63) return false;
  // A digit or "-" is refused only in first place, so "a-2" passes and "2a" does not.
  if ((name[0] >= '0' && name[0] <= '9') || name[0] == '-') return false;
  for (const char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
          c == '-'))
      return false;
  return true;
}

}  // namespace

// Writes one line per class, such as "@caps = [A B];".
std::string writeClasses(const std::map<std::string, std::string>& classes, std::vector<std::string>& skipped) {
  std::string text;
  // Runs on across all classes, so no two replaced members share a placeholder.
  int replaced = 0;
  for (const auto& [name, definition] : classes) {
    if (name.empty() || definition.empty()) continue;
    const std::string bare = name[0] == '@' ? name.substr(1) : name;
    // The leading "@" is removed before the test because it is added again below. A class name may
    // not start with a period, though a glyph name may.
    if (!validFeatureName(bare) || bare[0] == '.') {
      skipped.push_back(name);
      continue;
    }
    std::list<std::string> members;
    bool hasKey = false;
    ku::parseClass(definition, members, hasKey);
    text += "@" + bare + " = [";
    bool first = true;
    for (const std::string& member : members) {
      text += first ? "" : " ";
      first = false;
      if (validFeatureName(member))
        text += member;
      else
        text += "_nonexistentGlyph" + std::to_string(replaced++);
    }
    text += "];\n";
  }
  return text;
}

void ImportMwf::compileFeatures() {
  // Without feature text nothing is compiled, even when the font has classes.
  if (!featureText) return;
  std::string text;
  if (!font->features.classes.empty()) {
    std::vector<std::string> skipped;
    text = writeClasses(font->features.classes, skipped);
    for (const std::string& name : skipped)
      notes.push_back("class \"" + name + "\" has a name feature files cannot use; it is left out of the features");
  }
  // The class definitions go in front, since feature syntax wants a class defined before it is
  // used.
  text += featureText->str();
  std::istringstream stream(text);
  ku::compileFeatures(font->features, &stream, style->names.fullName);
}

// The order of steps matters: components and kerning copy glyph names, so names are made unique
// first, and component bases must be names before those without a glyph are dropped.
void ImportMwf::postProcess() {
  // 1-2: names, then each glyph's hint commands in the layer's own numbering.
  std::vector<std::string*> names;
  names.reserve(font->glyphs.size());
  // Pointers to the glyphs' own names, so makeNamesUnique renames them in place.
  for (ku::Glyph* glyph : font->glyphs) names.push_back(glyph ? &glyph->name : nullptr);
  makeNamesUnique(names);
  for (ku::Glyph* glyph : font->glyphs)
    if (glyph)
      if (ku::Layer* body = glyph->bodyLayer()) renumberHintCommands(*body);
  // Bit 0 of the option byte asks for hint replacement rebuilt by an
  // autohinter; preparing the font rebuilds hints of this source kind anyway.

  // 4: components stored by glyph position.
  std::vector<ku::Glyph*> byIndex(font->glyphs.begin(), font->glyphs.end());
  for (ku::Glyph* glyph : font->glyphs) {
    if (!glyph) continue;
    for (ku::Component& component : glyph->components) {
      const std::string& text = component.baseName;
      // Only plain numbers are positions. At most nine digits means at most 999999999, which stoul
      // can always hold.
      if (text.empty() || text.size() > 9 ||
          !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        continue;
      const unsigned long index = std::stoul(text);
      // A component with base "12" takes the name of the glyph at position 12, counted from 0.
      if (index < byIndex.size() && byIndex[index]) component.baseName = byIndex[index]->name;
    }
  }

  // 5: weight and width classes from their words.
  int length = 0, value = 0;
  // The weight word decides only while the class is 400; any other number is kept. The width below
  // follows the same rule with 5.
  if (style->metrics.weightClass == 400 && !style->names.weight.empty() &&
      ku::findWeightWord(style->names.weight, length, value) >= 0)
    style->metrics.weightClass = value;
  if (style->metrics.widthClass == 5 && !style->names.width.empty() &&
      ku::findWidthWord(style->names.width, length, value) >= 0)
    style->metrics.widthClass = value;

  // A component whose index lies beyond the glyph list keeps its number as
  // its name, which no glyph has: it is left out here, with a note.
  for (std::string& note : font->dropComponentsWithoutBase()) notes.push_back(std::move(note));
  // 6-9: kerning by names with the classes expanded, then the features.
  expandKerning();
  compileFeatures();
  ku::setPairs(font->features, kerningResult);
}

// --- naming one master --------------------------------------------------------

void ImportMwf::applyInstance(ku::Style* target, int master) {
  // Uses the design space of the parse before it, so without one the master list is empty and the
  // style stays as it is. The master's position on the axes gives the weight and width classes,
  // and these give the names.
  if (!target || master < 0 || std::size_t(master) >= designSpace.masters.size()) return;
  const int weightAxis = designSpace.axisIndex("weight");
  const int widthAxis = designSpace.axisIndex("width");
  ku::MasterWeights weights;
  weights.count = int(designSpace.masters.size());
  weights.selectMaster(master);
  ku::DesignPosition position;
  designSpace.blendPosition(weights, position);

  // An axis takes precedence over the style's own number. Without an axis, a weight of 0 becomes
  // 400; the result is then held between 100 and 950.
  double weight = weightAxis >= 0 ? position[std::size_t(weightAxis)] : target->metrics.weightClass;
  if (weightAxis < 0 && weight == 0) weight = 400;
  weight = std::clamp(weight, 100.0, 950.0);
  // The width axis counts in thousands per class: 5000 gives 5, and 4600 rounds to 5 too. The
  // lines below keep the class within 1 to 9.
  double width = widthAxis >= 0 ? std::round(position[std::size_t(widthAxis)] / 1000.0) : target->metrics.widthClass;
  if (widthAxis < 0 && width == 0) width = 5;
  if (width <= 0) width = 1;
  if (width > 9) width = 9;

  target->metrics.weightClass = weight;
  target->metrics.widthClass = width;
  target->names.weight = ku::weightName(int(weight));
  target->names.width = ku::widthName(int(width), false);
  for (std::size_t i = 0; i < designSpace.axes.size(); ++i) {
    const ku::Axis& axis = designSpace.axes[i];
    // Weight and width have name fields of their own, set above.
    if (ku::equalNoCase(axis.name, "weight") || ku::equalNoCase(axis.name, "width")) continue;
    char number[64];
    std::snprintf(number, sizeof number, "%.0f", i < position.size() ? position[i] : 0.0);
    target->names.other = (axis.tag.empty() ? ku::axisShortName(axis.name) : axis.tag) + number;
  }
  // Reads the style as it stands now, so it has to come after the class and name fields are set.
  Target naming(*target);
  target->names.style = naming.styleName(31);
}

// --- the public reader --------------------------------------------------------

Parser::Parser(ku::Package* package, std::istream* in) : import_(std::make_unique<ImportMwf>(package, in)) {}

Parser::~Parser() = default;

int Parser::fontCount() { return import_->countFonts(); }

// The option byte is stored even when the parse then refuses for lack of a font or style. That
// refusal gives no reason in error().
bool Parser::parse(int master, const std::uint8_t* options) {
  if (options) import_->options = *options;
  if (!import_->font || !import_->style) return false;
  return import_->readFont(master);
}

void Parser::applyInstance(ku::Style* style, int master) { import_->applyInstance(style, master); }

// Tests the header only, and leaves the stream at the first record when it succeeds.
bool Parser::check() { return import_->in && import_->readHeader(); }

const std::string& Parser::error() const { return import_->error(); }

const std::map<std::string, int>& Parser::leftOut() const { return import_->leftOut(); }

}  // namespace mwf
