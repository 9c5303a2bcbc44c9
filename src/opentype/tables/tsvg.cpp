#include "opentype/tables/tsvg.h"

#include <algorithm>
#include <sstream>
#include <utility>

#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/programlog.h"
#include "otcore/exception.h"
#include "opentype/sfnt/fontfile.h"
#include "outline/overlaps.h"
#include "svg/gzip.h"
#include "svg/layerwriter.h"
#include "svg/picture.h"
#include "svg/svglimits.h"

namespace ot {

namespace {

// SVG's y runs down, the font's up.
constexpr ku::Matrix kFlip(1, 0, 0, -1, 0, 0);

std::string glyphId(int index) { return "glyph" + std::to_string(index); }

}  // namespace

tSvg::tSvg(const Tag& tag, FontFile* fontFile) : Table(tag, fontFile) { state = kConstructed; }

void tSvg::get(Stream* stream) {
  if (!fontFile) throw Exception(Exception::kNoFontFile);
  std::vector<ku::Glyph*>* glyphs = fontFile->glyphList();
  if (!glyphs) throw Exception(Exception::kNoGlyphList);
  const std::size_t glyphCount = glyphs->size();
  const TableBytes bytes = fetch(stream);
  Reader in = bytes.reader();
  entries.clear();
  pictures.clear();

  const uint16_t version = in.u16();
  if (version != 0) {
    logLine("'SVG ' table: version " + std::to_string(version) + " is not read");
    state = kRead;
    return;
  }
  const uint32_t listOffset = in.u32();
  in.u32();  // reserved
  Reader list = in.sub(listOffset);
  const uint16_t count = list.u16();
  unsigned outsideTable = 0, outsideGlyphs = 0;
  for (uint16_t i = 0; i < count; ++i) {
    if (!list.has(12)) {
      outsideTable += count - i;
      break;
    }
    SvgDocumentEntry e;
    e.startGlyph = list.u16();
    e.endGlyph = list.u16();
    e.offset = list.u32();
    e.length = list.u32();
    if (e.length == 0 || !list.hasAt(e.offset, e.length)) {
      ++outsideTable;
    } else if (e.startGlyph > e.endGlyph || e.endGlyph >= glyphCount) {
      ++outsideGlyphs;
    } else {
      entries.push_back(e);
    }
  }
  if (outsideTable > 0)
    logLine("'SVG ' table: " + std::to_string(outsideTable) +
            " document entr(ies) reaching outside the table are skipped");
  if (outsideGlyphs > 0)
    logLine("'SVG ' table: " + std::to_string(outsideGlyphs) +
            " document entr(ies) naming glyphs beyond the glyph list are skipped");

  // Entries sharing a document are drawn from one parse of it.
  std::map<std::pair<uint32_t, uint32_t>, std::vector<std::size_t>> byDocument;
  for (std::size_t i = 0; i < entries.size(); ++i) byDocument[{entries[i].offset, entries[i].length}].push_back(i);

  std::vector<char> drawn(glyphCount, 0);
  std::size_t draws = 0, parsedBytes = 0;
  unsigned unread = 0, overBudget = 0, missing = 0, pastNodes = 0;
  bool drawsCapped = false;
  // Nodes all pictures of the table may hold: "use" lets a few bytes draw
  // a path any number of times, and documents are drawn once per glyph.
  std::uint64_t nodesLeft = std::min<std::uint64_t>(
      svg::kMaxDrawnNodes, svg::kDrawnNodesBase + svg::kDrawnNodesPerByte * std::uint64_t(bytes.size()));
  // Work of the even-odd fills and clips of all its pictures together.
  outline::WorkBudget fillWork = outline::WorkBudget::forSegments(bytes.size());
  for (const auto& [where, users] : byDocument) {
    if (nodesLeft == 0) {
      ++pastNodes;
      continue;
    }
    const auto raw = list.sub(where.first, where.second).bytes();
    std::string text;
    if (svg::isGzip(raw.data(), raw.size())) {
      std::string why;
      if (!svg::inflateGzip(raw.data(), raw.size(), svg::kMaxSvgDocumentBytes, text, why)) {
        logLine("'SVG ' table: the compressed document at " + std::to_string(where.first) + " cannot be read: " + why);
        ++unread;
        continue;
      }
    } else {
      text.assign(reinterpret_cast<const char*>(raw.data()), raw.size());
    }
    if (parsedBytes + text.size() > svg::kMaxSvgTableBytes) {
      ++overBudget;
      continue;
    }
    parsedBytes += text.size();
    svg::SvgPictureParser parser;
    parser.setLogName("in the 'SVG ' table at " + std::to_string(where.first));
    parser.setDeferredReport(true);
    if (!parser.read(text)) {
      ++unread;
      continue;
    }
    parser.setNodeLimit(nodesLeft);
    parser.setFillWorkLimit(fillWork.left());
    for (std::size_t e : users) {
      const SvgDocumentEntry& entry = entries[e];
      for (uint32_t g = entry.startGlyph; g <= entry.endGlyph; ++g) {
        if (drawn[g]) continue;
        if (++draws > glyphCount + svg::kMaxSvgExtraDraws) {
          drawsCapped = true;
          break;
        }
        drawn[g] = 1;
        std::vector<ku::Shape> shapes;
        const std::string id = glyphId(static_cast<int>(g));
        bool ok;
        if (parser.hasElement(id))
          ok = parser.drawElement(id, shapes);
        else if (entry.startGlyph == entry.endGlyph)
          ok = parser.drawDocument(shapes);  // a document made for this glyph alone
        else
          ok = false, ++missing;
        if (!ok || shapes.empty()) continue;
        ku::Layer layer("SVG");
        for (ku::Shape& s : shapes) s.matrix.multiply(kFlip);
        layer.shapes = std::move(shapes);
        pictures.emplace(static_cast<int>(g), std::move(layer));
      }
      if (drawsCapped) break;
    }
    parser.logReport();
    nodesLeft -= std::min(nodesLeft, parser.drawnNodes());
    fillWork.charge(parser.fillWork());
    if (parser.drawnNodes() > 0 && nodesLeft == 0) ++pastNodes;
    if (drawsCapped) break;
  }
  if (pastNodes > 0)
    logLine("'SVG ' table: the pictures reach the " + std::to_string(svg::kDrawnNodesBase) + " + " +
            std::to_string(svg::kDrawnNodesPerByte) + " per table byte nodes they may hold; " +
            std::to_string(pastNodes) + " document(s) left out in part or whole");
  if (overBudget > 0)
    logLine("'SVG ' table: " + std::to_string(overBudget) + " document(s) beyond the " +
            std::to_string(svg::kMaxSvgTableBytes >> 20) + " MB the table may bring are skipped");
  if (drawsCapped) logLine("'SVG ' table: the document index repeats glyphs too often; the rest is skipped");
  if (missing > 0)
    logLine("'SVG ' table: " + std::to_string(missing) + " glyph(s) have no element of their id in their document");
  (void)unread;  // each has its own log line
  state = kRead;
}

std::string svgGlyphDocument(int glyphIndex, const ku::Layer& layer) {
  std::ostringstream out;
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" version=\"1.1\" id=\""
      << glyphId(glyphIndex) << "\">\n";
  // The flip sits on an inner group: renderers of SVG 1.1 ignore a
  // transform on the root element.
  out << "<g transform=\"scale(1,-1)\">\n";
  svg::LayerWriter writer;
  (void)writer.writeLayer(0, 0, layer.matrix, layer.opacity, layer.shapes, out);
  out << "</g>\n</svg>\n";
  return out.str();
}

void tSvg::recalc() {
  if (!fontFile) throw Exception(Exception::kNoFontFile);
  std::vector<ku::Glyph*>* glyphs = fontFile->glyphList();
  if (!glyphs) throw Exception(Exception::kNoGlyphList);
  documents.clear();
  for (std::size_t i = 0; i < glyphs->size() && i <= 0xFFFF; ++i) {
    const ku::Glyph* glyph = (*glyphs)[i];
    if (!glyph) continue;
    // A document per picture glyph: a colour font's take seconds.
    if (fontFile) fontFile->reportProgress(FontFile::kColourProgressStage, i, glyphs->size());
    if (source_)
      if (const ku::Glyph* s = source_->find(glyph->name)) glyph = s;
    const ku::KumoData* kumo = glyph->findKumoData();
    if (!kumo || !(kumo->hasColors() || kumo->hasPictures() || kumo->findLayer("Black"))) continue;
    const ku::Layer* body = kumo->findLayer("Body");
    if (!body || body->shapes.empty()) continue;
    documents.emplace(static_cast<int>(i), svgGlyphDocument(static_cast<int>(i), *body));
  }
  state = kRecalculated;
}

void tSvg::put(Stream* stream) {
  Stream& out = outputStream(stream);
  const std::size_t n = documents.size();
  out.putUShort(0);
  out.putULong(10);
  out.putULong(0);
  out.putUShort(static_cast<uint16_t>(n));
  uint64_t offset = 2 + 12 * uint64_t(n);
  for (const auto& [glyph, text] : documents) {
    if (offset + text.size() > 0xFFFFFFFFu) throw Exception(Exception::kWriteFailed);
    out.putUShort(static_cast<uint16_t>(glyph));
    out.putUShort(static_cast<uint16_t>(glyph));
    out.putULong(static_cast<uint32_t>(offset));
    out.putULong(static_cast<uint32_t>(text.size()));
    offset += text.size();
  }
  for (const auto& [glyph, text] : documents) out.write(text.data(), text.size());
  state = kWritten;
}

}  // namespace ot
