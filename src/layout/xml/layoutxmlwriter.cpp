/*
 * Writes a font's layout tables as an XML document of the kind ttx reads. writeLayoutXml first has
 * the tables made in binary form and then walks those bytes: script and feature lists are printed
 * straight from them, while lookup subtables are read back into objects whose writeXml methods
 * print them. Context subtables stored by glyph or by class take a path of their own, from the raw
 * bytes to the text. The writeXml methods work on a binary copy of their subtable, not on its own
 * fields. Glyph names go through xmlGlyphName, which looks in a per-thread rename map set for the
 * length of a whole-document write.
 */
#include "layout/xml/layoutxmlwriter.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <sstream>

#include "layout/attachment.h"
#include "layout/binout.h"
#include "layout/binreader.h"
#include "layout/context.h"
#include "layout/gdef.h"
#include "layout/glyphnamesengine.h"
#include "layout/glyphorder.h"
#include "layout/layoutfea.h"
#include "layout/positioning.h"
#include "layout/substitution.h"
#include "layout/xml/featureparamsxml.h"
#include "model/xmlparser.h"
#include "otcore/reader.h"
#include "otcore/stream.h"

namespace ot_layout {

namespace {

// The result starts with a space so that callers can append it directly to an element name.
// Without withIndex the index value is ignored, which is why such callers simply pass 0.
std::string indexAttribute(bool withIndex, int index) {
  return withIndex ? " index=\"" + std::to_string(index) + "\"" : std::string();
}

// Eight digits are padded with zeros, so 65536 comes out as 0x00010000. With the 0x prefix and the
// terminator that takes 11 of the 16 bytes.
std::string hex32(std::uint32_t value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08X", value);
  return buffer;
}

// The indent is clamped to 0 through 64, because blanks holds 64 spaces and a longer write would
// run past its end. The text goes out as it is, so glyph names and tags have to be escaped before
// they get here.
void line(std::ostream& out, int indent, const std::string& text) {
  static const std::string blanks(64, ' ');
  out.write(blanks.data(), std::min<std::streamsize>(std::max(indent, 0), 64));
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.put('\n');
}

// The subtable as the binary writer writes it, read back: formats,
// coverage orders and splits are those of the binary output.
std::unique_ptr<LookupSubtable> binaryCopy(const LookupSubtable& subtable, const LookupIndexMap& indices,
                                           const GlyphOrder& order, std::uint16_t& format) {
  ot_bin_layout::Output bytes;
  subtable.writeBinary(bytes, indices, order, 0);
  // The bytes hold lookup indices where the objects hold keys, so the map is turned round for
  // reading. A lookup with key 40 and index 2 is written as 2, and keys[2] gives 40 again.
  LookupKeyMap keys;
  for (const auto& [key, index] : indices) keys[index] = key;
  auto copy = createSubtable(subtable.tableKind, subtable.lookupType);
  const ot::Reader reader(bytes.bytes());
  // OpenType subtables start with a 16-bit format number. It is handed back separately because
  // callers such as LpPair::writeXml choose their output form by it; 0 means that fewer than two
  // bytes were written.
  format = reader.hasAt(0, 2) ? reader.u16At(0) : 0;
  if (copy) copy->readBinary(reader, 0, keys, order);
  return copy;
}

template <class T>
const T& as(const std::unique_ptr<LookupSubtable>& copy) {
  // The cast is not checked at run time. T has to be the class that createSubtable makes for the
  // subtable's own kind and type, and the copy must not be null.
  return static_cast<const T&>(*copy);
}

// Starting at from lets the ligature writer drop the first component, which the enclosing set
// already names: f, f, i with from 1 gives "f,i". A list no longer than from gives an empty text.
std::string glyphList(const GlyphIDsArr& glyphs, std::size_t from) {
  std::string text;
  for (std::size_t i = from; i < glyphs.size(); ++i) {
    if (i > from) text += ',';
    text += xmlGlyphName(glyphs[i]);
  }
  return text;
}

// Prints the lookups a context rule applies. The keys in the records are turned into LookupList
// indices through indices, and a record whose key is not found there is left out.
void writeLookupRecords(const Context& rule, std::ostream& out, const LookupIndexMap& indices, bool gsub, int indent) {
  const char* record = gsub ? "SubstLookupRecord" : "PosLookupRecord";
  line(out, indent, std::string("<!-- ") + (gsub ? "SubstCount" : "PosCount") + "=" +
                        std::to_string(rule.lookupRecords.size()) + " -->");
  int k = 0;
  for (const SubstLookupRecord& r : rule.lookupRecords) {
    auto found = indices.find(r.lookupKey);
    if (found == indices.end()) {
      // The counter moves on for a record that is left out, so the others keep their place in the
      // rule. With three records of which the second has no index, the index attributes written
      // are 0 and 2.
      ++k;
      continue;
    }
    line(out, indent, std::string("<") + record + " index=\"" + std::to_string(k++) + "\">");
    line(out, indent + 2, "<SequenceIndex value=\"" + std::to_string(r.sequenceIndex) + "\"/>");
    line(out, indent + 2, "<LookupListIndex value=\"" + std::to_string(found->second) + "\"/>");
    line(out, indent, std::string("</") + record + ">");
  }
}

// Mark record k belongs to glyph k of the mark coverage, so the records are written in stored
// order. The anchor is a member of its record, hence its address is not null and the empty form of
// writeAnchorXml does not occur here.
void writeMarkArray(const LpMarkTo& marks, std::ostream& out, const char* array) {
  line(out, 8, std::string("<") + array + ">");
  line(out, 10, "<!-- MarkCount=" + std::to_string(marks.markRecords.size()) + " -->");
  for (std::size_t k = 0; k < marks.markRecords.size(); ++k) {
    line(out, 10, "<MarkRecord index=\"" + std::to_string(k) + "\">");
    line(out, 12, "<Class value=\"" + std::to_string(marks.markRecords[k].markClass) + "\"/>");
    writeAnchorXml(&marks.markRecords[k].anchor, out, "MarkAnchor", 12, false, 0);
    line(out, 10, "</MarkRecord>");
  }
  line(out, 8, std::string("</") + array + ">");
}

// Every class slot is written, a missing anchor as empty="1", so that a
// reader keeps each anchor in its class.
void writeClassAnchors(const MarkClassAnchors& anchors, std::uint16_t classCount, std::ostream& out,
                       const char* name, int indent) {
  // With classCount 3 and an anchor for class 1 alone, three elements come out, those with index 0
  // and 2 marked empty.
  for (std::uint16_t c = 0; c < classCount; ++c) writeAnchorXml(anchors.at(c), out, name, indent, true, c);
}

}  // namespace

namespace {

// Glyphs a whole-document write names differently from the registry (see
// writeLayoutXml); null outside one.
thread_local const std::map<std::uint32_t, std::string>* tRenamed = nullptr;

}  // namespace

// The rename map goes before the registry, and outside a whole-document write the registry name is
// used directly. Both results are already escaped for XML, so callers put them into attributes as
// they are; escaping them again would spoil names with special characters.
std::string xmlGlyphName(std::uint32_t id) {
  if (tRenamed)
    if (auto found = tRenamed->find(id); found != tRenamed->end()) return ::xml::escapeXmlText(found->second);
  return ::xml::escapeXmlText(glyphNameById(id));
}

void writeCoverageXml(const GlyphIDsArr& glyphs, std::ostream& out, const std::string& name, int indent,
                      bool withIndex, int index) {
  // The temporary Coverage serves to work out the format number from the glyph list. The glyphs
  // themselves are written in the order given, because values, sequences and records elsewhere in
  // the subtable are matched to them by position.
  Coverage coverage;
  coverage.glyphs = glyphs;
  line(out, indent, "<" + name + indexAttribute(withIndex, index) + " Format=\"" +
                        std::to_string(coverage.xmlFormat()) + "\">");
  for (std::uint32_t g : glyphs) line(out, indent, "  <Glyph value=\"" + xmlGlyphName(g) + "\"/>");
  line(out, indent, "</" + name + ">");
}

void writeClassDefXml(const ClassDefinitionTable& table, std::ostream& out, const std::string& name, int indent,
                      bool withIndex, int index) {
  line(out, indent, "<" + name + indexAttribute(withIndex, index) + " Format=\"2\">");
  // Class 0 entries are skipped because a glyph missing from an OpenType class table has class 0
  // anyway. The format is written as 2 whatever form the binary table had, since glyphs are listed
  // one by one here.
  for (std::size_t i = 0, n = table.entries(); i < n; ++i)
    if (table.classes[i] != 0)
      line(out, indent, "  <ClassDef glyph=\"" + xmlGlyphName(table.glyphs[i]) + "\" class=\"" +
                            std::to_string(table.classes[i]) + "\"/>");
  line(out, indent, "</" + name + ">");
}

// The attributes are chosen by the bits of format, not by which values differ from zero. Callers
// pass the combined format of the whole subtable, so its records show the same fields: format 5 is
// bits 1 and 4, and a value with placement 0 and advance -20 is written with XPlacement 0 and
// XAdvance -20.
void writeValueXml(const GPosValue& value, std::ostream& out, const std::string& name, std::uint16_t format,
                   int indent, bool withIndex, int index) {
  std::string text = "<" + name + indexAttribute(withIndex, index);
  if (format & 0x0001) text += " XPlacement=\"" + std::to_string(value.xPlacement) + "\"";
  if (format & 0x0002) text += " YPlacement=\"" + std::to_string(value.yPlacement) + "\"";
  if (format & 0x0004) text += " XAdvance=\"" + std::to_string(value.xAdvance) + "\"";
  if (format & 0x0008) text += " YAdvance=\"" + std::to_string(value.yAdvance) + "\"";
  static const char* const kDevices[] = {"XPlaDevice", "YPlaDevice", "XAdvDevice", "YAdvDevice"};
  bool devices = false;
  // Bits 0x10, 0x20, 0x40 and 0x80 stand for the four devices in the order of kDevices. A device
  // counts if its bit is set and the table exists. This has to be known before the tag is ended,
  // as it decides between a closed element and one with children.
  for (int i = 0; i < 4; ++i) devices = devices || ((format & (0x10 << i)) && value.devices[i]);
  if (!devices) {
    line(out, indent, text + "/>");
    return;
  }
  line(out, indent, text + ">");
  for (int i = 0; i < 4; ++i)
    if ((format & (0x10 << i)) && value.devices[i]) writeDeviceXml(*value.devices[i], out, kDevices[i], indent + 2, false, 0);
  line(out, indent, "</" + name + ">");
}

void writeDeviceXml(const DeviceTable& table, std::ostream& out, const std::string& name, int indent, bool withIndex,
                    int index) {
  // The sizes and format the binary writer gives the table.
  ot_bin_layout::Output bytes;
  // Start size, end size and format are the first three 16-bit words of the bytes, at offsets 0, 2
  // and 4. The deltas after them are packed by format, so they are taken from a table read back
  // with readBinary instead of being unpacked here.
  table.writeBinary(bytes);
  const ot::Reader reader(bytes.bytes());
  const std::uint16_t start = reader.u16At(0), end = reader.u16At(2), format = reader.u16At(4);
  DeviceTable read;
  read.readBinary(reader, 0);
  std::string deltas;
  // A separator goes before each delta except the first, so deltas -1, 0 and 1 give the list [-1,
  // 0, 1].
  for (std::size_t i = 0; i < read.records.size(); ++i)
    deltas += (i ? ", " : "") + std::to_string(read.records[i].delta);
  line(out, indent, "<" + name + indexAttribute(withIndex, index) + ">");
  line(out, indent, "  <StartSize value=\"" + std::to_string(start) + "\"/>");
  line(out, indent, "  <EndSize value=\"" + std::to_string(end) + "\"/>");
  line(out, indent, "  <DeltaFormat value=\"" + std::to_string(format) + "\"/>");
  line(out, indent, "  <DeltaValue value=\"[" + deltas + "]\"/>");
  line(out, indent, "</" + name + ">");
}

// Picks the anchor format from the fields that are set, as AnchorTable is not asked for a format
// number. A null anchor is allowed and becomes an element marked empty, which keeps its slot
// visible among its neighbours.
void writeAnchorXml(const AnchorTable* anchor, std::ostream& out, const std::string& name, int indent,
                    bool withIndex, int index) {
  if (!anchor) {
    line(out, indent, "<" + name + indexAttribute(withIndex, index) + " empty=\"1\"/>");
    return;
  }
  const std::string coordinates[] = {"  <XCoordinate value=\"" + std::to_string(anchor->x) + "\"/>",
                                     "  <YCoordinate value=\"" + std::to_string(anchor->y) + "\"/>"};
  // A contourPoint of -1 means there is none. The point is tested before the devices, so an anchor
  // that has both is written as format 2 and its device tables do not appear.
  if (anchor->contourPoint != -1) {
    line(out, indent, "<" + name + indexAttribute(withIndex, index) + " Format=\"2\">");
    line(out, indent, coordinates[0]);
    line(out, indent, coordinates[1]);
    line(out, indent, "  <AnchorPoint value=\"" + std::to_string(anchor->contourPoint) + "\"/>");
  } else if (anchor->xDevice || anchor->yDevice) {
    line(out, indent, "<" + name + indexAttribute(withIndex, index) + " Format=\"3\">");
    line(out, indent, coordinates[0]);
    line(out, indent, coordinates[1]);
    // Format 3 needs just one of the two devices. The one that is null is left out, and the
    // element names tell a reader which axis the other belongs to.
    if (anchor->xDevice) writeDeviceXml(*anchor->xDevice, out, "XDeviceTable", indent + 2, false, 0);
    if (anchor->yDevice) writeDeviceXml(*anchor->yDevice, out, "YDeviceTable", indent + 2, false, 0);
  } else {
    line(out, indent, "<" + name + indexAttribute(withIndex, index) + " Format=\"1\">");
    line(out, indent, coordinates[0]);
    line(out, indent, coordinates[1]);
  }
  line(out, indent, "</" + name + ">");
}

// --- subtables -------------------------------------------------------------

void LsSingle::writeXml(std::ostream& out, const unsigned& index, const LookupIndexMap& indices,
                        const GlyphOrder& order) const {
  // The stored format is fetched because binaryCopy requires the argument, but it is not used
  // below. The element says format 2 in either case, since the output glyphs are spelled out and a
  // delta form would have nothing to show.
  std::uint16_t format = 0;
  const auto copy = binaryCopy(*this, indices, order, format);
  const auto& single = as<LsSingle>(copy);
  line(out, 6, "<SingleSubst index=\"" + std::to_string(index) + "\" Format=\"2\">");
  // Coverage and substitutes run in parallel: entry k of one belongs to entry k of the other. The
  // loop ends with the shorter list, so an entry without a partner is not written.
  for (std::size_t k = 0; k < single.coverage.size() && k < single.substitutes.size(); ++k)
    line(out, 8, "<Substitution in=\"" + xmlGlyphName(single.coverage[k]) + "\" out=\"" +
                     xmlGlyphName(single.substitutes[k]) + "\"/>");
  line(out, 6, "</SingleSubst>");
}

void LsMultiple::writeXml(std::ostream& out, const unsigned& index, const LookupIndexMap& indices,
                          const GlyphOrder& order) const {
  std::uint16_t format = 0;
  const auto copy = binaryCopy(*this, indices, order, format);
  const auto& multiple = as<LsMultiple>(copy);
  line(out, 6, "<MultipleSubst index=\"" + std::to_string(index) + "\" Format=\"1\">");
  // Sequence k replaces glyph k of this coverage, so both have to keep the order of the copy. The
  // source glyph is not repeated in the Sequence elements.
  writeCoverageXml(multiple.coverage.glyphs, out, "Coverage", 8, false, 0);
  line(out, 8, "<!-- SequenceCount=" + std::to_string(multiple.sequences.size()) + " -->");
  for (std::size_t k = 0; k < multiple.sequences.size(); ++k) {
    line(out, 8, "<Sequence index=\"" + std::to_string(k) + "\">");
    line(out, 10, "<!-- GlyphCount=" + std::to_string(multiple.sequences[k].size()) + " -->");
    // An empty sequence still gets its element, with a GlyphCount of 0 and no children. Leaving it
    // out would shift the match between the later sequences and the coverage.
    for (std::size_t j = 0; j < multiple.sequences[k].size(); ++j)
      line(out, 10, "<Substitute index=\"" + std::to_string(j) + "\" value=\"" +
                        xmlGlyphName(multiple.sequences[k][j]) + "\"/>");
    line(out, 8, "</Sequence>");
  }
  line(out, 6, "</MultipleSubst>");
}

void LsAlternate::writeXml(std::ostream& out, const unsigned& index, const LookupIndexMap& indices,
                           const GlyphOrder& order) const {
  std::uint16_t format = 0;
  const auto copy = binaryCopy(*this, indices, order, format);
  const auto& alternate = as<LsAlternate>(copy);
  line(out, 6, "<AlternateSubst index=\"" + std::to_string(index) + "\" Format=\"1\">");
  // The glyph is named on its AlternateSet, so no Coverage element is written here. The two lists
  // are walked together and the shorter one ends the loop.
  for (std::size_t k = 0; k < alternate.coverage.size() && k < alternate.sequences.size(); ++k) {
    line(out, 8, "<AlternateSet glyph=\"" + xmlGlyphName(alternate.coverage[k]) + "\">");
    for (std::uint32_t g : alternate.sequences[k]) line(out, 10, "<Alternate glyph=\"" + xmlGlyphName(g) + "\"/>");
    line(out, 8, "</AlternateSet>");
  }
  line(out, 6, "</AlternateSubst>");
}

void LsLigature::writeXml(std::ostream& out, const unsigned& index, const LookupIndexMap& indices,
                          const GlyphOrder& order) const {
  std::uint16_t format = 0;
  const auto copy = binaryCopy(*this, indices, order, format);
  const auto& ligature = as<LsLigature>(copy);
  line(out, 6, "<LigatureSubst index=\"" + std::to_string(index) + "\" Format=\"1\">");
  // The binary form groups ligatures by first component in coverage order.
  std::size_t k = 0;
  const std::size_t n = std::min(ligature.sequences.size(), ligature.ligatureGlyphs.size());
  // The outer loop opens a set for the first component at k, and the inner loop uses up the run of
  // ligatures that share it. For f+i, f+l and t+t this gives a set for f with two ligatures and a
  // set for t with one. Ligatures with the same first component must be neighbours, otherwise that
  // glyph gets a second set.
  while (k < n) {
    const std::uint32_t first = ligature.sequences[k].empty() ? 0 : ligature.sequences[k][0];
    line(out, 8, "<LigatureSet glyph=\"" + xmlGlyphName(first) + "\">");
    for (; k < n && !ligature.sequences[k].empty() && ligature.sequences[k][0] == first; ++k)
      line(out, 10, "<Ligature components=\"" + glyphList(ligature.sequences[k], 1) + "\" glyph=\"" +
                        xmlGlyphName(ligature.ligatureGlyphs[k]) + "\"/>");
    // The inner loop does not move past an empty sequence, so without this step the outer loop
    // would not end. An empty sequence right after a run is passed over here as well and gets no
    // set of its own.
    if (k < n && ligature.sequences[k].empty()) ++k;
    line(out, 8, "</LigatureSet>");
  }
  line(out, 6, "</LigatureSubst>");
}

void LsChainedContext::writeXml(std::ostream& out, const unsigned& index, const LookupIndexMap& indices,
                                const GlyphOrder& order) const {
  // In a whole-document write, storedContext sends formats 1 and 2 to writeStoredContextXml, so
  // the subtables that arrive here from there have another format, as coverage rules do. A direct
  // call may still bring a subtable of whatever form, which is then flattened to coverage rules.
  std::uint16_t format = 0;
  const auto copy = binaryCopy(*this, indices, order, format);
  const auto& context = as<LsChainedContext>(copy);
  const bool gsub = tableKind == kGsub;
  const std::string name = std::string(chained() ? "ChainContext" : "Context") + (gsub ? "Subst" : "Pos");
  // Each rule is written as a coverage rule of its own; one after the other
  // they match as the rules of one subtable do (the first that matches
  // applies). A subtable without a rule writes nothing.
  for (const Context& rule : context.rules) {
    // The elements for the rules of one subtable share its index: a subtable 0 with two rules
    // gives two elements with index 0. Their order in the document is the order in which the rules
    // are tried.
    line(out, 6, "<" + name + " index=\"" + std::to_string(index) + "\" Format=\"3\">");
    if (chained()) {
      line(out, 8, "<!-- BacktrackGlyphCount=" + std::to_string(rule.backtrack.size()) + " -->");
      for (std::size_t k = 0; k < rule.backtrack.size(); ++k)
        writeCoverageXml(rule.backtrack[k].glyphs, out, "BacktrackCoverage", 8, true, static_cast<int>(k));
      line(out, 8, "<!-- InputGlyphCount=" + std::to_string(rule.input.size()) + " -->");
      for (std::size_t k = 0; k < rule.input.size(); ++k)
        writeCoverageXml(rule.input[k].glyphs, out, "InputCoverage", 8, true, static_cast<int>(k));
      line(out, 8, "<!-- LookAheadGlyphCount=" + std::to_string(rule.lookahead.size()) + " -->");
      for (std::size_t k = 0; k < rule.lookahead.size(); ++k)
        writeCoverageXml(rule.lookahead[k].glyphs, out, "LookAheadCoverage", 8, true, static_cast<int>(k));
    } else {
      line(out, 8, "<!-- GlyphCount=" + std::to_string(rule.input.size()) + " -->");
      // A plain context has a single run of glyphs, so its coverages need no name that tells input
      // from surroundings. Position k in the run is carried by the index attribute.
      for (std::size_t k = 0; k < rule.input.size(); ++k)
        writeCoverageXml(rule.input[k].glyphs, out, "Coverage", 8, true, static_cast<int>(k));
    }
    // The copy was read with keys in its records, so indices is needed a second time to get back
    // to LookupList indices.
    writeLookupRecords(rule, out, indices, gsub, 8);
    line(out, 6, "</" + name + ">");
  }
}

void LsReverseChainedContext::writeXml(std::ostream& out, const unsigned& index, const LookupIndexMap& indices,
                                       const GlyphOrder& order) const {
  std::uint16_t format = 0;
  const auto copy = binaryCopy(*this, indices, order, format);
  const auto& reverse = as<LsReverseChainedContext>(copy);
  line(out, 6, "<ReverseChainSingleSubst index=\"" + std::to_string(index) + "\" Format=\"1\">");
  // This coverage is the one input position of the rule. Substitute k further down replaces glyph
  // k of it, and since the replacement is stated directly there are no lookup records to write.
  writeCoverageXml(reverse.coverage.glyphs, out, "Coverage", 8, false, 0);
  line(out, 8, "<!-- BacktrackGlyphCount=" + std::to_string(reverse.backtrack.size()) + " -->");
  for (std::size_t k = 0; k < reverse.backtrack.size(); ++k)
    writeCoverageXml(reverse.backtrack[k].glyphs, out, "BacktrackCoverage", 8, true, static_cast<int>(k));
  line(out, 8, "<!-- LookAheadGlyphCount=" + std::to_string(reverse.lookahead.size()) + " -->");
  for (std::size_t k = 0; k < reverse.lookahead.size(); ++k)
    writeCoverageXml(reverse.lookahead[k].glyphs, out, "LookAheadCoverage", 8, true, static_cast<int>(k));
  line(out, 8, "<!-- GlyphCount=" + std::to_string(reverse.substitutes.size()) + " -->");
  for (std::size_t k = 0; k < reverse.substitutes.size(); ++k)
    line(out, 8, "<Substitute index=\"" + std::to_string(k) + "\" value=\"" + xmlGlyphName(reverse.substitutes[k]) +
                     "\"/>");
  line(out, 6, "</ReverseChainSingleSubst>");
}

void LpSingle::writeXml(std::ostream& out, const unsigned& index, const LookupIndexMap& indices,
                        const GlyphOrder& order) const {
  std::uint16_t format = 0;
  const auto copy = binaryCopy(*this, indices, order, format);
  const auto& single = as<LpSingle>(copy);
  std::uint16_t valueFormat = 0;
  // The formats of the single values are joined into one for the subtable. Values with formats 1
  // and 4 give 5, and both fields are then written for each value.
  for (const GPosValue& value : single.values) valueFormat |= value.valueFormat();
  line(out, 6, "<SinglePos index=\"" + std::to_string(index) + "\" Format=\"" + std::to_string(format) + "\">");
  writeCoverageXml(single.coverage.glyphs, out, "Coverage", 8, false, 0);
  line(out, 8, "<ValueFormat value=\"" + std::to_string(valueFormat) + "\"/>");
  // Format 1 has one value for the whole coverage, hence no index; format 2 has one value for each
  // covered glyph in coverage order. With another format the coverage and ValueFormat stand alone.
  if (format == 1 && !single.values.empty()) {
    writeValueXml(single.values.front(), out, "Value", valueFormat, 8, false, 0);
  } else if (format == 2) {
    line(out, 8, "<!-- ValueCount=" + std::to_string(single.values.size()) + " -->");
    for (std::size_t k = 0; k < single.values.size(); ++k)
      writeValueXml(single.values[k], out, "Value", valueFormat, 8, true, static_cast<int>(k));
  }
  line(out, 6, "</SinglePos>");
}

void LpPair::writeXml(std::ostream& out, const unsigned& index, const LookupIndexMap& indices,
                      const GlyphOrder& order) const {
  std::uint16_t format = 0;
  const auto copy = binaryCopy(*this, indices, order, format);
  const auto& pair = as<LpPair>(copy);
  // Format 1 lists glyph pairs and format 2 a matrix of classes, each held in an object of its own
  // that has to exist before it is used. If neither test succeeds, nothing is written, not even an
  // empty PairPos.
  if (format == 1 && pair.format1) {
    line(out, 6, "<PairPos index=\"" + std::to_string(index) + "\" Format=\"1\">");
    std::uint16_t format1 = 0, format2 = 0;
    GlyphIDsArr firsts;
    std::vector<std::vector<std::pair<std::uint32_t, const GPosPair*>>> sets;
    // Pairs are grouped as they arrive, and a new set starts when the first glyph differs from the
    // last one seen. The pairs A V, A W and T o give firsts A and T with sets of two and one. This
    // relies on forEachPair visiting the pairs of one first glyph in succession.
    pair.format1->forEachPair([&](std::uint32_t first, std::uint32_t second, const GPosPair& p) {
      format1 |= p.value1.valueFormat();
      format2 |= p.value2.valueFormat();
      if (firsts.empty() || firsts.back() != first) {
        firsts.push_back(first);
        sets.emplace_back();
      }
      // Only the address of the pair is kept, so forEachPair has to pass pairs that live in the
      // copy, not temporaries; they are read again after the walk has ended.
      sets.back().emplace_back(second, &p);
    });
    // Output waits for the end of the walk because the coverage, both value formats and the set
    // count depend on all pairs. Set k belongs to glyph k of firsts.
    writeCoverageXml(firsts, out, "Coverage", 8, false, 0);
    line(out, 8, "<ValueFormat1 value=\"" + std::to_string(format1) + "\"/>");
    line(out, 8, "<ValueFormat2 value=\"" + std::to_string(format2) + "\"/>");
    line(out, 8, "<!-- PairSetCount=" + std::to_string(sets.size()) + " -->");
    for (std::size_t k = 0; k < sets.size(); ++k) {
      line(out, 8, "<PairSet index=\"" + std::to_string(k) + "\">");
      line(out, 10, "<!-- PairValueCount=" + std::to_string(sets[k].size()) + " -->");
      for (std::size_t j = 0; j < sets[k].size(); ++j) {
        line(out, 10, "<PairValueRecord index=\"" + std::to_string(j) + "\">");
        line(out, 12, "<SecondGlyph value=\"" + xmlGlyphName(sets[k][j].first) + "\"/>");
        // A combined format of 0 means that no pair has a value on this side, and the element is
        // then left out throughout the subtable.
        if (format1) writeValueXml(sets[k][j].second->value1, out, "Value1", format1, 12, false, 0);
        if (format2) writeValueXml(sets[k][j].second->value2, out, "Value2", format2, 12, false, 0);
        line(out, 10, "</PairValueRecord>");
      }
      line(out, 8, "</PairSet>");
    }
    line(out, 6, "</PairPos>");
  } else if (format == 2 && pair.format2) {
    const LpPairFormat2Impl& classes = *pair.format2;
    line(out, 6, "<PairPos index=\"" + std::to_string(index) + "\" Format=\"2\">");
    // The first glyphs: class 0 glyphs of the coverage, then the others.
    std::vector<std::pair<std::uint16_t, std::uint32_t>> firsts;
    // These are the covered glyphs that the class table does not list. A glyph unknown to order is
    // skipped before getGlyphIndex is asked for its place.
    for (std::uint32_t g : classes.classDef1.classZeroGlyphs)
      if (order.hasGlyphId(g)) firsts.emplace_back(order.getGlyphIndex(g), g);
    // Class 0 entries of a class table read from a file (format 1 fills
    // the gaps between classed glyphs with them) are not first glyphs: the
    // covered ones are already in the class 0 list.
    for (std::size_t i = 0; i < classes.classDef1.entries(); ++i)
      if (classes.classDef1.classes[i] != 0 && order.hasGlyphId(classes.classDef1.glyphs[i]))
        firsts.emplace_back(order.getGlyphIndex(classes.classDef1.glyphs[i]), classes.classDef1.glyphs[i]);
    // OpenType coverages are sorted by glyph index, which need not follow the ids. Putting the
    // index first in the pair gives that order: ids 900 and 17 with indices 4 and 12 come out as
    // 900, 17.
    std::sort(firsts.begin(), firsts.end());
    // Sorting has made equal entries neighbours, which std::unique needs, so a glyph collected
    // twice is covered once.
    firsts.erase(std::unique(firsts.begin(), firsts.end()), firsts.end());
    GlyphIDsArr coverage;
    for (const auto& [glyphIndex, id] : firsts) coverage.push_back(id);
    std::uint16_t format1 = 0, format2 = 0;
    for (const auto& p : classes.pairs) {
      format1 |= p.value1.valueFormat();
      format2 |= p.value2.valueFormat();
    }
    writeCoverageXml(coverage, out, "Coverage", 8, false, 0);
    line(out, 8, "<ValueFormat1 value=\"" + std::to_string(format1) + "\"/>");
    line(out, 8, "<ValueFormat2 value=\"" + std::to_string(format2) + "\"/>");
    writeClassDefXml(classes.classDef1, out, "ClassDef1", 8, false, 0);
    writeClassDefXml(classes.classDef2, out, "ClassDef2", 8, false, 0);
    // Class 0 counts too, so there is one class more than the highest number: a highest class of 3
    // gives 4 records.
    const int count1 = classes.classDef1.maxClass() + 1, count2 = classes.classDef2.maxClass() + 1;
    std::map<std::pair<int, int>, const GPosPair*> byClass;
    // The map finds a pair by its two classes, whatever the order of classes.pairs. If two entries
    // name the same classes, the later one replaces the earlier.
    for (const auto& p : classes.pairs) byClass[{p.firstClass, p.secondClass}] = &p.values;
    const GPosValue none;
    line(out, 8, "<!-- Class1Count=" + std::to_string(count1) + " -->");
    line(out, 8, "<!-- Class2Count=" + std::to_string(count2) + " -->");
    // The whole matrix is written, because the place of a record gives its class. With 3 first and
    // 4 second classes that makes 12 Class2Record elements, and combinations without a pair are
    // filled from none.
    for (int k = 0; k < count1; ++k) {
      line(out, 8, "<Class1Record index=\"" + std::to_string(k) + "\">");
      for (int j = 0; j < count2; ++j) {
        auto found = byClass.find({k, j});
        const GPosPair* values = found == byClass.end() ? nullptr : found->second;
        line(out, 10, "<Class2Record index=\"" + std::to_string(j) + "\">");
        if (format1) writeValueXml(values ? values->value1 : none, out, "Value1", format1, 12, false, 0);
        if (format2) writeValueXml(values ? values->value2 : none, out, "Value2", format2, 12, false, 0);
        line(out, 10, "</Class2Record>");
      }
      line(out, 8, "</Class1Record>");
    }
    line(out, 6, "</PairPos>");
  }
}

void LpCursive::writeXml(std::ostream& out, const unsigned& index, const LookupIndexMap& indices,
                         const GlyphOrder& order) const {
  std::uint16_t format = 0;
  const auto copy = binaryCopy(*this, indices, order, format);
  const auto& cursive = as<LpCursive>(copy);
  line(out, 6, "<CursivePos index=\"" + std::to_string(index) + "\" Format=\"1\">");
  writeCoverageXml(cursive.coverage.glyphs, out, "Coverage", 8, false, 0);
  line(out, 8, "<!-- EntryExitCount=" + std::to_string(cursive.records.size()) + " -->");
  for (std::size_t k = 0; k < cursive.records.size(); ++k) {
    line(out, 8, "<EntryExitRecord index=\"" + std::to_string(k) + "\">");
    // Either anchor may be null, as when a glyph joins on one side alone. It is then written as an
    // empty element, so entry and exit cannot be confused. Record k belongs to glyph k of the
    // coverage.
    writeAnchorXml(cursive.records[k].entry.get(), out, "EntryAnchor", 10, false, 0);
    writeAnchorXml(cursive.records[k].exit.get(), out, "ExitAnchor", 10, false, 0);
    line(out, 8, "</EntryExitRecord>");
  }
  line(out, 6, "</CursivePos>");
}

void LpMarkToBase::writeXml(std::ostream& out, const unsigned& index, const LookupIndexMap& indices,
                            const GlyphOrder& order) const {
  std::uint16_t format = 0;
  const auto copy = binaryCopy(*this, indices, order, format);
  const auto& marks = as<LpMarkToBase>(copy);
  // GPOS lookup type 6 is mark to mark. It has the same structure as mark to base, so one method
  // serves both and the flag merely switches the element names: Mark1 is the mark that is placed,
  // Mark2 the mark it is attached to.
  const bool toMark = lookupType == 6;
  const std::string name = toMark ? "MarkMarkPos" : "MarkBasePos";
  line(out, 6, "<" + name + " index=\"" + std::to_string(index) + "\" Format=\"1\">");
  writeCoverageXml(marks.markCoverage.glyphs, out, toMark ? "Mark1Coverage" : "MarkCoverage", 8, false, 0);
  writeCoverageXml(marks.baseCoverage.glyphs, out, toMark ? "Mark2Coverage" : "BaseCoverage", 8, false, 0);
  line(out, 8, "<!-- ClassCount=" + std::to_string(marks.classCount) + " -->");
  writeMarkArray(marks, out, toMark ? "Mark1Array" : "MarkArray");
  const std::string array = toMark ? "Mark2Array" : "BaseArray";
  const std::string record = toMark ? "Mark2Record" : "BaseRecord";
  line(out, 8, "<" + array + ">");
  line(out, 10, std::string("<!-- ") + (toMark ? "Mark2Count" : "BaseCount") + "=" +
                    std::to_string(marks.baseAnchors.size()) + " -->");
  // Record k holds the anchors of glyph k in the base or Mark2 coverage. A mark of class c is
  // placed on anchor c of that record, which is why empty slots are written out too.
  for (std::size_t k = 0; k < marks.baseAnchors.size(); ++k) {
    line(out, 10, "<" + record + " index=\"" + std::to_string(k) + "\">");
    writeClassAnchors(marks.baseAnchors[k], marks.classCount, out, toMark ? "Mark2Anchor" : "BaseAnchor", 12);
    line(out, 10, "</" + record + ">");
  }
  line(out, 8, "</" + array + ">");
  line(out, 6, "</" + name + ">");
}

void LpMarkToLigature::writeXml(std::ostream& out, const unsigned& index, const LookupIndexMap& indices,
                                const GlyphOrder& order) const {
  std::uint16_t format = 0;
  const auto copy = binaryCopy(*this, indices, order, format);
  const auto& marks = as<LpMarkToLigature>(copy);
  line(out, 6, "<MarkLigPos index=\"" + std::to_string(index) + "\" Format=\"1\">");
  writeCoverageXml(marks.markCoverage.glyphs, out, "MarkCoverage", 8, false, 0);
  writeCoverageXml(marks.ligatureCoverage.glyphs, out, "LigatureCoverage", 8, false, 0);
  line(out, 8, "<!-- ClassCount=" + std::to_string(marks.classCount) + " -->");
  writeMarkArray(marks, out, "MarkArray");
  line(out, 8, "<LigatureArray>");
  line(out, 10, "<!-- LigatureCount=" + std::to_string(marks.ligatureAnchors.size()) + " -->");
  for (std::size_t k = 0; k < marks.ligatureAnchors.size(); ++k) {
    line(out, 10, "<LigatureAttach index=\"" + std::to_string(k) + "\">");
    line(out, 12, "<!-- ComponentCount=" + std::to_string(marks.ligatureAnchors[k].size()) + " -->");
    // A ligature has one record for each component and in it one slot for each mark class. Two
    // components and a classCount of 3 give six LigatureAnchor elements, empty ones included.
    for (std::size_t j = 0; j < marks.ligatureAnchors[k].size(); ++j) {
      line(out, 12, "<ComponentRecord index=\"" + std::to_string(j) + "\">");
      writeClassAnchors(marks.ligatureAnchors[k][j], marks.classCount, out, "LigatureAnchor", 14);
      line(out, 12, "</ComponentRecord>");
    }
    line(out, 10, "</LigatureAttach>");
  }
  line(out, 8, "</LigatureArray>");
  line(out, 6, "</MarkLigPos>");
}

// --- whole tables ----------------------------------------------------------

namespace {

// Reading the tag moves the reader on past its four bytes. It must therefore be called once for
// each record, before the offset that follows the tag is read.
std::string tagText(ot::Reader& in) { return ::xml::escapeXmlText(in.tag().str()); }

// The offset counts from the start of the table, so callers add the start of the script to what
// the script stores. A local reader is used, which leaves the caller's position alone.
void writeLangSys(const ot::Reader& table, std::size_t offset, std::ostream& out, const char* name, int indent) {
  ot::Reader in = table.at(offset);
  in.u16();  // LookupOrder
  // The two reads happen from left to right, as the fields lie in the bytes: required feature
  // first, then the count. A required feature of 65535 is OpenType's value for none and is printed
  // like another number.
  const std::uint16_t required = in.u16(), count = in.u16();
  line(out, indent, std::string("<") + name + ">");
  line(out, indent + 2, "<ReqFeatureIndex value=\"" + std::to_string(required) + "\"/>");
  line(out, indent + 2, "<!-- FeatureCount=" + std::to_string(count) + " -->");
  for (std::uint16_t k = 0; k < count; ++k)
    line(out, indent + 2, "<FeatureIndex index=\"" + std::to_string(k) + "\" value=\"" + std::to_string(in.u16()) +
                              "\"/>");
  line(out, indent, std::string("</") + name + ">");
}

// Two readers are at work: list stays among the script records while script walks the table one of
// them points to. Neither disturbs the position of the other.
void writeScriptList(const ot::Reader& table, std::size_t listOffset, std::ostream& out) {
  ot::Reader list = table.at(listOffset);
  const std::uint16_t count = list.u16();
  line(out, 4, "<ScriptList>");
  line(out, 6, "<!-- ScriptCount=" + std::to_string(count) + " -->");
  for (std::uint16_t i = 0; i < count; ++i) {
    line(out, 6, "<ScriptRecord index=\"" + std::to_string(i) + "\">");
    line(out, 8, "<ScriptTag value=\"" + tagText(list) + "\"/>");
    // Script offsets count from the start of the ScriptList, language system offsets from the
    // start of their script. With the list at 10, a script offset of 20 and a language offset of
    // 8, the script is at 30 and the language system at 38.
    const std::size_t scriptStart = listOffset + list.u16();
    ot::Reader script = table.at(scriptStart);
    line(out, 8, "<Script>");
    // An offset of 0 means that the script has no default language system, and the element is left
    // out. The read itself has to happen either way, since the language count comes next.
    if (const std::uint16_t defaultOffset = script.u16())
      writeLangSys(table, scriptStart + defaultOffset, out, "DefaultLangSys", 10);
    const std::uint16_t languages = script.u16();
    line(out, 10, "<!-- LangSysCount=" + std::to_string(languages) + " -->");
    for (std::uint16_t k = 0; k < languages; ++k) {
      line(out, 10, "<LangSysRecord index=\"" + std::to_string(k) + "\">");
      line(out, 12, "<LangSysTag value=\"" + tagText(script) + "\"/>");
      // The offset is read inside the call and follows the tag read just above, so these two lines
      // cannot change places.
      writeLangSys(table, scriptStart + script.u16(), out, "LangSys", 12);
      line(out, 10, "</LangSysRecord>");
    }
    line(out, 8, "</Script>");
    line(out, 6, "</ScriptRecord>");
  }
  line(out, 4, "</ScriptList>");
}

void writeFeatureList(const ot::Reader& table, std::size_t listOffset, std::ostream& out) {
  ot::Reader list = table.at(listOffset);
  const std::uint16_t count = list.u16();
  line(out, 4, "<FeatureList>");
  line(out, 6, "<!-- FeatureCount=" + std::to_string(count) + " -->");
  for (std::uint16_t i = 0; i < count; ++i) {
    line(out, 6, "<FeatureRecord index=\"" + std::to_string(i) + "\">");
    const ot::Tag tag = list.tag();
    line(out, 8, "<FeatureTag value=\"" + ::xml::escapeXmlText(tag.str()) + "\"/>");
    // Feature offsets count from the start of the FeatureList. The tag has been read before this,
    // as it comes first in the record, and is kept because the parameters are interpreted by it.
    const std::size_t featureStart = listOffset + list.u16();
    ot::Reader feature = table.at(featureStart);
    const std::uint16_t params = feature.u16();
    const std::uint16_t n = feature.u16();
    line(out, 8, "<Feature>");
    // An offset of 0 means the feature has no parameters. The offset is passed on as stored,
    // together with the starts of the feature and of the list, and is resolved in featureParams.
    if (params)
      writeFeatureParamsXml(
          tag, ot_bin_layout::LayoutBinParser::featureParams(table, tag, featureStart, listOffset, params), out, 10);
    line(out, 10, "<!-- LookupCount=" + std::to_string(n) + " -->");
    // The numbers are copied from the bytes. They fit the index attributes of the Lookup elements
    // because writeLookupList numbers the lookups in LookupList order.
    for (std::uint16_t k = 0; k < n; ++k)
      line(out, 10, "<LookupListIndex index=\"" + std::to_string(k) + "\" value=\"" + std::to_string(feature.u16()) +
                        "\"/>");
    line(out, 8, "</Feature>");
    line(out, 6, "</FeatureRecord>");
  }
  line(out, 4, "</FeatureList>");
}

// Context subtables stored in their glyph (format 1) or class (format 2)
// form, written from their bytes in that form's grammar, so that reading
// the document back gives the same subtable.
bool storedContext(int type, const ot::Reader& table, std::size_t at) {
  // These are the internal type numbers: 15 and 16 for GSUB, 7 and 8 for GPOS, with the higher of
  // each two being the chained kind. The presence of two bytes is checked before the format is
  // read. Format 3 gives false, and such a subtable is printed by LsChainedContext::writeXml.
  const bool context = type == 15 || type == 16 || type == 7 || type == 8;
  if (!context || !table.hasAt(at, 2)) return false;
  const std::uint16_t format = table.u16At(at);
  return format == 1 || format == 2;
}

// Walks the subtable with one reader, in, whose reads follow the order of the fields: format,
// coverage offset, class table offsets, set count, set offsets. Moving a read would give the later
// ones the wrong field. Sets and rules get readers of their own, so in stays among the set
// offsets.
void writeStoredContextXml(const ot::Reader& table, std::size_t at, int type, unsigned index, const GlyphOrder& order,
                           std::ostream& out) {
  const bool gsub = type == 15 || type == 16;
  const bool chain = type == 16 || type == 8;
  ot::Reader in = table.at(at);
  const std::uint16_t format = in.u16();
  const bool classes = format == 2;
  const std::string name = std::string(chain ? "ChainContext" : "Context") + (gsub ? "Subst" : "Pos");
  const std::string prefix = std::string(chain ? "Chain" : "") + (gsub ? "Sub" : "Pos");
  const std::string setName = prefix + (classes ? "ClassSet" : "RuleSet");
  const std::string ruleName = prefix + (classes ? "ClassRule" : "Rule");
  const char* const record = gsub ? "SubstLookupRecord" : "PosLookupRecord";
  line(out, 6, "<" + name + " index=\"" + std::to_string(index) + "\" Format=\"" + std::to_string(format) + "\">");
  Coverage coverage;
  // The offsets stored in the subtable count from its own start, so at is added to each of them;
  // the reader covers the whole table.
  coverage.readBinary(table, at + in.u16(), order);
  writeCoverageXml(coverage.glyphs, out, "Coverage", 8, false, 0);
  if (classes) {
    static const char* const kChained[] = {"BacktrackClassDef", "InputClassDef", "LookAheadClassDef"};
    static const char* const kPlain[] = {"ClassDef"};
    for (const char* def : chain ? std::span<const char* const>(kChained) : std::span<const char* const>(kPlain)) {
      // The offset is read even when it turns out to be 0, because the next field lies behind it.
      // A class table with offset 0 is absent and gets no element. The chained form has three such
      // offsets, the plain form one.
      if (const std::uint16_t offset = in.u16()) {
        ClassDefinitionTable definitions;
        definitions.readBinary(table, at + offset, order);
        writeClassDefXml(definitions, out, def, 8, false, 0);
      }
    }
  }
  // In the class form the number is printed as it is. In the glyph form it is a glyph index, which
  // order turns into the id that xmlGlyphName expects.
  auto value = [&](std::uint16_t v) {
    return classes ? std::to_string(v) : xmlGlyphName(order.getGlyphId(v));
  };
  // A run of glyphs or classes (an input run lacks its first glyph, which
  // the coverage gives).
  auto sequence = [&](ot::Reader& rule, std::size_t count, const char* element, int indent) {
    // The reader is taken by reference, so after a run it stands on the field behind it and the
    // caller can go on reading there.
    for (std::size_t k = 0; k < count; ++k)
      line(out, indent,
           std::string("<") + element + " index=\"" + std::to_string(k) + "\" value=\"" + value(rule.u16()) + "\"/>");
  };
  const std::uint16_t sets = in.u16();
  line(out, 8, "<!-- " + setName + "Count=" + std::to_string(sets) + " -->");
  for (std::uint16_t s = 0; s < sets; ++s) {
    const std::uint16_t setOffset = in.u16();
    // An offset of 0 marks a set without rules. Its slot is still written, since the set number
    // has a meaning: it is the place of the first glyph in the coverage, or the class of that
    // glyph in the class form.
    if (!setOffset) {
      line(out, 8, "<" + setName + " index=\"" + std::to_string(s) + "\" empty=\"1\"/>");
      continue;
    }
    ot::Reader set = table.at(at + setOffset);
    const std::uint16_t rules = set.u16();
    line(out, 8, "<" + setName + " index=\"" + std::to_string(s) + "\">");
    line(out, 10, "<!-- " + ruleName + "Count=" + std::to_string(rules) + " -->");
    for (std::uint16_t r = 0; r < rules; ++r) {
      // Rule offsets count from the start of their set, and set offsets from the start of the
      // subtable. With the subtable at 100, a set offset of 40 and a rule offset of 12, the rule
      // is at 152.
      ot::Reader rule = table.at(at + setOffset + set.u16());
      line(out, 10, "<" + ruleName + " index=\"" + std::to_string(r) + "\">");
      std::uint16_t records = 0;
      if (chain) {
        const std::uint16_t backtrack = rule.u16();
        line(out, 12, "<!-- BacktrackGlyphCount=" + std::to_string(backtrack) + " -->");
        sequence(rule, backtrack, "Backtrack", 12);
        const std::uint16_t input = rule.u16();
        line(out, 12, "<!-- InputGlyphCount=" + std::to_string(input) + " -->");
        // The stored count includes the first glyph, but the run does not: a count of 3 is
        // followed by 2 values. The test for 0 keeps the unsigned subtraction from wrapping to a
        // huge number.
        sequence(rule, input ? input - 1u : 0u, "Input", 12);
        const std::uint16_t lookahead = rule.u16();
        line(out, 12, "<!-- LookAheadGlyphCount=" + std::to_string(lookahead) + " -->");
        sequence(rule, lookahead, "LookAhead", 12);
        records = rule.u16();
        line(out, 12, std::string("<!-- ") + (gsub ? "SubstCount" : "PosCount") + "=" + std::to_string(records) + " -->");
      } else {
        // The plain form has both counts ahead of its run, while the chained form above has a
        // count before each run and the record count last. The reads differ for that reason and
        // cannot be shared.
        const std::uint16_t input = rule.u16();
        records = rule.u16();
        line(out, 12, "<!-- GlyphCount=" + std::to_string(input) + " -->");
        line(out, 12, std::string("<!-- ") + (gsub ? "SubstCount" : "PosCount") + "=" + std::to_string(records) + " -->");
        sequence(rule, input ? input - 1u : 0u, classes ? "Class" : "Input", 12);
      }
      for (std::uint16_t k = 0; k < records; ++k) {
        // The sequence index lies before the lookup index in the bytes, and the declarators are
        // evaluated in that order. The lookup index is printed without a map, as it already is a
        // LookupList index.
        const std::uint16_t sequenceIndex = rule.u16(), lookupIndex = rule.u16();
        line(out, 12, std::string("<") + record + " index=\"" + std::to_string(k) + "\">");
        line(out, 14, "<SequenceIndex value=\"" + std::to_string(sequenceIndex) + "\"/>");
        line(out, 14, "<LookupListIndex value=\"" + std::to_string(lookupIndex) + "\"/>");
        line(out, 12, std::string("</") + record + ">");
      }
      line(out, 10, "</" + ruleName + ">");
    }
    line(out, 8, "</" + setName + ">");
  }
  line(out, 6, "</" + name + ">");
}

void writeLookupList(const ot::Reader& table, std::size_t listOffset, int kind, const GlyphOrder& order,
                     std::ostream& out) {
  ot::Reader list = table.at(listOffset);
  const std::uint16_t count = list.u16();
  // Lookups are written under their LookupList indices; keys equal indices.
  LookupIndexMap indices;
  LookupKeyMap keys;
  // With index equal to key in both directions, the numbers in the bytes pass through readBinary
  // and the writers' own binary copies unchanged. Both maps are needed because one is used for
  // writing and the other for reading.
  for (std::uint16_t i = 0; i < count; ++i) {
    indices[i] = i;
    keys[i] = i;
  }
  line(out, 4, "<LookupList>");
  line(out, 6, "<!-- LookupCount=" + std::to_string(count) + " -->");
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::size_t lookupStart = listOffset + list.u16();
    ot::Reader in = table.at(lookupStart);
    int type = internalLookupType(in.u16(), kind);
    const std::uint16_t flags = in.u16(), subtables = in.u16();
    // This is settled before the loop because type is overwritten there with the type of the
    // wrapped subtable. Testing type anew in the loop would treat the second subtable of an
    // extension lookup as a plain one.
    const bool extension = type == kGposExtension || type == kGsubExtension;
    std::vector<std::size_t> offsets;
    for (std::uint16_t k = 0; k < subtables; ++k) {
      std::size_t offset = lookupStart + in.u16();
      if (extension) {
        // An extension subtable holds a format, the real type and a 32-bit offset that counts from
        // its own start. With the lookup at 200, a subtable offset of 10 and an extension offset
        // of 5000, the real subtable is at 5210. The wrapper itself does not show up in the
        // document.
        ot::Reader ext = table.at(offset);
        ext.u16();
        type = internalLookupType(ext.u16(), kind);
        offset += ext.u32();
      }
      offsets.push_back(offset);
    }
    line(out, 6, "<Lookup index=\"" + std::to_string(i) + "\">");
    // Written after the offsets are collected, so that an extension lookup with subtables shows
    // the type of what it wraps. openTypeLookupType turns the internal number back into the one
    // the format uses.
    line(out, 8, "<LookupType value=\"" + std::to_string(openTypeLookupType(type, kind)) + "\"/>");
    line(out, 8, "<LookupFlag value=\"" + std::to_string(flags) + "\"/>");
    line(out, 8, "<!-- SubTableCount=" + std::to_string(offsets.size()) + " -->");
    std::ostringstream body;
    for (std::size_t k = 0; k < offsets.size(); ++k) {
      // This path gets the reader of the whole table and an offset, while the path below gets a
      // reader that starts at the subtable and an offset of 0.
      if (storedContext(type, table, offsets[k])) {
        writeStoredContextXml(table, offsets[k], type, static_cast<unsigned>(k), order, body);
        continue;
      }
      auto subtable = createSubtable(kind, type);
      // A subtable for which no object can be made is left out. The index comes from k, so those
      // after it keep their place in the lookup.
      if (!subtable) continue;
      subtable->readBinary(table.sub(offsets[k]), 0, keys, order);
      subtable->writeXml(body, static_cast<unsigned>(k), indices, order);
    }
    // Subtables sit one level deeper than their own writers indent.
    std::string text = body.str();
    std::size_t start = 0;
    // Each line is copied with its newline and two more blanks in front. When the text ends in a
    // newline, start reaches the size and the loop ends without adding a line of blanks; a last
    // line without one is copied to its end.
    while (start < text.size()) {
      const std::size_t end = text.find('\n', start);
      out << "  " << text.substr(start, end == std::string::npos ? std::string::npos : end - start + 1);
      if (end == std::string::npos) break;
      start = end + 1;
    }
    // The field exists only when the flag is set. It lies right behind the subtable offsets, and
    // as those have all been read from in, its position is the place to look. Reading anything
    // more from in before this line would break that.
    if (flags & Lookup::kUseMarkFilteringSet)
      line(out, 8, "<MarkFilteringSet value=\"" + std::to_string(table.u16At(in.pos())) + "\"/>");
    line(out, 6, "</Lookup>");
  }
  line(out, 4, "</LookupList>");
}

// Prints the parts of GDEF that hold something and leaves out the empty ones. The version comes
// from the caller, who takes it from the table's bytes, so it is not derived from the parts
// present.
void writeGdef(const GDefTableData& gdef, std::uint32_t version, std::ostream& out) {
  line(out, 2, "<GDEF>");
  line(out, 4, "<Version value=\"" + hex32(version) + "\"/>");
  if (!gdef.glyphClasses.empty()) writeClassDefXml(gdef.glyphClasses, out, "GlyphClassDef", 4, false, 0);
  if (!gdef.attachList.coverage.empty()) {
    const auto& list = gdef.attachList;
    line(out, 4, "<AttachList>");
    writeCoverageXml(list.coverage.glyphs, out, "Coverage", 6, false, 0);
    line(out, 6, "<!-- GlyphCount=" + std::to_string(list.points.size()) + " -->");
    // Entry i of points belongs to glyph i of the coverage just written, so an entry without
    // points still gets its element.
    for (std::size_t i = 0; i < list.points.size(); ++i) {
      line(out, 6, "<AttachPoint index=\"" + std::to_string(i) + "\">");
      line(out, 8, "<!-- PointCount=" + std::to_string(list.points[i].size()) + " -->");
      for (std::size_t k = 0; k < list.points[i].size(); ++k)
        line(out, 8, "<PointIndex index=\"" + std::to_string(k) + "\" value=\"" + std::to_string(list.points[i][k]) +
                         "\"/>");
      line(out, 6, "</AttachPoint>");
    }
    line(out, 4, "</AttachList>");
  }
  if (!gdef.caretList.coverage.empty()) {
    const auto& list = gdef.caretList;
    line(out, 4, "<LigCaretList>");
    writeCoverageXml(list.coverage.glyphs, out, "Coverage", 6, false, 0);
    line(out, 6, "<!-- LigGlyphCount=" + std::to_string(list.carets.size()) + " -->");
    for (std::size_t i = 0; i < list.carets.size(); ++i) {
      line(out, 6, "<LigGlyph index=\"" + std::to_string(i) + "\">");
      line(out, 8, "<!-- CaretCount=" + std::to_string(list.carets[i].size()) + " -->");
      for (std::size_t k = 0; k < list.carets[i].size(); ++k) {
        const CaretValue& caret = list.carets[i][k];
        // A contour point goes first, then a device with records, then the bare coordinate. A
        // caret with contourPoint 7 is format 2 even if its device has records, and neither the
        // device nor the coordinate is then written.
        const int format = caret.contourPoint != -1 ? 2 : !caret.device.records.empty() ? 3 : 1;
        line(out, 8, "<CaretValue index=\"" + std::to_string(k) + "\" Format=\"" + std::to_string(format) + "\">");
        if (format == 2) {
          line(out, 10, "<CaretValuePoint value=\"" + std::to_string(caret.contourPoint) + "\"/>");
        } else {
          line(out, 10, "<Coordinate value=\"" + std::to_string(caret.coordinate) + "\"/>");
          if (format == 3) writeDeviceXml(caret.device, out, "DeviceTable", 10, false, 0);
        }
        line(out, 8, "</CaretValue>");
      }
      line(out, 6, "</LigGlyph>");
    }
    line(out, 4, "</LigCaretList>");
  }
  if (!gdef.markAttachClasses.empty())
    writeClassDefXml(gdef.markAttachClasses, out, "MarkAttachClassDef", 4, false, 0);
  if (!gdef.markGlyphSets.empty()) {
    line(out, 4, "<MarkGlyphSetsDef>");
    line(out, 6, "<MarkSetTableFormat value=\"1\"/>");
    line(out, 6, "<!-- MarkSetCount=" + std::to_string(gdef.markGlyphSets.size()) + " -->");
    // Lookups name a set by its number in MarkFilteringSet. The sets are therefore written in
    // stored order with their index, and an empty one is kept so that the numbers after it stay
    // valid.
    for (std::size_t i = 0; i < gdef.markGlyphSets.size(); ++i)
      writeCoverageXml(gdef.markGlyphSets[i].glyphs, out, "Coverage", 6, true, static_cast<int>(i));
    line(out, 4, "</MarkGlyphSetsDef>");
  }
  line(out, 2, "</GDEF>");
}

// Gives the binary form of one table, or an empty string if writeTable reports failure.
// writeLayoutXml takes an empty string to mean that there is no such table.
std::string tableBytes(LayoutFea& layout, int kind, const GlyphOrder& order) {
  std::vector<std::uint8_t> bytes;
  ot::Stream stream(&bytes);
  if (!layout.writeTable(&stream, kind, order)) return {};
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

bool writeLayoutXml(LayoutFea& layout, std::ostream& out, const GlyphOrder& order) {
  // The tables as the binary writer makes them, so that the document shows
  // what a font written now would hold.
  const std::string gsub = tableBytes(layout, kGsub, order);
  const std::string gpos = tableBytes(layout, kGpos, order);
  const std::string gdef = tableBytes(layout, kGdef, order);
  // Without a table there is no document: the result is false and nothing has been written to out.
  if (gsub.empty() && gpos.empty() && gdef.empty()) return false;
  // Glyphs of the standard Macintosh order carry older names in this
  // program than in fontTools (DejaVuSans: "Idot", "Idotaccent" there). The
  // document uses fontTools' names where the font has no glyph of that
  // name, so that ttx can compile it onto the font; the reader maps them
  // back.
  static const std::pair<const char*, const char*> kNewerNames[] = {
      {"increment", "Delta"}, {"nbspace", "nonbreakingspace"},
      {"middot", "periodcentered"}, {"overscore", "macron"}, {"Idot", "Idotaccent"},
      {"dslash", "dcroat"}};
  std::map<std::uint32_t, std::string> renamed;
  // "null" is the one name fonts also store themselves (NotoSansDevanagari,
  // beside "CR"); a font that names glyph 2 by the standard order
  // ("nonmarkingreturn", as Amiri and DejaVuSans do) names glyph 1 so too.
  const std::uint32_t nullId = GlyphNamesEngine::getGlyphId("null");
  const std::uint32_t returnId = GlyphNamesEngine::getGlyphId("nonmarkingreturn");
  // An id of 0 counts as a name that is not registered. The new name is used if the font has both
  // glyphs of the standard order and no glyph called .null, which would otherwise share its name
  // with this one.
  if (nullId && order.hasGlyphId(nullId) && returnId && order.hasGlyphId(returnId) &&
      !order.hasGlyphId(GlyphNamesEngine::getGlyphId(".null")))
    renamed[nullId] = ".null";
  for (const auto& [older, newer] : kNewerNames) {
    const std::uint32_t id = GlyphNamesEngine::getGlyphId(older);
    const std::uint32_t taken = GlyphNamesEngine::getGlyphId(newer);
    // A font with Idot and no Idotaccent gets Idotaccent in the document. If it has both, the
    // names stay as they are, because renaming would leave two glyphs with the same name.
    if (id && order.hasGlyphId(id) && !(taken && order.hasGlyphId(taken))) renamed[id] = newer;
  }
  // Sets the rename map for this thread and takes it away again in the destructor, so an exception
  // in the writers below does not leave tRenamed pointing to a local that is gone. The guard is
  // declared after the map and is therefore destroyed before it.
  struct Renaming {
    explicit Renaming(const std::map<std::uint32_t, std::string>* map) { tRenamed = map; }
    ~Renaming() { tRenamed = nullptr; }
  } renaming(&renamed);
  std::ostream& text = out;
  text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ttFont>\n";
  for (const auto& [bytes, kind] : {std::pair{&gsub, kGsub}, std::pair{&gpos, kGpos}}) {
    // A table that was not made gets no element at all, so a font with kerning alone may give a
    // document with GPOS and no GSUB.
    if (bytes->empty()) continue;
    const ot::Reader table(*bytes);
    const char* name = kind == kGsub ? "GSUB" : "GPOS";
    text << "\n";
    line(text, 2, std::string("<") + name + ">");
    line(text, 4, "<Version value=\"" + hex32(table.at(0).u32()) + "\"/>");
    // The header of GSUB and GPOS has a 32-bit version at 0, followed by the offsets of the
    // script, feature and lookup lists at 4, 6 and 8. These count from the start of the table, so
    // they can be passed on unchanged.
    writeScriptList(table, table.u16At(4), text);
    writeFeatureList(table, table.u16At(6), text);
    writeLookupList(table, table.u16At(8), kind, order, text);
    line(text, 2, std::string("</") + name + ">");
  }
  if (!gdef.empty()) {
    const ot::Reader table(gdef);
    GDefTableData data;
    // GDEF is read back from its bytes instead of being taken from the layout object, so this part
    // too shows what the binary form holds.
    data.readBinary(table, order);
    text << "\n";
    writeGdef(data, table.at(0).u32(), text);
  }
  text << "\n</ttFont>\n";
  return true;
}

}  // namespace ot_layout
