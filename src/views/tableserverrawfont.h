#pragma once

#include <QByteArray>
#include <QFont>
#include <QList>

#include <vector>

#include "model/package.h"
#include "opentype/sfnt/tableserver.h"

class QRawFont;
namespace io {
class Parser;
struct ImportOptions;
}

namespace ot {

// The sfnt tables of an installed font, as the platform hands them out one
// by one. The bytes of the last table asked for stay alive until the next
// request or the server's end.
class TableServerRawFont : public TableServer {
 public:
  // The raw font is not owned and must outlive the server.
  explicit TableServerRawFont(QRawFont* font) : font_(font) {}
  virtual ~TableServerRawFont() = default;

  const uint8_t* getTable(const Tag& tag, uint32_t& length) override;
  bool hasTable(const Tag& tag) override;

 private:
  QRawFont* font_;
  QByteArray last_;
};

}  // namespace ot

// Reads one installed font through its sfnt tables into the loader. The
// file fontconfig names for it (the same 'head' table) is recorded as its
// source, so that the font can be read again from there; without one it
// keeps no path. A font without valid raw data or without sfnt tables adds
// nothing (the latter with a log line naming it). True when it was read.
bool readInstalledFont(const QFont& font, io::ImportOptions* options, io::Parser& loader);

// Reads installed fonts through their sfnt tables into packages appended to
// out. A font without valid raw data is skipped; one without sfnt tables (an
// installed Type 1 font, say) gets a log line naming it, and the others are
// still read. Returns how many packages were added.
int readInstalledFonts(const QList<QFont>& fonts, io::ImportOptions* options, std::vector<ku::Package>& out);
