/*
 * Parses preview text into symbols, writes symbols back as text, edits the list, and moves it
 * through a byte form. setText walks the code points and hands the word of an escape to readToken,
 * which also consumes the delimiter; makeText has to write the same syntax for its output to parse
 * again. Both list stream operators pin the stream version before the first field, and the order
 * in which the writer puts out a symbol's fields must match the reader of a single symbol.
 */
#include "workspace2/kusymbollist.h"

#include <QBuffer>
#include <QChar>

#include <algorithm>

namespace {

// Fewest bytes one symbol takes in the clipboard form: code point, a null
// name's length word, glyph id and package id.
constexpr qint64 kMinSymbolBytes = 16;

bool endsToken(uint c) {
  return c == 0x20 || c == 0x0A || c == 0x0D || c == 0x09 || c == '\\' || c == '/' || c == 0;
}

// Collects code points from p up to the first delimiter; one code point up
// to U+0020 right after the token is skipped as its delimiter.
QString readToken(const QList<uint>& text, qsizetype& p) {
  const qsizetype start = p;
  while (p < text.size() && !endsToken(text[p])) ++p;
  QString token = QString::fromUcs4(reinterpret_cast<const char32_t*>(text.constData()) + start, p - start);
  // Only one is skipped, so a second space becomes a symbol of its own. A backslash or slash lies
  // above 0x20 and stays, since it opens the next escape: "/a/b" gives two names.
  if (p < text.size() && text[p] <= 0x20) ++p;
  return token;
}

void appendCodePoint(QString& out, int code) {
  const auto c = static_cast<char32_t>(code);
  out += QString::fromUcs4(&c, 1);
}

}  // namespace

kuSymbolList::kuSymbolList(const QString& text, bool escapes) { setText(text, escapes); }

kuSymbolList::kuSymbolList(const QList<kuSymbol>& symbols) : symbols_(symbols) {}

void kuSymbolList::setText(const QString& text, bool escapes) {
  cachedText_.clear();
  symbols_.clear();
  // The UTF-16 length is an upper bound, because each symbol uses up at least one code point.
  symbols_.reserve(text.size());
  const QList<uint> cps = text.toUcs4();
  const qsizetype n = cps.size();
  // A token read as a number gives a code point when the whole token
  // converts and fits 32 bits; otherwise nothing, the token consumed.
  auto appendNumber = [this](const QString& token, int base) {
    bool ok = false;
    const uint value = token.toUInt(&ok, base);
    if (ok) symbols_.append(kuSymbol(static_cast<int>(value)));
  };
  qsizetype p = 0;
  while (p < n) {
    const uint c = cps[p];
    // A zero in the text gives no symbol, with escapes on or off.
    if (c == 0) {
      ++p;
    } else if (!escapes) {
      symbols_.append(kuSymbol(static_cast<int>(c)));
      ++p;
    } else if (c == '\\') {
      // At the end of the text the 0 stands for "nothing follows" and matches neither 'n' nor a
      // backslash.
      const uint next = p + 1 < n ? cps[p + 1] : 0;
      if (next == 'n') {
        symbols_.append(kuSymbol(0x0A));
        p += 2;
      } else if (next == '\\') {
        symbols_.append(kuSymbol('\\'));
        p += 2;
      } else {
        // "\u0041" and "\41" alike; a backslash before a word that is no
        // hexadecimal number disappears with the word. A backslash as the
        // last code point gives nothing.
        p += next == 'u' ? 2 : 1;
        appendNumber(readToken(cps, p), 16);
      }
    } else if (c == '/') {
      if (p + 1 < n && cps[p + 1] == '/') {
        symbols_.append(kuSymbol('/'));
        p += 2;
        continue;
      }
      ++p;
      const QString token = readToken(cps, p);
      // A slash before a delimiter names nothing, but readToken may already have eaten the
      // delimiter: "/ A" gives only A.
      if (token.isEmpty()) continue;
      const QList<uint> tokenCps = token.toUcs4();
      // "/#41" and "/65" both give U+0041. The first character alone decides, so a word such as
      // "1abc" is tried as a decimal number, fails and is dropped instead of becoming a name.
      if (tokenCps.front() == '#')
        appendNumber(token.mid(1), 16);
      else if (QChar::isNumber(tokenCps.front()))
        appendNumber(token, 10);
      else
        symbols_.append(kuSymbol(token));
    } else {
      symbols_.append(kuSymbol(static_cast<int>(c)));
      ++p;
    }
  }
}

QString kuSymbolList::text(bool escapes) const {
  // Empty means "not built", so a list whose text is empty is built anew on each call.
  if (cachedText_.isEmpty()) cachedText_ = makeText(escapes);
  return cachedText_;
}

QString kuSymbolList::makeText(bool escapes) const {
  QString out;
  out.reserve(escapes ? symbols_.size() * 3 / 2 : symbols_.size());
  bool afterName = false;
  for (const kuSymbol& symbol : symbols_) {
    // This may look the name up in the table, so a symbol made from a name is written as a
    // character when the table has a code point for it. Without escapes, a symbol that has none is
    // left out.
    const int c = symbol.unicode();
    if (c != -1) {
      if (!escapes) {
        appendCodePoint(out, c);
        continue;
      }
      // The space after a name is the delimiter the parser eats.
      if (afterName) out += QLatin1Char(' ');
      // Slash and backslash are doubled because setText would read a single one as the start of an
      // escape.
      if (c == '/')
        out += QLatin1String("//");
      else if (c == '\\')
        out += QLatin1String("\\\\");
      else
        appendCodePoint(out, c);
      afterName = false;
    } else if (escapes) {
      const QString name = symbol.name();
      if (name.isEmpty()) continue;
      out += QLatin1Char('/');
      out += name;
      // Only a following character needs the space. Name x, then the character b, gives "/x b";
      // two names give "/x/y", where the slash ends the first.
      afterName = true;
    }
  }
  return out;
}

