#pragma once

#include <QByteArray>
#include <QFont>

#include <cstdint>
#include <optional>
#include <string>

#include "model/package.h"

// The file behind an installed font. The platform hands out an installed
// font's tables but not its file; a target made from the tables alone could
// not read its font again once the package cache has dropped it.
struct InstalledFontFile {
  std::string path;
  // The face in its file, and the offset of that face's table directory
  // (0 for a single font).
  std::int32_t faceIndex = 0;
  std::int32_t faceOffset = 0;
};

// Asks fontconfig for the files of the font's family and takes the first
// (by path, then face) whose face has exactly this 'head' table: the same
// font, not merely one of the same name. Nothing when none has.
std::optional<InstalledFontFile> findInstalledFontFile(const QFont& font, const QByteArray& head);

// The named instance of a variable font that fontconfig lists under the
// font's family and style name, in a file whose face has this 'head' table:
// its place among the face's 'fvar' instances (from 0). Nothing when the
// style is no named instance (a static font, or the variable face itself).
std::optional<int> findInstalledNamedInstance(const QFont& font, const QByteArray& head);

// Records the file and face as the package's source, on its font and style,
// as the loader does for a font it read from that file.
void recordInstalledFontFile(const ku::Package& package, const InstalledFontFile& file);
