// Hint command streams: the stored byte form of a glyph's command list, the
// XML attributes of one command, and the preparation of a list for storage.
#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <tuple>

#include "hinting/truetype/ttinterpreter.h"
#include "model/bytebuffer.h"
#include "model/layer.h"
#include "model/programlog.h"

namespace ku {

namespace {

// Reads one number of the charstring encoding at `pos`; false when the data
// ends inside it.
bool readNumber(const std::uint8_t* data, std::size_t length, std::size_t& pos, int& value) {
  // Failure leaves pos where it was, so a caller can look at the same byte again. This check also
  // keeps the later length - pos subtractions from wrapping.
  if (pos >= length) return false;
  int b0 = data[pos];
  if (b0 >= 32 && b0 <= 246) {
    // One byte covers -107 to 107; byte 139 is 0.
    value = b0 - 139;
    pos += 1;
    return true;
  }
  if (b0 >= 247 && b0 <= 254) {
    if (length - pos < 2) return false;
    // Two bytes carry on where one stops: 247 0 is 108 and 250 255 is 3 * 256 + 255 + 108 = 1131.
    // First bytes 251 to 254 give the same magnitudes negated, so 251 0 is -108.
    int v = (b0 >= 251 ? b0 - 251 : b0 - 247) * 256 + data[pos + 1] + 108;
    value = b0 >= 251 ? -v : v;
    pos += 2;
    return true;
  }
  if (b0 == 255) {
    if (length - pos < 5) return false;
    // The bytes are big-endian and are joined unsigned, so that a set top bit is not shifted into
    // a sign.
    std::uint32_t u = (std::uint32_t(data[pos + 1]) << 24) | (std::uint32_t(data[pos + 2]) << 16) |
                      (std::uint32_t(data[pos + 3]) << 8) | std::uint32_t(data[pos + 4]);
    value = static_cast<std::int32_t>(u);
    pos += 5;
    return true;
  }
  return false;  // an operator byte is not a number
}

// Like atoi, but saturating instead of overflowing.
int parseInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long v = 0;
  // Parsing stops at the first character that is not a digit, so "12px" gives 12 and text without
  // digits gives 0.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    // The cap is one above INT_MAX so that -2147483648 still comes out exactly. Capping at each
    // digit also keeps v * 10 within long long however long the text is.
    if (v > static_cast<long long>(INT_MAX) + 1) v = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) v = -v;
  return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

// Horizontal commands rank before vertical ones and final deltas after both. The codes that one
// sortPass files together (middle delta, single link, interpolate) must keep neighbouring ranks,
// 12-14 and 19-21, because the sorter writes its result into one unbroken run of positions.
int rank(CommandCode code) {
  switch (code) {
    case kCmdAlignH: return 10;
    case kCmdDoubleLinkH: return 11;
    case kCmdMiddleDeltaH: return 12;
    case kCmdSingleLinkH: return 13;
    case kCmdInterpolateH: return 14;
    case kCmdAlignV: return 15;
    case kCmdAlignTop: return 16;
    case kCmdAlignBottom: return 17;
    case kCmdDoubleLinkV: return 18;
    case kCmdMiddleDeltaV: return 19;
    case kCmdSingleLinkV: return 20;
    case kCmdInterpolateV: return 21;
    case kCmdFinalDeltaH: return 22;
    case kCmdFinalDeltaV: return 23;
    default: return 24;
  }
}

using CommandList = std::vector<std::unique_ptr<ttCommand>>;

// Each entry is dereferenced, so null entries must be gone before this is called.
void number(CommandList& list) {
  for (std::size_t i = 0; i < list.size(); ++i) list[i]->order = static_cast<int>(i);
}

// The delta order: deltas of one code by point, delta and first size, every
// other pair by list position. Compared pairwise that is no consistent order
// (a delta can come before and after the same other command), so each code's
// deltas are sorted among themselves and put back into the places that code's
// deltas held; everything else stays where it is.
void sortDeltas(CommandList& list) {
  number(list);
  // Positions are collected in ascending order, so putting the sorted deltas back in sequence
  // fills the same slots from front to back.
  std::map<int, std::vector<std::size_t>> slots;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i]->isDelta()) slots[list[i]->code].push_back(i);
  for (auto& [code, positions] : slots) {
    std::vector<std::unique_ptr<ttCommand>> deltas;
    deltas.reserve(positions.size());
    // The slots hold null until the loop below refills them; as many deltas go back as were taken
    // out.
    for (std::size_t i : positions) deltas.push_back(std::move(list[i]));
    std::stable_sort(deltas.begin(), deltas.end(), [](const auto& a, const auto& b) {
      return std::make_tuple(a->params[0], a->params[1], a->params[2]) <
             std::make_tuple(b->params[0], b->params[1], b->params[2]);
    });
    for (std::size_t k = 0; k < positions.size(); ++k) list[positions[k]] = std::move(deltas[k]);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Reading and writing

int renumberCommandPoints(std::vector<char>& stream, const std::vector<std::int32_t>& nodePoints, int pointCount) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(stream.data());
  const std::size_t length = stream.size();
  std::size_t pos = 0;
  int count = 0;
  // A stream without a readable positive count is emptied, and nothing is reported as dropped.
  if (!readNumber(data, length, pos, count) || count <= 0) {
    stream.clear();
    return 0;
  }
  const long long nodes = static_cast<long long>(nodePoints.size());
  // This interpreter serves only to make commands, whose params and nodesCount tell how many
  // numbers to read and how many of them are points.
  ttInterpreter maker;
  struct Kept {
    int code;
    CommandParams params;
  };
  std::vector<Kept> kept;
  int dropped = 0;
  for (int i = 0; i < count && pos < length; ++i) {
    const int code = data[pos++];
    const std::unique_ptr<ttCommand> command = maker.createCommand(code);
    if (!command) continue;
    bool whole = true;
    for (int& p : command->params)
      if (pos >= length || data[pos] <= 31 || !readNumber(data, length, pos, p)) {
        // A byte of 31 or less cannot start a number. It is left unread, so the next turn of the
        // outer loop takes it as a command code and reading picks up again there.
        whole = false;
        break;
      }
    // With 10 entries in nodePoints and a pointCount of 25, point 3 becomes nodePoints[3], the
    // phantoms 10 and 11 become 25 and 26, and 12 becomes -1. Parameters after the points, such as
    // stems, zones and sizes, are not touched.
    for (int k = 0; whole && k < command->nodesCount(); ++k) {
      int& p = command->params[std::size_t(k)];
      if (p >= 0 && p < nodes)
        p = nodePoints[std::size_t(p)];
      else if (p >= nodes && p < nodes + 2)
        p = pointCount + static_cast<int>(p - nodes);
      else
        p = -1;
      whole = p >= 0;
    }
    if (!whole) {
      ++dropped;
      continue;
    }
    kept.push_back({code, command->params});
  }
  // The stream can be cleared only now, because data points into it during the whole reading loop.
  stream.clear();
  if (kept.empty()) return dropped;
  // A command takes at most 21 bytes: one for the code and four numbers of up to five bytes each.
  // The extra 64 leave room for the count and the closing zeros.
  ByteBuffer buffer(static_cast<std::uint32_t>(kept.size() * 21 + 64));
  buffer.putNumber(static_cast<std::int32_t>(kept.size()));
  for (const Kept& c : kept) {
    buffer.putByte(static_cast<std::uint8_t>(c.code));
    for (int p : c.params) buffer.putNumber(p);
  }
  // The readers here go by the count and stop before these three zeros, which writeCommands
  // appends as well.
  for (int i = 0; i < 3; ++i) buffer.putNumber(0);
  stream.assign(reinterpret_cast<const char*>(buffer.data()), reinterpret_cast<const char*>(buffer.data()) + buffer.used());
  return dropped;
}

