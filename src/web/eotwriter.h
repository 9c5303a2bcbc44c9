#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "model/options.h"
#include "model/package.h"
#include "opentype/sfnt/fontfile.h"

namespace eot {

// What eot::Writer::write is asked for.
struct Options {
  ku::Options::OpenType openType;  // the OpenType export of the package
  bool compress = true;            // MicroType Express
  bool obfuscate = true;           // XOR with 0x50
};

// Writes one font as an Embedded OpenType file (header version
// 0x00020001). The main road exports a package as a TrueType-flavoured
// sfnt (also saved as the kit's .ttf when a path is given), compresses it
// with MicroType Express and obfuscates it; a font too large for MicroType
// Express's 24-bit blocks is stored uncompressed instead, with a log line.
// The other road wraps an sfnt read from an input stream.
class Writer {
public:
  Writer(ot::ProgressCallback progress, std::string ttfPath, ku::Package* package, std::ostream* output,
         std::istream* input = nullptr);
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  virtual ~Writer() = default;

  // A package or an input, and an output in a good state.
  virtual bool ready() const;

  // Writes the EOT. False when it was not written: nothing then reached the
  // output. Refusals and failures are logged ("Error while creating EOT
  // package: 1 EOT font does not allow embedding." for fsType restricted
  // licence embedding, code 2 for bitmap-only embedding, name tables the
  // format cannot carry, the codec's failures, ot::Exception codes such as
  // 34 when the progress callback stops the work).
  bool write(const Options& options, const std::vector<std::string>& rootStrings);

  ot::ProgressCallback progress;
  std::string ttfPath;
  ku::Package* package = nullptr;
  std::ostream* output = nullptr;
  std::istream* input = nullptr;
  // Whether the last write saved the TrueType font at ttfPath (it does so
  // before the embedding checks, so also when the EOT itself is refused).
  bool ttfWritten = false;

private:
  bool writeUnchecked(const Options& options, const std::vector<std::string>& rootStrings);
};

// Writes `package` as an EOT file at `path` through "<path>.tmp", renamed
// when the writer succeeded and removed otherwise, so a failed EOT never
// stays on disk. The writer's result; `ttfWritten`, when given, gets
// whether the TrueType font was saved at `ttfPath`.
bool writeEotFile(ku::Package& package, const std::string& path, const Options& options,
                  const std::string& ttfPath = {}, ot::ProgressCallback progress = {}, bool* ttfWritten = nullptr);

}  // namespace eot
