#pragma once

#include <istream>
#include <string>
#include <vector>

#include "model/options.h"
#include "model/package.h"
#include "postscript/type1/afmdata.h"
#include "postscript/type1/t1writer.h"

namespace t1 {

// Writes the Type 1 output profile of the package: for a path ending in
// ".pfa" the program in ASCII with the encrypted part as hex lines and the
// .afm beside it; otherwise a .pfb with the .afm, .pfm and .inf beside it.
// Every file is written under "<name>.tmp" and renamed only when all of them
// were written, so a failure leaves no file that looks complete.
// How the program is hinted: autohinting on or off and the autohinter's
// settings.
struct Type1Hinting {
  bool autohint = true;
  ku::Options::T1Autohint options;
};
bool writeType1Files(const ku::Package& package, const std::string& path, ProgressCallback progress = {},
                     std::time_t creationTime = -1, const Type1Hinting& hinting = {});
// Every file writeType1Files writes for that path: the program first, then
// its metrics files beside it (the last extension replaced).
std::vector<std::string> type1FilePaths(const std::string& path);

// Whether the path names a Type 1 font program (.pfb, .pfa, .t1).
bool isType1Path(const std::string& path);

// Reads a Type 1 font program (.pfb, .pfa, or text with a binary eexec
// part) into the package's font and style, with the metrics companions
// beside it: the .afm, else the .pfm, and after a good .afm the .inf. Their
// metrics go to the style and their kerning, scaled to the em, to the font.
// Every failure is logged with the file's name; false when no font was read.
bool readType1Files(ku::Package& package, const std::string& path, const ku::Options::T1Import& options = {});

// What a Type 1 read leaves for the naming of the style: the names of the
// font dictionary and the metrics companion's record.
struct Type1Reading {
  std::string fullName, fontName, familyName, weight;
  bool isFixedPitch = false;
  AFMData metrics;
  bool haveMetrics = false;
};
bool readType1Files(ku::Package& package, const std::string& path, const ku::Options::T1Import& options,
                    Type1Reading* reading);
// The same on a program already in a stream (joined from a Mac outline
// file); `path` names it in the log and places its companions.
bool readType1Stream(ku::Package& package, std::istream& in, const std::string& path,
                     const ku::Options::T1Import& options, Type1Reading* reading);

}  // namespace t1