void ttInterpreter::readCommands(const std::vector<char>& stream, int shift) {
  readCommands(reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size(), shift);
}

void ttInterpreter::readCommands(const std::uint8_t* data, std::size_t length, int shift) {
  // The old list goes before the input is looked at, so empty or unreadable data leaves an empty
  // list and not the previous glyph's commands.
  clearCommands();
  if (!data || length == 0) return;
  std::size_t pos = 0;
  int count = 0;
  if (!readNumber(data, length, pos, count)) {
    // An unreadable count is recorded as a single drop, since the number of lost commands is
    // unknown.
    ++dropped_;
    return;
  }
  // The count is only a promise: reading stops where the data ends.
  for (int i = 0; i < count && pos < length; ++i) {
    int code = data[pos++];
    std::unique_ptr<ttCommand> command = createCommand(code);
    if (!command) continue;
    bool complete = true;
    for (std::size_t k = 0; k < command->params.size(); ++k) {
      if (pos >= length || data[pos] <= 31 || !readNumber(data, length, pos, command->params[k])) {
        complete = false;
        break;
      }
    }
    // A command cut short would run and compile with made-up points.
    if (!complete) {
      ++dropped_;
      continue;
    }
    // The shift comes before addCommand so that the points are already final when the command
    // enters the list.
    command->nodeShift(shift);
    addCommand(std::move(command));
  }
}