kuSymbolList& kuSymbolList::operator+=(const kuSymbolList& other) {
  symbols_ += other.symbols_;
  return *this;
}

void kuSymbolList::insert(qsizetype index, const kuSymbol& symbol) {
  cachedText_.clear();
  symbols_.insert(std::clamp<qsizetype>(index, 0, symbols_.size()), symbol);
}

void kuSymbolList::remove(qsizetype index, qsizetype n) {
  if (index < 0) return;
  cachedText_.clear();
  // The index stays put because the later symbols move down after each removal; the loop stops
  // early when the list runs out.
  for (qsizetype i = 0; i < n && index < symbols_.size(); ++i) symbols_.removeAt(index);
}

kuSymbolList kuSymbolList::mid(qsizetype first, qsizetype n) const {
  kuSymbolList result;
  // Limiting n to the list size keeps a huge n from overflowing the sum. The end is counted from
  // the unclamped first: first -1 with n 3 ends before 2 and gives symbols 0 and 1.
  const qsizetype end = n < 0 ? symbols_.size() : first + std::min<qsizetype>(n, symbols_.size());
  for (qsizetype i = std::max<qsizetype>(first, 0); i < end && i < symbols_.size(); ++i)
    result.symbols_.append(symbols_.at(i));
  return result;
}

void kuSymbolList::replace(qsizetype index, qsizetype n, const kuSymbolList& replacement) {
  cachedText_.clear();
  // Read before remove(), after which another symbol may stand at the index.
  const unsigned packageId = index >= 0 && index < symbols_.size() ? symbols_.at(index).packageId() : 0;
  if (index >= 0) remove(index, n);
  // A negative index removes nothing and inserts at the front.
  qsizetype at = std::clamp<qsizetype>(index, 0, symbols_.size());
  // Each symbol is a copy, so the package id set here does not reach the replacement list.
  for (kuSymbol symbol : replacement.symbols_) {
    if (packageId != 0 && symbol.packageId() == 0) symbol.setData(kuSymbol::kPackageId, packageId);
    insert(at++, symbol);
  }
}

void kuSymbolList::setData(qsizetype index, int key, const QVariant& value) {
  // The cached text can stay, since makeText reads only code points and names, not attributes.
  if (index >= 0 && index < symbols_.size()) symbols_[index].setData(key, value);
}

QVariant kuSymbolList::data(qsizetype index, int key, const QVariant& defaultValue) const {
  if (index < 0 || index >= symbols_.size()) return defaultValue;
  return symbols_.at(index).data(key);
}

QByteArray kuSymbolList::toClipboardData() const {
  QByteArray bytes;
  QDataStream stream(&bytes, QIODevice::WriteOnly);
  stream << *this;
  return bytes;
}

kuSymbolList kuSymbolList::fromClipboardData(const QByteArray& bytes) {
  kuSymbolList list;
  QDataStream stream(bytes);
  stream >> list;
  // The stream's status is lost here; the caller cannot tell a damaged form from a shorter list.
  return list;
}

QDataStream& operator<<(QDataStream& stream, const kuSymbolList& list) {
  const SymbolStreamVersion version(stream);
  stream << static_cast<qint32>(list.size());
  for (const kuSymbol& symbol : list.symbols()) {
    // The stored halves are written without a table lookup, so a missing code point goes out as -1
    // and a null name stays null.
    stream << static_cast<qint32>(symbol.storedUnicode());
    stream << symbol.storedName();
    stream << static_cast<qint32>(static_cast<quint32>(symbol.gid & 0xFFFFFFFFu));
    stream << static_cast<qint32>(symbol.packageId());
  }
  return stream;
}

QDataStream& operator>>(QDataStream& stream, kuSymbolList& list) {
  const SymbolStreamVersion version(stream);
  list.symbols_.clear();
  list.cachedText_.clear();
  qint32 count = 0;
  stream >> count;
  if (stream.status() != QDataStream::Ok) return stream;
  if (count < 0) {
    stream.setStatus(QDataStream::ReadCorruptData);
    return stream;
  }
  // The count comes from whoever wrote the clipboard: room only for what
  // the remaining bytes can hold.
  const QIODevice* device = stream.device();
  const qint64 available = device && !device->isSequential() ? device->bytesAvailable() : 0;
  // With 100 bytes left, a count of 1000 reserves room for 6 symbols. A sequential device reserves
  // none, and the list grows as symbols arrive.
  list.symbols_.reserve(static_cast<qsizetype>(std::min<qint64>(count, available / kMinSymbolBytes)));
  for (qint32 i = 0; i < count; ++i) {
    kuSymbol symbol;
    stream >> symbol;
    // The symbol that failed is not appended; those read before it stay in the list.
    if (stream.status() != QDataStream::Ok) break;
    list.symbols_.append(symbol);
  }
  return stream;
}
