#pragma once

#include <QDataStream>
#include <QMap>
#include <QString>
#include <QVariant>

#include <cstdint>

namespace ku {
struct Package;
}

// One element of preview text: what is to be drawn, named by a Unicode code
// point, by a glyph name, or by one glyph of one font. unicode() and name()
// complete the missing half through the process-wide name table and keep
// it; the predicates read only what is stored.
class kuSymbol {
public:
  // Attribute keys.
  enum DataKey : int {
    kLayoutIndex = 0,    // int: the symbol's glyph record in the laid-out list
    kClusterOffset = 1,  // int: position inside the cluster of its glyph record
    kFontSize = 3,       // double: the symbol's own font size in pixels
    kPackageId = 4,      // unsigned: the package the symbol is shown in
  };

  // No code point (-1), a null name, no attributes, glyph id 0.
  kuSymbol() = default;
  // That code point (0 is stored as -1), its name from the name table.
  explicit kuSymbol(int codePoint);
  // That name; the code point of the name in the table, or -1.
  explicit kuSymbol(const QString& glyphName);
  // All three as given (the clipboard reader's form).
  kuSymbol(int codePoint, const QString& glyphName, std::uint64_t glyphId);
  // One glyph of a package: its name and first code point when the font has
  // a glyph with that unique id. Without a package the glyph id stays 0.
  kuSymbol(std::uint64_t glyphId, ku::Package* package);

  // The code point, derived from the name (and kept) when there is none.
  int unicode() const;
  // The name, derived from the code point (and kept) when there is none.
  QString name() const;

  int storedUnicode() const { return code_; }
  const QString& storedName() const { return name_; }

  bool isLineBreak() const;
  bool isCharacter() const;
  bool isSpace() const;
  bool hasName() const { return !name_.isEmpty(); }

  int layoutIndex() const;
  int clusterOffset() const;
  unsigned packageId() const;

  // An invalid QVariant when the attribute is absent.
  QVariant data(int key) const { return data_.value(key); }
  void setData(int key, const QVariant& value) { data_.insert(key, value); }
  bool hasData(int key) const { return data_.contains(key); }
  // A negative key removes every attribute.
  void clearData(int key);

  bool operator==(const kuSymbol& other) const = default;

  std::uint64_t gid = 0;  // unique id of one glyph in its font; only the low 32 bits count

private:
  // Filled in by unicode() and name() on first use.
  mutable int code_ = -1;
  mutable QString name_;
  QMap<int, QVariant> data_;
};

// The stream version of the clipboard form, pinned so that its bytes do not
// change with the Qt release.
inline constexpr QDataStream::Version kSymbolStreamVersion = QDataStream::Qt_6_0;

// Keeps a stream at the clipboard form's version while it lives.
class SymbolStreamVersion {
public:
  explicit SymbolStreamVersion(QDataStream& stream) : stream_(stream), saved_(stream.version()) {
    stream.setVersion(kSymbolStreamVersion);
  }
  ~SymbolStreamVersion() { stream_.setVersion(saved_); }
  SymbolStreamVersion(const SymbolStreamVersion&) = delete;
  SymbolStreamVersion& operator=(const SymbolStreamVersion&) = delete;

private:
  QDataStream& stream_;
  int saved_;
};

// Reads one symbol in the clipboard form: code point, name, glyph id,
// package id. The symbol is left as it was when the data ends or is
// damaged (the stream's status then tells).
QDataStream& operator>>(QDataStream& stream, kuSymbol& symbol);
