#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace ot {
class Reader;
}

namespace eot {

// Rebuilds TrueType glyph records from the compact glyf table of MicroType
// Express, and rebuilds TrueType glyph programs from the compact form of MicroType
// Express: the push values come from the expanded data block, the other
// instruction bytes from the expanded code block; both are read glyph after
// glyph, each from its own position.
class CtfDecoder {
public:
  // The blocks are not owned: they must outlive the decoder.
  CtfDecoder(std::span<const uint8_t> data, std::span<const uint8_t> code) : data_(data), code_(code) {}

  // Rebuilds the glyf table of `numGlyphs` glyphs from the compact records
  // in `ctf`: `glyf` receives the TrueType records (each padded to 4),
  // `offsets` the numGlyphs + 1 offsets of a long loca table. A simple
  // glyph's box is that of all its points (the compact form stores none);
  // composite records keep their box and components. False, with a log
  // line, for corrupt records: data that runs out, contour ends that do not
  // increase, a component glyph index outside the font, a program longer
  // than a record can hold.
  bool decodeGlyphs(std::span<const uint8_t> ctf, uint16_t numGlyphs, std::vector<uint8_t>& glyf,
                    std::vector<uint32_t>& offsets);
  // The size of the glyf table decodeGlyphs rebuilds from `ctf`, each record
  // padded alike, holding one record at a time: a table of many points
  // stored in few bytes each is measured without being held. False as
  // decodeGlyphs is, with its log line.
  bool rebuiltSize(std::span<const uint8_t> ctf, uint16_t numGlyphs, std::size_t& size);

  // Appends one glyph program of `pushCount` push values and `codeSize`
  // code bytes to `out`. The values become push instructions of at most 255
  // values each, bytes or words as each run's values need. A data or code
  // block that runs out, or corrupt push data, throws (eot::Exception or
  // ot::Exception, kReadFailed) and appends nothing.
  void buildInstructions(std::vector<uint8_t>& out, uint32_t pushCount, uint32_t codeSize);
  // Decodes `pushCount` values at the data position and advances it.
  void decodePushData(uint32_t pushCount, std::vector<int16_t>& values);

  std::size_t dataPosition() const { return dataPosition_; }
  std::size_t codePosition() const { return codePosition_; }

private:
  // Decodes the glyphs into `glyf`, adding up the padded records' bytes in
  // `size`; with `offsets` each record stays and its end is listed, without
  // them each is let go once measured. `Out` is a byte vector, or a count
  // of the bytes that measures the records without writing them.
  template <class Out>
  bool decodeEach(std::span<const uint8_t> ctf, uint16_t numGlyphs, Out& glyf, std::vector<uint32_t>* offsets,
                  std::size_t& size);
  template <class Out>
  void decodeGlyph(ot::Reader& in, uint16_t numGlyphs, Out& glyf);
  template <class Out>
  void decodeSimpleGlyph(ot::Reader& in, int16_t contours, bool haveBox, Out& glyf);
  template <class Out>
  void decodeCompositeGlyph(ot::Reader& in, uint16_t numGlyphs, Out& glyf);
  // One glyph program as a glyf record holds it: USHORT length, then bytes.
  template <class Out>
  void appendProgram(ot::Reader& in, Out& glyf);
  // Takes one program's push values into `values` and returns its code
  // bytes, advancing both positions; throws as buildInstructions does.
  std::span<const uint8_t> takeProgram(uint32_t pushCount, uint32_t codeSize, std::vector<int16_t>& values);

  std::span<const uint8_t> data_;
  std::span<const uint8_t> code_;
  std::size_t dataPosition_ = 0;
  std::size_t codePosition_ = 0;
  std::vector<int16_t> values_;  // one program's push values while measuring
};

// Appends push instructions for `values`: the shortest sequence of
// instructions of at most 255 values each, every one PUSHB/NPUSHB when all
// its values fit a byte, else PUSHW/NPUSHW (PUSHB[k]/PUSHW[k] up to 8
// values, NPUSHB/NPUSHW from 9 on). Values that fit one instruction give
// one instruction.
void appendPushInstructions(std::span<const int16_t> values, std::vector<uint8_t>& out);
// The bytes appendPushInstructions appends for `values`, found without
// writing them.
std::size_t pushInstructionsSize(std::span<const int16_t> values);

}  // namespace eot
