#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "hinting/autohintglyph.h"
#include "model/glyph.h"
#include "model/hinting.h"
#include "model/matrix.h"
#include "model/object.h"
#include "model/options.h"
#include "model/package.h"
#include "model/rect.h"
#include "postscript/charstring.h"
#include "postscript/psencoder.h"
#include "postscript/type1/glyphnames.h"
#include "postscript/type1/t1fontdict.h"
#include "postscript/type1/t1crypt.h"
#include "postscript/type1/t1text.h"

// Stores the autohinter's hints and commands in a glyph copy's layer.
class AppendHintsToLayer : public MakeHints {
public:
  using MakeHints::MakeHints;
};

namespace t1 {

// Called with 0 and the percentage of glyphs done; true asks the writer to
// stop.
using ProgressCallback = std::function<bool(int, int)>;

// Writes one font of the model as a Type 1 font program: clear-text font
// dictionary, eexec-encrypted Private dictionary with Subrs and CharStrings,
// and the trailer of zeros. Binary output is framed as PFB segments; with
// `ascii` set there are no segment headers, and with `hexEexec` the
// encrypted part is written as lines of 72 hex digits (.pfa). Every line
// ends with a single CR. A writer serves one write.
class T1Writer {
public:
  T1Writer(const ku::Package& package, std::ostream* out);
  ~T1Writer();
  T1Writer(const T1Writer&) = delete;
  T1Writer& operator=(const T1Writer&) = delete;

  void setProgressCallback(ProgressCallback callback) { progress_ = std::move(callback); }
  // The CharStrings entries go to `sink` (name and plain charstring bytes,
  // lead bytes in front, in program order) instead of into the program,
  // whose CharStrings dictionary then stays empty: a compiler in the same
  // process reads them from there without encrypting and parsing them.
  void setCharStringSink(std::vector<CharString>* sink) { charStringSink_ = sink; }
  // The same for the Subrs entries (number and plain bytes, lead bytes in
  // front): the program's Subrs array then announces them but holds none.
  void setSubroutineSink(std::vector<Subroutine>* sink) { subroutineSink_ = sink; }
  // With a CharStrings sink: a glyph whose charstring a CFF builder would
  // only run to draw it again as Type 2 (no hint replacement, whole
  // coordinates within 16 bits) reaches the sink as its Type 2 path with
  // the width and stems the run would find (CharString::type2); the
  // others as their Type 1 bytes.
  void setType2Paths(bool on) { type2Paths_ = on; }
  // The program feeds the CFF builder, not a Type 1 font file: its Notice
  // is the trademark alone and it names nothing left out, as the OpenType
  // font it becomes holds the names and values a Type 1 file cannot.
  void setForCffBuilder(bool on) { forCffBuilder_ = on; }
  // The autohinter's settings (the defaults unless set); option `autohint`
  // decides whether it runs.
  void setAutohintOptions(const ku::Options::T1Autohint& options) { autohintOptions_ = options; }
  // The creation date printed in the header; the current time by default.
  void setCreationTime(std::time_t time) { creationTime_ = time; }
  // How many glyphs the hint-subroutine and charstring passes take at a
  // time: between batches their buffers, and the copies they are done
  // with, go. The bytes written are the same for any count; tests set a
  // few to cross batch edges.
  void setGlyphsTogether(std::size_t count) { glyphsTogether_ = count > 0 ? count : 1; }

  // True when the whole program reached the stream: false for a null or
  // failed stream, a stop request during glyph preparation, or any write
  // error on the way.
  bool write(const ku::Options::Type1& options);

  const ku::Rect& fontBBox() const { return fontBox_; }
  // The names the glyphs were written under (null before write) and the
  // encoding the program declares, taken for the metrics files of the same
  // program; without meaning when the glyphs went to a sink.
  std::unique_ptr<GlyphNames> takeGlyphNames() { return std::move(names_); }
  Type1Encoding takeEncoding() { return std::move(encoding_); }
  // What measuring the glyphs for the font box found, for a later pass
  // over the same glyphs (empty before write).
  ku::MeasuredGlyphs takeMeasuredGlyphs() { return std::move(measured_); }
  double averageNodes() const { return averageNodes_; }
  double averageContours() const { return averageContours_; }

  // Text as it may stand in the program: printable ASCII only; in string
  // mode (inside parentheses) parentheses and backslashes escaped and the
  // copyright, registered and trademark signs spelled out.
  static std::string filterText(const std::string& text, bool stringMode);

  // Writes bytes through the eexec layer (encryption and hex lines when on);
  // false when the stream is or becomes not good.
  bool putBytes(const uint8_t* bytes, std::size_t count);

private:
  // The bytes to the stream as they stand (the stream is there); whether
  // it is still good.
  bool writeBytes(const uint8_t* bytes, std::size_t count);
  // The text after filterText.
  void putText(const std::string& text, bool stringMode);
  // Program text as it stands (keywords, numbers, names already valid).
  void putRaw(const std::string& text);
  void putInteger(double value, bool endOfLine);
  void putNumber(const std::string& formatted, double value, bool endOfLine);
  void putStringEntry(const std::string& keyword, const std::string& text);
  void putArrayEntry(const std::string& keyword, const std::vector<double>& values);
  void putEncoding();
  // The plain charstrings (lead bytes in front) of the glyphs, encoded on
  // the worker pool; the same bytes as one glyph after the other.
  // `reverse` marks the glyphs whose shapes of negative area the encoder
  // reverses whatever the options say. Glyphs whose entry in `ready` holds
  // bytes take those.
  // `known` holds each glyph's knownReversal_ (-1 for none). With
  // type2Paths_ a glyph that can be comes as Type 2 (CharString::type2);
  // the names are left empty.
  std::vector<CharString> encodeCharStrings(const std::vector<const ku::Glyph*>& glyphs,
                                            const std::vector<char>& reverse, const std::vector<signed char>& known,
                                            std::vector<std::vector<uint8_t>>&& ready);
  // One Subrs or CharStrings entry: `lead` and `key` ("dup " and the
  // number, or "/" and the glyph's name), the byte count, RD, the
  // charstring encrypted, then `end`.
  void putEncryptedEntry(std::string_view lead, std::string_view key, const std::vector<uint8_t>& plain,
                         std::string_view end);