void ttInterpreter::writeCommands(std::vector<char>& out) {
  out.clear();
  if (commands.empty()) return;
  // Both calls change the interpreter's own list, not a copy: after writing, its deltas are merged
  // and its commands reordered. Sorting comes second because expandDeltas creates and removes
  // commands.
  expandDeltas();
  sortCommands();
  // Expanding can remove every command, for example when all were deltas with a zero shift. The
  // output then stays empty instead of holding a zero count.
  if (commands.empty()) return;
  ByteBuffer buffer(static_cast<std::uint32_t>(commands.size() * 21 + 64));
  buffer.putNumber(static_cast<std::int32_t>(commands.size()));
  for (const auto& c : commands) {
    buffer.putByte(static_cast<std::uint8_t>(c->code));
    for (int p : c->params) buffer.putNumber(p);
  }
  for (int i = 0; i < 3; ++i) buffer.putNumber(0);
  out.assign(reinterpret_cast<const char*>(buffer.data()), reinterpret_cast<const char*>(buffer.data()) + buffer.used());
}

void ttInterpreter::readXMLCommand(const char** attributes, const Layer& layer) {
  std::string code, point, point1, point2, zoneName, stemName, round, align;
  int delta = 0, ppm1 = 0, ppm2 = 0;
  // The array holds name and value pairs and ends at a null. Values are only gathered here,
  // because what a zone or stem name refers to depends on the code, which may come later in the
  // element.
  for (const char** a = attributes; a && a[0] && a[1]; a += 2) {
    std::string_view name = a[0];
    const char* value = a[1];
    if (name == "code") code = value;
    else if (name == "point") point = value;
    else if (name == "point1") point1 = value;
    else if (name == "point2") point2 = value;
    else if (name == "zone") zoneName = value;
    else if (name == "stem") stemName = value;
    else if (name == "round") round = value;
    else if (name == "align") align = value;
    else if (name == "delta") delta = parseInt(value);
    else if (name == "ppm1") ppm1 = parseInt(value);
    else if (name == "ppm2") ppm2 = parseInt(value);
  }
  int c = commandCodes.find(code);
  if (c < 0) return;
  std::unique_ptr<ttCommand> command = createCommand(c);
  if (!command) return;
  // The names list is sized to the parameters on first use, so names and params share positions. A
  // missing name gives -1, which the check at the end rejects.
  auto setPoint = [&](int i, const std::string& nodeName) {
    if (command->names.size() < command->params.size()) command->names.resize(command->params.size());
    command->names[i] = nodeName;
    command->params[i] = nodeName.empty() ? -1 : layer.findNodeIndex(nodeName);
  };
  // A stem name takes precedence over the round attribute. A name that matches no stem gives
  // kStemNone, so the link itself is kept.
  auto findStem = [&](const std::vector<Stem>& stems) {
    if (stemName.empty()) return stemFromRoundAttribute(round);
    for (std::size_t i = 0; i < stems.size(); ++i)
      if (stems[i].name == stemName) return static_cast<int>(i);
    return kStemNone;
  };
  switch (c) {
    case kCmdAlignTop:
    case kCmdAlignBottom: {
      setPoint(0, point);
      const auto& zones = c == kCmdAlignTop ? topZones : bottomZones;
      // An unknown or missing zone stays -1 and does not discard the command; only point
      // parameters are checked at the end.
      command->params[1] = -1;
      if (!zoneName.empty())
        for (std::size_t i = 0; i < zones.size(); ++i)
          if (zones[i].name == zoneName) {
            command->params[1] = static_cast<int>(i);
            break;
          }
      break;
    }
    case kCmdAlignH:
    case kCmdAlignV:
      setPoint(0, point);
      command->params[1] = alignKindFromName(align);
      break;
    case kCmdSingleLinkH:
    case kCmdSingleLinkV:
    case kCmdDoubleLinkH:
    case kCmdDoubleLinkV:
      setPoint(0, point1);
      setPoint(1, point2);
      // Horizontal links measure along x, where stem widths belong to the vertical stems, so the
      // lists are crossed on purpose.
      command->params[2] = findStem(c == kCmdSingleLinkH || c == kCmdDoubleLinkH ? verticalStems : horizontalStems);
      if (c == kCmdSingleLinkH || c == kCmdSingleLinkV) command->params[3] = alignKindFromName(align);
      break;
    case kCmdInterpolateH:
    case kCmdInterpolateV:
      setPoint(0, point);
      setPoint(1, point1);
      setPoint(2, point2);
      command->params[3] = alignKindFromName(align);
      break;
    // The four delta codes end up here. Their sizes are stored as given; expandDeltas limits them
    // later.
    default:
      setPoint(0, point);
      command->params[1] = delta;
      command->params[2] = ppm1;
      command->params[3] = ppm2;
      break;
  }
  // The command is discarded as a whole if one of its points is unresolved: one point for aligns
  // and deltas, two for links, three for interpolations.
  for (int i = 0; i < command->nodesCount(); ++i)
    if (command->params[i] < 0) return;
  addCommand(std::move(command));
}

