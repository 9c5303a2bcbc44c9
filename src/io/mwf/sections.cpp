// The encoding (262 … 518), metrics and masters (271 … 527) and kerning
// (272 … 528) sections.
#include <cstring>

#include "io/mwf/importmwf.h"
#include "model/font.h"
#include "model/style.h"

namespace mwf {

namespace {

// Blue-value pairs (low, high) as zones: the first pair of a blue-value list
// is the baseline's bottom zone, the others top zones; other-blue lists hold
// bottom zones only.
void addZones(std::vector<ku::Zone>& zones, const std::uint8_t* pairs, int used, int stored, bool firstIsBottom,
              bool allBottom) {
  // Stops at the smaller of the two limits: a count above the slots the record has cannot read
  // past them, and a zero or negative count adds nothing.
  for (int i = 0; i < stored && i < used; ++i) {
    const double low = littleSigned32(pairs + 8 * i), high = littleSigned32(pairs + 8 * i + 4);
    ku::Zone zone;
    // A bottom zone is positioned at its high edge and a top zone at its low edge, with the width
    // always high minus low. As the first pair, (-12, 0) gives a bottom zone at 0, width 12; a
    // later (700, 712) gives a top zone at 700, width 12.
    const bool bottom = allBottom || (firstIsBottom && i == 0);
    zone.top = !bottom;
    zone.position = bottom ? high : low;
    zone.width = high - low;
    zones.push_back(zone);
  }
}

}  // namespace

bool ImportMwf::readEncoding() {
  for (;;) {
    std::uint32_t key = 0, length = 0;
    if (!readRecordHead(key, length)) return false;
    if (key == 1500 || key == 1501) {
      // Checked before the text is read, since the code below takes its first two bytes
      // unconditionally.
      if (length < 2) return fail("an encoding entry without its code");
      std::string text;
      if (!readText(length, text)) return false;
      // Low byte first: 0x41 0x01 gives 0x0141. The casts through std::uint8_t keep a byte above
      // 127 from being sign-extended into the upper bits.
      const std::uint32_t code = std::uint8_t(text[0]) | std::uint32_t(std::uint8_t(text[1])) << 8;
      if (key == 1500)
        style->coding.encoding[code] = text.substr(2);
      else
        noteLeftOut("second encoding");
    } else if (key == 1502) {
      bool ok = false;
      const auto kind = readUnsigned16(length, ok);
      if (!ok) return false;
      // Parser::parseMwf resets this and the encoding table on the package's style once a master
      // has been read, so neither outlives that import.
      style->coding.encodingKind = std::int32_t(kind);
    } else {
      skipBody(length);
    }
    // The stream is tested before the end key, so a closing record whose own body is cut short
    // still fails.
    if (!*in) return fail("the file ends inside the encoding");
    if (key == 518) return true;
  }
}

bool ImportMwf::readMetrics(int master) {
  // Index of the master whose 1505 record comes next. A 1504 name goes to that master without
  // advancing, so a name has to come before its master's 1505 record.
  std::size_t nextMaster = 0;
  int metricsRecords = 0;
  // Filled by record 1515 and used by 1516; points that arrive before their axis or its count is
  // known are dropped.
  std::vector<std::int32_t> mappingCounts;
  for (;;) {
    std::uint32_t key = 0, length = 0;
    if (!readRecordHead(key, length)) return false;
    switch (key) {
      case 1247: {
        std::string text;
        if (!readText(length, text)) return false;
        const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
        // Four 8-byte doubles make one unnamed instance; a remainder is ignored, so 70 bytes give
        // two instances.
        for (std::uint32_t g = 0; g < length / 32; ++g) {
          ku::Instance instance;
          for (int i = 0; i < 4; ++i) instance.coordinates.push_back(littleDouble(p + 32 * g + 8 * i));
          instances.push_back(instance);
        }
        break;
      }
      case 1254: {
        Body body;
        if (!readBody(length, body)) return false;
        std::int32_t n = 0;
        if (!body.count(n)) return fail("its instance count exceeds the record");
        for (std::int32_t i = 0; i < n; ++i) {
          ku::Instance instance;
          instance.name = body.string();
          // Coordinates are stored multiplied by 10000: 5000 becomes 0.5. A body that ends early
          // leaves the instance with fewer than four.
          for (int k = 0; k < 4 && !body.atEnd(); ++k) instance.coordinates.push_back(body.number() / 10000.0);
          instances.push_back(instance);
        }
        break;
      }
      case 1504: {
        std::string text;
        if (!readText(length, text)) return false;
        if (designSpace.masters.empty()) return fail("a master name without masters");
        // A name after the last master is ignored, whereas a surplus 1505 record fails the import.
        if (nextMaster < designSpace.masters.size()) designSpace.masters[nextMaster].name = text;
        break;
      }
      case 1505: {
        std::string text;
        if (!readText(length, text)) return false;
        // 36 bytes are the 4-byte number followed by four 8-byte coordinates.
        if (length < 36) return fail("a master record shorter than 36 bytes");
        if (nextMaster >= designSpace.masters.size()) return fail("more master records than masters");
        const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
        ku::Master& m = designSpace.masters[nextMaster++];
        m.number = littleSigned32(p);
        m.position.assign(4, 0.0);
        for (int i = 0; i < 4; ++i) m.position[std::size_t(i)] = littleDouble(p + 4 + 8 * i);
        break;
      }
      case 1513: {
        bool ok = false;
        const auto count = readUnsigned16(std::min<std::uint32_t>(length, 2), ok);
        if (!ok) return false;
        // Any bytes after the count must be consumed here, or the loop below would take them for
        // the head of the first axis record.
        if (length > 2) skipBody(length - 2);
        for (std::uint32_t i = 0; i < count; ++i) {
          std::uint32_t axisKey = 0, axisLength = 0;
          if (!readRecordHead(axisKey, axisLength)) return false;
          if (axisKey != 1514) return fail("an axis list holds another record");
          std::string name;
          if (!readText(axisLength, name)) return false;
          designSpace.axes.emplace_back(name);
        }
        break;
      }
      case 1515: {
        std::string text;
        if (!readText(length, text)) return false;
        mappingCounts.clear();
        for (std::uint32_t i = 0; i + 4 <= length; i += 4)
          mappingCounts.push_back(littleSigned32(reinterpret_cast<const std::uint8_t*>(text.data()) + i));
        break;
      }
      case 1516: {
        // Four axes of ten (x, y) points; a shorter record holds fewer of
        // them and never reaches into the records after it.
        std::string text;
        if (!readText(length, text)) return false;
        text.resize(640, '\0');
        const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
        const std::uint32_t stored = std::min<std::uint32_t>(length, 640) / 16;
        for (std::size_t a = 0; a < 4; ++a)
          for (std::size_t k = 0; k < 10; ++k) {
            // Points lie axis by axis: point 3 of axis 1 has index 13, at byte 208. A 100-byte
            // record stores 6 whole points, all of axis 0.
            if (a * 10 + k >= stored) continue;
            // The count is compared as signed, so a negative one yields no points.
            if (a >= designSpace.axes.size() || a >= mappingCounts.size() || std::int32_t(k) >= mappingCounts[a])
              continue;
            const std::uint8_t* point = p + 16 * (a * 10 + k);
            designSpace.axes[a].mapping.emplace_back(littleDouble(point), littleDouble(point + 8));
          }
        break;
      }
      case 1523: {
        Body body;
        if (!readBody(length, body)) return false;
        for (ku::Axis& axis : designSpace.axes) {
          std::int32_t n = 0;
          if (!body.count(n, 2)) return fail("its point count exceeds the record");
          // Cleared first, so a repeated record replaces these points, while a repeated 1516 adds
          // to the mapping.
          axis.firstPoints.clear();
          for (std::int32_t i = 0; i < n; ++i) {
            // x is read in its own statement because the order in which call arguments are
            // evaluated is unspecified, and y must be read second.
            const double x = body.number();
            axis.firstPoints.emplace_back(x, double(body.number()));
          }
        }
        break;
      }
      case 1536: {
        if (length != 400) {
          skipBody(length);
          break;
        }
        // Only 400-byte records are counted, and the counter advances on a mismatch too: for
        // master 1 the first is skipped and the second read. If none matches, the metrics stay as
        // they were and the section still succeeds.
        if (metricsRecords++ != master) {
          skipBody(length);
          break;
        }
        std::uint8_t b[400];
        if (!readFixed(length, 400, b)) return false;
        ku::Font::Hinting& h = font->hinting;
        for (int i = 0; i < 6; ++i) {
          const double v = littleDouble(b + 8 * i);
          double* slots[] = {&style->metrics.matrix.a, &style->metrics.matrix.b, &style->metrics.matrix.c,
                             &style->metrics.matrix.d, &style->metrics.matrix.e, &style->metrics.matrix.f};
          *slots[i] = v;
        }
        h.forceBold = littleSigned32(b + 48) != 0;
        // The zone counts come from hinting values that must be set before this record is read; a
        // missing name counts as 0 and gives no zones.
        auto count = [&](const char* name) {
          const auto found = h.values.find(name);
          return found == h.values.end() ? 0 : found->second;
        };
        h.blueZones.clear();
        h.familyZones.clear();
        // Each list has a fixed number of 8-byte slots whatever its count: 7 from byte 52 end at
        // 108, where the 5 other-blue slots begin.
        addZones(h.blueZones, b + 52, count("bvn"), 7, true, false);
        addZones(h.blueZones, b + 108, count("obn"), 5, false, true);
        addZones(h.familyZones, b + 148, count("fbn"), 7, true, false);
        addZones(h.familyZones, b + 204, count("fobn"), 5, false, true);
        h.blueScale = littleDouble(b + 244);
        h.blueShift = littleSigned32(b + 252);
        h.blueFuzz = littleSigned32(b + 256);
        h.stdHW = littleSigned32(b + 260);
        h.stdVW = littleSigned32(b + 264);
        for (std::size_t k = 0; k < 12; ++k) {
          // Only widths of stems that already exist are set; the record never adds stems.
          if (k < h.psHorizontalStems.size()) h.psHorizontalStems[k].width = littleSigned32(b + 268 + 4 * k);
          if (k < h.psVerticalStems.size()) h.psVerticalStems[k].width = littleSigned32(b + 316 + 4 * k);
        }
        style->metrics.values["average_width"] = littleSigned32(b + 372);
        style->metrics.values["max_width"] = littleSigned32(b + 376);
        style->metrics.values["default_width"] = littleSigned32(b + 380);
        style->metrics.ascender = littleSigned32(b + 384);
        style->metrics.descender = littleSigned32(b + 388);
        style->metrics.xHeight = littleSigned32(b + 392);
        style->metrics.capHeight = littleSigned32(b + 396);
        break;
      }
      default:
        skipBody(length);
        break;
    }
    if (!*in) return fail("the file ends inside the masters section");
    if (key == 527) return true;
  }
}

bool ImportMwf::readKerning(int master) {
  for (;;) {
    std::uint32_t key = 0, length = 0;
    if (!readRecordHead(key, length)) return false;
    if (key == 1410) {
      std::string text;
      if (!readText(length, text)) return false;
      const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
      // Two 4-byte values come first, then one 16-bit value per master: master 2 is at byte 12, so
      // the record needs at least 14 bytes. A shorter one adds no pair for this master and is not
      // an error.
      const std::uint32_t valueAt = 8 + 2 * std::uint32_t(master);
      if (length >= valueAt + 2) {
        // The cast to std::int16_t restores the sign: bytes 0xCE 0xFF give 0xFFCE, which is -50.
        const double value = std::int16_t(std::uint16_t(p[valueAt] | p[valueAt + 1] << 8));
        kerningPairs.push_back(MwfKerningPair{littleSigned32(p), littleSigned32(p + 4), value});
      }
    } else {
      skipBody(length);
    }
    if (!*in) return fail("the file ends inside the kerning");
    if (key == 528) return true;
  }
}

}  // namespace mwf