  void beginSegment(uint8_t type);
  void patchSegmentLength();
  void startEncryption();
  void endEncryption();

  bool prepareGlyphs();
  // Zones and standard stems where the font has none, hint-replacement
  // repair of stored hints and autohints for glyphs without hints. Returns
  // the nodes it added by reversing copies the encoder would have reversed.
  long autohintGlyphs();
  bool canUseSeac(const ku::Glyph* glyph);
  // Whether Glyph::usePlainOutline would change the glyph.
  static bool hasColourLayers(const ku::Glyph& glyph);
  // Packs the copy's outline again once a pass is done with it (big fonts
  // would otherwise hold every outline unpacked at once): only outlines
  // the copy alone holds, and never a glyph another one draws as a
  // component, which other workers may be reading.
  void releaseOutline(const ku::Glyph* copy);
  void makeStandardSubroutines();
  void makeHintSubroutines();
  void resetCharstring();
  bool reportProgress(std::size_t index, std::size_t count);
  // One log line naming what the source holds that a Type 1 font (program
  // and metrics files) has no place for; the notice says which licence
  // words it carries.
  void logLeftOut(const Notice& notice) const;

  const ku::Options::Type1* options_ = nullptr;
  ProgressCallback progress_;
  ku::Rect fontBox_;
  ku::MeasuredGlyphs measured_;
  double averageNodes_ = 0;
  double averageContours_ = 0;
  // Some glyph's picture was traced into its outline.
  bool tracedPicture_ = false;
  std::ostream* out_;
  ku::Package package_;
  ku::Font* font_;
  ku::Style* style_;
  std::time_t creationTime_ = -1;

  uint16_t eexecKey_ = kEexecKey;
  bool encrypting_ = false;
  bool ascii_ = false;
  bool hex_ = false;
  int hexColumn_ = 0;
  // Room putBytes and putEncryptedEntry keep from call to call.
  std::vector<uint8_t> chunk_;
  std::vector<uint8_t> entry_;
  std::streampos pendingLength_ = -1;
  int leadBytes_ = 4;

  ku::Matrix matrix_;
  double scale_ = 1;
  std::unique_ptr<GlyphNames> names_;
  Type1Encoding encoding_;
  std::vector<ku::Ref<ku::Glyph>> copies_;
  // Per copy: its shapes of negative area are reversed by the encoder.
  std::vector<char> reverseInEncoder_;
  // Per copy: what the encoder's direction test would find for its outline
  // (1 reverse, 0 keep), known from preparing it; -1 when it must be made.
  std::vector<signed char> knownReversal_;
  // The font is big enough for the copies' outlines to be packed between
  // passes (releaseOutline).
  bool packCopies_ = false;
  // Per glyph: its entry in copies_ is the font's own glyph, which no step
  // has needed to change (see prepareGlyphs).
  std::vector<char> sharedGlyph_;
  // The copies drawn as components, by name (the first copy of a name).
  std::unordered_map<std::string, ku::Glyph*> copiesByName_;
  // The names copies draw as components (releaseOutline leaves them).
  std::unordered_set<std::string> componentNames_;
  ku::Font::Hinting hinting_;
  ps::Charstring charstring_;
  ps::PsEncoder encoder_;
  std::vector<std::vector<uint8_t>> subroutines_;
  // The subroutine numbers of the glyphs' hint-replacement commands.
  ps::HintSubroutines hintSubroutines_;
  // Per copy: its plain charstring when making the hint subroutines wrote
  // it already (empty otherwise).
  std::vector<std::vector<uint8_t>> preEncoded_;
  std::vector<CharString>* charStringSink_ = nullptr;
  std::vector<Subroutine>* subroutineSink_ = nullptr;
  bool type2Paths_ = false;
  bool forCffBuilder_ = false;
  ku::Options::T1Autohint autohintOptions_;
  // Big enough to keep every worker busy, small enough that a CJK font's
  // sets, charstrings and copies are not all held at once.
  std::size_t glyphsTogether_ = 16384;

};

// The thin owner the conversion driver and the CFF writer hold.
class Writer {
public:
  Writer(const ku::Package& package, std::ostream* out) : writer_(std::make_unique<T1Writer>(package, out)) {}
  void setProgressCallback(ProgressCallback callback) { writer_->setProgressCallback(std::move(callback)); }
  bool write(const ku::Options::Type1& options) { return writer_->write(options); }
  const ku::Rect& fontBBox() const { return writer_->fontBBox(); }
  double averageNodes() const { return writer_->averageNodes(); }
  double averageContours() const { return writer_->averageContours(); }
  T1Writer& impl() { return *writer_; }

private:
  std::unique_ptr<T1Writer> writer_;
};

}  // namespace t1