// ---------------------------------------------------------------------------
// Preparing a list

void ttInterpreter::expandDeltas() {
  // 1. One delta per size. Ranges are first clamped to the sizes a delta
  // instruction can express, so a stored range cannot explode into billions
  // of commands; ranges left empty go.
  CommandList expanded;
  expanded.reserve(commands.size());
  int clipped = 0;
  for (auto& c : commands) {
    if (!c) continue;
    if (!c->isDelta()) {
      expanded.push_back(std::move(c));
      continue;
    }
    if (c->params[1] == 0) continue;
    // A range that was already reversed, or that lies wholly outside the limits, ends with from >
    // to and is dropped below. It still counts as clipped if a limit changed it.
    int from = std::max(c->params[2], kDeltaPpmMin);
    int to = std::min(c->params[3], kDeltaPpmMax);
    if (from != c->params[2] || to != c->params[3]) ++clipped;
    if (from > to) continue;
    int point = c->params[0], delta = c->params[1];
    // The original command becomes the delta for the first size and keeps its names; those made
    // for the other sizes carry only parameters. Within the limits, 12 to 14 gives three commands,
    // for 12, 13 and 14. Point, shift and code are copied out before c is moved away.
    c->params[2] = c->params[3] = from;
    CommandCode code = c->code;
    expanded.push_back(std::move(c));
    for (int size = from + 1; size <= to; ++size) {
      std::unique_ptr<ttCommand> d = createCommand(code);
      d->params = {point, delta, size, size};
      expanded.push_back(std::move(d));
    }
  }
  commands.clear();
  if (clipped > 0)
    logLine("TrueType hint commands of glyph '" + glyphLabel + "': " + std::to_string(clipped) +
            " delta range(s) limited to " + std::to_string(kDeltaPpmMin) + "-" + std::to_string(kDeltaPpmMax) +
            " ppem");
  sortDeltas(expanded);

  // 2. Deltas on one point at one size become one: the strongest shift in the
  // direction of the first.
  using Key = std::tuple<int, int, int>;  // code, point, size
  // The pointers stay valid when the owning unique_ptr moves to another list, since the command
  // itself does not move.
  std::map<Key, ttCommand*> atSize;
  for (auto& r : expanded) {
    if (r->isDelta()) {
      Key key{r->code, r->params[0], r->params[2]};
      auto it = atSize.find(key);
      if (it != atSize.end()) {
        ttCommand* s = it->second;
        // The sort above puts the lowest shift first. At one point and size, 2 and 5 therefore
        // merge to 5, -5 and -2 to -5, and -3 and 2 to -3.
        if (s->params[1] <= 0) {
          if (r->params[1] < s->params[1]) s->params[1] = r->params[1];
        } else if (r->params[1] > s->params[1]) {
          s->params[1] = r->params[1];
        }
        continue;
      }
      atSize.emplace(key, r.get());
    }
    commands.push_back(std::move(r));
  }
  // Merging may have changed shifts, so the deltas are sorted again. Equal shifts on a point then
  // follow each other by rising size, which the joining below builds on.
  sortDeltas(commands);

  // 3. Neighbouring sizes with the same shift join into one range.
  CommandList joined;
  joined.reserve(commands.size());
  std::map<std::pair<int, int>, std::vector<ttCommand*>> groups;  // code, point
  for (auto& r : commands) {
    if (r->isDelta()) {
      auto& group = groups[{r->code, r->params[0]}];
      ttCommand* target = nullptr;
      for (ttCommand* s : group) {
        if (s->params[1] != r->params[1] && r->params[1] != 0) continue;
        // A range of 12-13 accepts sizes from 11 to 14: a delta at 14 extends it to 12-14, while
        // one at 15 starts a range of its own.
        long long lo = static_cast<long long>(s->params[2]) - 1, hi = static_cast<long long>(s->params[3]) + 1;
        if (r->params[2] >= lo && r->params[2] <= hi && r->params[3] >= lo && r->params[3] <= hi) {
          target = s;
          break;
        }
      }
      if (target) {
        target->params[2] = std::min(target->params[2], r->params[2]);
        target->params[3] = std::max(target->params[3], r->params[3]);
        continue;
      }
      if (r->params[1] == 0) continue;
      group.push_back(r.get());
    }
    joined.push_back(std::move(r));
  }
  commands = std::move(joined);
}

