/*
 * Completes a symbol's code point and glyph name from each other, classifies it, and reads it from
 * a stream. The name table is asked on demand by unicode() and name(), which store the answer even
 * in a const symbol; the predicates never start that lookup, so their answer can depend on whether
 * it has run. Reading collects the fields in locals and assigns the symbol only when all have
 * arrived.
 */
#include "workspace2/kusymbol.h"

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>

#include "model/font.h"
#include "model/glyph.h"
#include "model/nametable.h"
#include "model/package.h"

namespace {

// Glyph names are 8-bit text, read as Latin-1. A name made from a standard
// string is never null, only empty.
QString fromGlyphName(const std::string& name) {
  return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

std::string toGlyphName(const QString& name) { return name.toLatin1().toStdString(); }

}  // namespace

// A stored 0 would count as a line break in isLineBreak(), so it becomes -1, which leaves the name
// empty as well.
kuSymbol::kuSymbol(int codePoint) : code_(codePoint == 0 ? -1 : codePoint) { name(); }

kuSymbol::kuSymbol(const QString& glyphName)
    : code_(ku::Nametable::global().getUnicode(toGlyphName(glyphName))), name_(glyphName) {}

kuSymbol::kuSymbol(int codePoint, const QString& glyphName, std::uint64_t glyphId)
    : gid(glyphId), code_(codePoint), name_(glyphName) {}

kuSymbol::kuSymbol(std::uint64_t glyphId, ku::Package* package) {
  if (!package) return;
  // The id is kept even when the font or the glyph is not found; name and code point then stay
  // unset.
  gid = glyphId;
  if (!package->font) return;
  const ku::Glyph* glyph = package->font->findGlyphById(static_cast<std::uint32_t>(glyphId));
  if (!glyph) return;
  name_ = fromGlyphName(glyph->name);
  // A leading code point of 0 leaves -1 in place, so unicode() can still try the name.
  if (!glyph->unicodes.empty() && glyph->unicodes.front() != 0)
    code_ = static_cast<int>(glyph->unicodes.front());
}

int kuSymbol::unicode() const {
  if (code_ == -1 && !name_.isEmpty()) code_ = ku::Nametable::global().getUnicode(toGlyphName(name_));
  return code_;
}

QString kuSymbol::name() const {
  if (name_.isEmpty() && code_ != -1) name_ = fromGlyphName(ku::Nametable::global().getName(code_));
  return name_;
}

bool kuSymbol::isLineBreak() const {
  // A symbol with a glyph id is never a break, whatever its code point.
  return gid == 0 && (code_ == 0 || code_ == 0x0A || code_ == 0x0D || code_ == 0x2028 || code_ == 0x2029);
}

bool kuSymbol::isCharacter() const {
  if (code_ == -1) return false;
  if (gid != 0) return true;
  return !isLineBreak();
}

bool kuSymbol::isSpace() const { return code_ == 0x20 || code_ == 0xA0 || name_ == QLatin1String("space"); }

int kuSymbol::layoutIndex() const { return data_.value(kLayoutIndex, -1).toInt(); }

int kuSymbol::clusterOffset() const { return data_.value(kClusterOffset, 0).toInt(); }

unsigned kuSymbol::packageId() const { return data_.value(kPackageId, 0u).toUInt(); }

void kuSymbol::clearData(int key) {
  if (key < 0)
    data_.clear();
  else
    data_.remove(key);
}

namespace {

// Whether the byte count in front of the name (whoever wrote the clipboard
// chose it) fits in what is left of the data: Qt would allocate for the
// whole count, up to 4 GB, before finding the data short.
bool nameFits(QDataStream& stream) {
  QIODevice* device = stream.device();
  if (!device || device->isSequential()) return true;
  const QByteArray head = device->peek(4);
  if (head.size() < 4) return true;  // the read itself reports the short data
  quint32 bytes = 0;
  for (int i = 0; i < 4; ++i) {
    const int at = stream.byteOrder() == QDataStream::BigEndian ? i : 3 - i;
    bytes = (bytes << 8) | static_cast<quint8>(head[at]);
  }
  // All ones marks a null string, with no text bytes after it. Otherwise the text must fit behind
  // its own length word: a count of 8 needs 12 available bytes.
  return bytes == 0xFFFFFFFFu || bytes <= static_cast<quint64>(device->bytesAvailable()) - 4;
}

}  // namespace

QDataStream& operator>>(QDataStream& stream, kuSymbol& symbol) {
  const SymbolStreamVersion version(stream);
  qint32 code = -1;
  QString name;
  qint32 glyphId = 0;
  qint32 packageId = 0;
  stream >> code;
  if (stream.status() == QDataStream::Ok && !nameFits(stream)) {
    stream.setStatus(QDataStream::ReadCorruptData);
    return stream;
  }
  if (stream.status() == QDataStream::Ok) stream >> name;
  if (stream.status() == QDataStream::Ok) stream >> glyphId;
  if (stream.status() == QDataStream::Ok) stream >> packageId;
  if (stream.status() != QDataStream::Ok) return stream;
  // The step through quint32 prevents sign extension to 64 bits: a glyph id read as -1 becomes
  // 0xFFFFFFFF.
  symbol = kuSymbol(code, name, static_cast<quint32>(glyphId));
  if (packageId != 0) symbol.setData(kuSymbol::kPackageId, static_cast<unsigned>(static_cast<quint32>(packageId)));
  return stream;
}
