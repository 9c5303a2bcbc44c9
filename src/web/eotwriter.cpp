/*
 * Builds an EOT file from a package or from a ready sfnt. The sfnt is first brought into memory,
 * the header takes its fields from it, and fonts that may not or cannot be embedded are refused.
 * The font data is then packed if asked for, scrambled if asked for, and written behind the
 * header. Since the header carries the final size of the data, nothing goes to the output before
 * all of this is done. Failures travel as exceptions up to the public write call, which logs them
 * and returns false.
 */
#include "web/eotwriter.h"

#include <fstream>
#include <sstream>
#include <string_view>

#include "model/programlog.h"
#include "otcore/exception.h"
#include "opentype/export/writer.h"
#include "web/eotexception.h"
#include "web/eotheader.h"
#include "web/eotmtxwriter.h"

namespace eot {

namespace {

constexpr std::size_t kCopyChunk = 65536;

// Refuses fonts whose licence does not allow embedding them this way.
void checkEmbedding(uint16_t fsType) {
  // Refuses only when 0x0002 stands alone among these three bits. An fsType of 0x0006 or 0x000A
  // also carries a more permissive bit and passes.
  if ((fsType & 0x000E) == 0x0002) throw Exception(Exception::kEotFailure, "EOT font does not allow embedding.");
  if (fsType & 0x0200)
    throw Exception(Exception::kReadFailed, "Unsupported (EOT font requires bitmap embedding).");
}

// Whether an sfnt's 'glyf' table holds any glyph outline: a bitmap-only
// font is written with a glyf of filler bytes only, which EOT decoders
// refuse.
bool hasGlyphOutlines(std::string_view sfnt) {
  if (sfnt.size() < 12) return false;
  // Both readers are big-endian and give 0 for bytes past the end, so a truncated directory needs
  // no further checks here.
  auto u16 = [&](std::size_t at) { return at + 2 <= sfnt.size() ? uint16_t(uint8_t(sfnt[at]) << 8 | uint8_t(sfnt[at + 1])) : 0; };
  auto u32 = [&](std::size_t at) { return uint32_t(u16(at)) << 16 | u16(at + 2); };
  const uint16_t tables = u16(4);
  for (std::size_t k = 0; k < tables; ++k) {
    const std::size_t record = 12 + 16 * k;
    if (record + 16 > sfnt.size()) break;
    // The length is the last field of the 16-byte record. Up to 4 bytes count as filler; a CFF
    // table counts as outlines whatever its length.
    if (sfnt.compare(record, 4, "glyf") == 0) return u32(record + 12) > 4;
    if (sfnt.compare(record, 4, "CFF ") == 0) return true;
  }
  return false;
}

}  // namespace

// The three pointers are borrowed: package and streams must outlive the writer.
Writer::Writer(ot::ProgressCallback progress, std::string ttfPath, ku::Package* package, std::ostream* output,
               std::istream* input)
    : progress(std::move(progress)), ttfPath(std::move(ttfPath)), package(package), output(output), input(input) {}

bool Writer::ready() const {
  if (!package && !input) return false;
  if (!output) return false;
  return output->good();
}

// Only the two exception types of the font code become false; others, such as std::bad_alloc,
// reach the caller.
bool Writer::write(const Options& options, const std::vector<std::string>& rootStrings) {
  try {
    return writeUnchecked(options, rootStrings);
  } catch (const Exception& e) {
    e.print();
  } catch (const ot::Exception& e) {
    // Code 34 when the progress callback stopped the work.
    e.print();
  }
  return false;
}

bool Writer::writeUnchecked(const Options& options, const std::vector<std::string>& rootStrings) {
  ttfWritten = false;
  if (!ready()) return false;
  // Asking for compression selects the package even when an input stream is given; the stream is
  // used only for uncompressed output.
  const bool fromPackage = options.compress || !input;
  if (fromPackage && (!package || !package->font || !package->style)) return false;

  std::stringstream buffer(std::ios::in | std::ios::out | std::ios::binary);
  EOT_Header header;
  header.Flags = (options.compress ? kFlagCompressed : 0) | (options.obfuscate ? kFlagXor : 0);
  for (const std::string& root : rootStrings) header.addRootString(root);

  std::string fontData;
  if (fromPackage) {
    ot::Writer writer(package->font.get(), package->style.get(), &buffer, progress);
    if (!writer.ready() || !writer.write(options.openType)) return false;
    // A copy: the buffer keeps its own bytes, from which the compressor reads the font again
    // below.
    std::string sfnt = buffer.str();
    if (!header.readFont({reinterpret_cast<const uint8_t*>(sfnt.data()), sfnt.size()}))
      throw Exception(Exception::kEotFailure, Exception::kNoFontData);
    // The kit's .ttf goes through a temporary file too: a full disk must
    // not leave a truncated font that the style sheet would then name.
    if (!ttfPath.empty()) {
      ttfWritten = ot::writeThroughTemporary(ttfPath, [&](std::iostream& ttf) {
        ttf.write(sfnt.data(), std::streamsize(sfnt.size()));
        return true;
      });
    }
    checkEmbedding(header.fsType);
    if (!hasGlyphOutlines(sfnt))
      throw Exception(Exception::kEotFailure,
                      "The font has no outlines (its glyphs are bitmaps only), which EOT cannot carry.");
    bool packed = false;
    if (options.compress) {
      ot::FontFile file(&buffer);
      file.read();
      std::vector<uint8_t> bytes;
      // fontData is filled only after the packer has finished, so a failure midway leaves nothing
      // of its partial output, and sfnt is still whole for the fallback.
      try {
        MtxWriter(progress).write(file, bytes);
        fontData.assign(bytes.begin(), bytes.end());
        packed = true;
      } catch (const Exception& e) {
        // MicroType Express sizes its blocks in 24 bits: a font whose
        // glyph data passes 16 MB (a full Unicode bitmap-style face) cannot
        // be put in it, but is still an EOT font stored as it stands.
        if (e.code != Exception::kTooLarge) throw;
        logLine("EOT: written without MicroType Express compression, which cannot hold this font (" + e.message +
                ")");
      }
    }
    if (!packed) {
      // The flag was set from the options and must match what is really stored. sfnt is not needed
      // after this, so its bytes are moved.
      header.Flags &= ~kFlagCompressed;
      fontData = std::move(sfnt);
    }
  } else {
    input->seekg(0, std::ios::end);
    const std::streamoff size = input->tellg();
    input->seekg(0);
    // tellg reports failure as -1, which has to be caught before the casts to an unsigned size
    // below.
    if (size < 0) throw ot::Exception(ot::Exception::kReadFailed);
    std::vector<char> chunk(kCopyChunk);
    while (input->good() && fontData.size() < std::size_t(size)) {
      input->read(chunk.data(), std::streamsize(std::min<std::size_t>(chunk.size(), std::size_t(size) - fontData.size())));
      fontData.append(chunk.data(), std::size_t(input->gcount()));
      if (input->gcount() == 0) break;
    }
    // The loop ends early on a short read or a stream error; a partial font must not be wrapped.
    if (fontData.size() != std::size_t(size)) throw ot::Exception(ot::Exception::kReadFailed);
    if (!header.readFont({reinterpret_cast<const uint8_t*>(fontData.data()), fontData.size()}))
      throw Exception(Exception::kEotFailure, Exception::kNoFontData);
    checkEmbedding(header.fsType);
  }
  if (fontData.size() > 0xFFFFFFFFu - 0x20000) throw Exception(Exception::kTooLarge, "The font is too large for EOT.");
  // Done in place and after the header has read its fields, which it needs from the plain bytes.
  if (options.obfuscate) xorBuffer(reinterpret_cast<uint8_t*>(fontData.data()), fontData.size());
  header.put(*output, int64_t(fontData.size()));
  output->write(fontData.data(), std::streamsize(fontData.size()));
  // Flushing first lets errors that were still hidden in the stream's buffer show up in the test
  // below.
  output->flush();
  if (!output->good()) throw ot::Exception(ot::Exception::kWriteFailed);
  return true;
}

bool writeEotFile(ku::Package& package, const std::string& path, const Options& options, const std::string& ttfPath,
                  ot::ProgressCallback progress, bool* ttfWritten) {
  bool ttf = false;
  const bool ok = ot::writeThroughTemporary(path, [&](std::iostream& out) {
    Writer writer(std::move(progress), ttfPath, &package, &out);
    const bool written = writer.write(options, {});
    ttf = writer.ttfWritten;
    return written;
  });
  // Passed on even when the EOT failed, since the TrueType font may have been saved all the same.
  if (ttfWritten) *ttfWritten = ttf;
  return ok;
}

}  // namespace eot