tthInstructionSorter::tthInstructionSorter(int listCount, ttInterpreter& in)
    : ttInstructionSorter(listCount), interpreter(&in) {
  loops.reserve(static_cast<std::size_t>(std::max(listCount, 0)));
}

void tthInstructionSorter::reset(int listCount) {
  ttInstructionSorter::reset(listCount);
  // The order array belongs to the caller and must be set again after each reset, before output.
  order = nullptr;
  start = count = 0;
  loops.clear();
}

void tthInstructionSorter::outInstruction(const Instruction& instruction) {
  // Values are written without gaps from start upward, in the sequence in which they arrive.
  if (order) order[start + count] = instruction.value;
  ++count;
}

void tthInstructionSorter::outLoop(int l) {
  if (l < 0 || l >= listCount() || list(l).empty()) return;
  // A loop is recorded by the value of the first instruction in its list, which sortPass later
  // turns back into a command position.
  loops.push_back(instructions()[list(l).front()].value);
}

void ttInterpreter::sortCommands() {
  std::erase_if(commands, [](const auto& c) { return !c; });
  number(commands);
  // Middle deltas of one code go by point, then shift; other commands of equal rank keep their
  // list order through the position numbered just above.
  auto key = [](const ttCommand& c) {
    bool middle = c.code == kCmdMiddleDeltaH || c.code == kCmdMiddleDeltaV;
    return std::make_tuple(rank(c.code), middle ? c.param(0) : 0, middle ? c.param(1) : 0, c.order);
  };
  std::stable_sort(commands.begin(), commands.end(), [&](const auto& a, const auto& b) { return key(*a) < key(*b); });
  // Each pass rearranges only commands of its own direction, so the vertical pass leaves the
  // horizontal result in place.
  sortPass(false);
  sortPass(true);
}

