#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QList>
#include <QString>
#include <QVariant>

#include "workspace2/kusymbol.h"

// The MIME type of the clipboard form of a symbol list.
inline constexpr char kSymbolsMimeType[] = "marwick/symbols";

// Preview text: a list of symbols with its text form.
//
// Text form with escapes on: "\n" a line break, "\\" a backslash, "\u" or a
// backslash followed by hexadecimal digits a code point; "//" a slash, "/#"
// and hexadecimal digits or "/" and decimal digits a code point, "/" and any
// other word a glyph by name. A token ends at a space, tab, line break,
// backslash or slash; one space (or other code point up to U+0020) right
// after it is eaten. With escapes off every character is a symbol.
//
// The text form is cached: append, += and changes through operator[] leave
// the cache alone (a caller that changes symbols that way and asks for the
// text gets the old text); insert, remove, replace and setText empty it.
class kuSymbolList {
public:
  kuSymbolList() = default;
  kuSymbolList(const QString& text, bool escapes);
  explicit kuSymbolList(const QList<kuSymbol>& symbols);

  // Replaces every symbol by the parse of the text.
  void setText(const QString& text, bool escapes);
  // The cached text form, built when the cache is empty. The cache does not
  // remember which escape setting built it.
  QString text(bool escapes) const;
  // The text form, built now.
  QString makeText(bool escapes) const;

  qsizetype size() const { return symbols_.size(); }
  qsizetype count() const { return symbols_.size(); }
  bool isEmpty() const { return symbols_.isEmpty(); }
  const QList<kuSymbol>& symbols() const { return symbols_; }
  // Index in 0 .. size() - 1 (the caller's obligation).
  const kuSymbol& at(qsizetype index) const { return symbols_.at(index); }
  kuSymbol& operator[](qsizetype index) { return symbols_[index]; }
  const kuSymbol& operator[](qsizetype index) const { return symbols_[index]; }

  void append(const kuSymbol& symbol) { symbols_.append(symbol); }
  kuSymbolList& operator+=(const kuSymbolList& other);
  // An index below 0 prepends, one beyond the end appends.
  void insert(qsizetype index, const kuSymbol& symbol);
  // Removes up to n symbols from the index on; nothing for a negative index.
  void remove(qsizetype index, qsizetype n);
  // Symbols first .. first + n - 1 (to the end for a negative n); indexes
  // outside the list are skipped.
  kuSymbolList mid(qsizetype first, qsizetype n) const;
  // Removes n symbols at the index and inserts the replacement there; each
  // inserted symbol without a package id takes the one of the symbol that
  // stood at the index.
  void replace(qsizetype index, qsizetype n, const kuSymbolList& replacement);

  void setData(qsizetype index, int key, const QVariant& value);
  // The attribute (invalid when the symbol lacks it); the default for an
  // index outside the list.
  QVariant data(qsizetype index, int key, const QVariant& defaultValue = QVariant()) const;

  // The clipboard form as bytes, and back. Damaged or short data gives the
  // symbols read before the damage.
  QByteArray toClipboardData() const;
  static kuSymbolList fromClipboardData(const QByteArray& bytes);

  bool operator==(const kuSymbolList& other) const { return symbols_ == other.symbols_; }

private:
  friend QDataStream& operator>>(QDataStream& stream, kuSymbolList& list);

  QList<kuSymbol> symbols_;
  mutable QString cachedText_;
};

// The clipboard form: a qint32 count, then per symbol the code point
// (qint32, -1 for none), the name (QString; 0xFFFFFFFF for a null name), the
// low 32 bits of the glyph id and the package id (qint32 each), big-endian.
QDataStream& operator<<(QDataStream& stream, const kuSymbolList& list);
// Reads what another application may have put on the clipboard: a negative
// count is refused, and room is reserved only for as many symbols as the
// remaining bytes can hold; reading stops at the end of the data.
QDataStream& operator>>(QDataStream& stream, kuSymbolList& list);
