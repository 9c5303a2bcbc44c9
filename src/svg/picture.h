#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/shape.h"
#include "model/uri.h"
#include "model/xmlparser.h"

namespace svg {

class PictureDocument;

// Reads SVG documents as pictures: lists of shapes (contours with a fill
// and a stroke brush, pictures, matrices, opacities) in the document's own
// coordinates (y down).
//
// What is drawn: "svg", "g", "a", "use" (of any element, with its x, y and
// transform), "symbol" through "use", the basic shapes, "path" and
// "image". Gradients paint their averaged colour. Clip paths (wherever they
// are defined) clip by the union of their shapes; even-odd fills are
// resolved into non-zero outlines. Masks, text, style sheets, patterns,
// markers and filters are not drawn; what is left out is counted in one
// log line per document. "viewBox", units and the root's size are ignored.
//
// The element tree is read first and drawn afterwards, so references may
// point forward. Every count a document controls is bounded (nesting,
// elements, numbers, elements drawn through "use"); a document past a
// bound fails with one log line and gives no shapes. Entity declarations
// and external entities are refused; images are opened only through the
// external reader, which keeps references inside the document's folder.
class SvgPictureParser : public xml::XmlParser {
public:
  SvgPictureParser();
  ~SvgPictureParser() override;

  // Opens images named by a plain reference; without it such references
  // are ignored. Not owned.
  void setExternalReader(xml::UriReader* reader) { reader_ = reader; }
  // The name log lines give for the document (a file path, a glyph).
  void setLogName(const std::string& name) { logName_ = name; }

  // Reads the stream and draws the whole document. On success the shapes
  // are appended to `shapes` and true is returned; on failure (logged)
  // nothing is appended.
  bool parse(std::istream& in, std::vector<ku::Shape>& shapes);

  // Reads a document without drawing it; false (logged) when it cannot be
  // read. Ids stay known until the parser ends, so later documents and
  // fragments can use the elements of earlier ones.
  bool read(std::istream& in);
  bool read(std::string_view bytes);
  // Draws the element of that id (with what its ancestors set: styles,
  // transforms, clips) and what it uses. False when the id names nothing
  // or drawing fails (logged); shapes are appended only on success.
  bool drawElement(const std::string& id, std::vector<ku::Shape>& shapes);
  // Draws the last document read, as a whole.
  bool drawDocument(std::vector<ku::Shape>& shapes);
  // Whether an element of the documents read has that id.
  bool hasElement(const std::string& id) const;
  // Nodes the drawings of this document (and of the fragments that share
  // its budget) may make in all; past it drawing fails for the document.
  // The count starts again with each document read.
  void setNodeLimit(std::uint64_t limit);
  std::uint64_t drawnNodes() const;
  // The same for the work of resolving even-odd fills and clips (the
  // outline engine's steps): past it they stay unresolved, as
  // when the engine refuses them. Reading a document sets a limit tied to
  // its size; the count starts again with each document read.
  void setFillWorkLimit(std::uint64_t limit);
  std::uint64_t fillWork() const;

  // Deferred: what drawings leave out is gathered until logReport (one
  // line for many drawings of a document) instead of a line per drawing.
  void setDeferredReport(bool deferred) { deferred_ = deferred; }
  void logReport();

  // Fragment mode, for pictures embedded in another document: between
  // beginFragment and endFragment the caller feeds the elements as events
  // (startElement/endElement); endFragment draws them.
  void beginFragment();
  bool endFragment(std::vector<ku::Shape>& shapes);

  void startElement(const char* name, const char** attributes) override;
  void endElement(const char* name) override;
  void contentData(const char*, int) override {}

  // The reason of the last failure, empty when there was none.
  const std::string& error() const { return error_; }
  // Ends the read with that reason (the first one counts).
  void fail(const std::string& reason);

private:
  bool readStream(std::istream& in);
  // After the last element of a document or fragment: false (logged) when
  // reading failed.
  bool endRead();
  void startDocument();
  bool finishDraw(bool ok, std::vector<ku::Shape>& drawn, std::vector<ku::Shape>& shapes);

  std::unique_ptr<PictureDocument> doc_;
  xml::UriReader* reader_ = nullptr;
  std::string logName_;
  std::string error_;
  bool deferred_ = false;
  std::vector<std::uint32_t> roots_;  // the top elements of the last document or fragment
};

}  // namespace svg