void ttInterpreter::sortPass(bool vertical) {
  const int n = static_cast<int>(commands.size());
  if (n == 0) return;
  // There is one list per point, so a command naming point 30 calls for at least 31 lists.
  long long lists = static_cast<long long>(unhintedPoints.size());
  for (const auto& c : commands)
    for (int i = 0; i < c->nodesCount() && i < static_cast<int>(c->params.size()); ++i)
      lists = std::max<long long>(lists, static_cast<long long>(c->params[i]) + 1);
  // Commands are checked against the points when they enter the list; this
  // only guards against a list filled around that check.
  lists = std::min<long long>(lists, static_cast<long long>(fontPoints.size()) + 2 + n);
  std::vector<int>& order = sortOrder_;
  order.resize(static_cast<std::size_t>(n));
  // Starting from the identity keeps every command that is not filed where it is.
  for (int i = 0; i < n; ++i) order[i] = i;
  if (!sorter_)
    sorter_ = std::make_unique<tthInstructionSorter>(static_cast<int>(lists), *this);
  else
    sorter_->reset(static_cast<int>(lists));
  tthInstructionSorter& sorter = *sorter_;
  // This has to follow the reset, which sets the pointer to null.
  sorter.order = order.data();
  const CommandCode link = vertical ? kCmdSingleLinkV : kCmdSingleLinkH;
  const CommandCode interpolate = vertical ? kCmdInterpolateV : kCmdInterpolateH;
  const CommandCode delta = vertical ? kCmdMiddleDeltaV : kCmdMiddleDeltaH;
  bool first = true;
  auto fits = [&](int p) { return p >= 0 && p < lists; };
  for (int i = 0; i < n; ++i) {
    const ttCommand& c = *commands[i];
    bool filed = false;
    if (c.code == link && fits(c.params[0]) && fits(c.params[1])) {
      // The value filed is the command's present position. The point being placed comes first,
      // then the points it is measured from: a link places params[1] from params[0], while an
      // interpolation places params[0] between params[1] and params[2].
      sorter.addInstruction(i, c.params[1], c.params[0]);
      filed = true;
    } else if (c.code == interpolate && fits(c.params[0]) && fits(c.params[1]) && fits(c.params[2])) {
      sorter.addInstruction(i, c.params[0], c.params[1], c.params[2]);
      filed = true;
    } else if (c.code == delta && fits(c.params[0])) {
      sorter.addInstruction(i, c.params[0]);
      filed = true;
    }
    if (filed && first) {
      sorter.start = i;
      first = false;
    }
  }
  if (first) return;
  sorter.output();
  CommandList& rebuilt = sortedCommands_;
  rebuilt.clear();
  rebuilt.reserve(commands.size());
  std::vector<int>& newPosition = newPosition_;
  newPosition.assign(static_cast<std::size_t>(n), -1);
  for (int i = 0; i < n; ++i) {
    // order maps new positions to old ones and newPosition the reverse: if order[4] is 7, the
    // command from 7 now stands at 4. Each old position must occur once in order, since its
    // command is moved out.
    newPosition[order[i]] = i;
    rebuilt.push_back(std::move(commands[order[i]]));
  }
  commands.swap(rebuilt);
  // After the swap this buffer holds only moved-out entries; clearing it keeps its capacity for
  // the next pass.
  rebuilt.clear();
  // The sorter knows commands by their positions before the move, so loops are translated to the
  // new ones before they are reported.
  for (int value : sorter.loops)
    if (value >= 0 && value < n) problems.push_back({kProblemLoop, newPosition[value], true});
}

}  // namespace ku
