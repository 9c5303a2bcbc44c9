#include "workspace2/kusymbol.h"
#include "workspace2/kusymbollist.h"

#include <QBuffer>
#include <QDataStream>

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "glyphfixtures.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

// "U+0041" for a symbol with a stored code point, "/name" for one known by
// name only, "-" for one with neither; space-separated.
std::string describe(const kuSymbolList& list) {
  std::string out;
  for (const kuSymbol& s : list.symbols()) {
    if (!out.empty()) out += ' ';
    if (s.storedUnicode() != -1)
      out += QString::asprintf("U+%04X", static_cast<unsigned>(s.storedUnicode())).toStdString();
    else if (!s.storedName().isEmpty())
      out += "/" + s.storedName().toStdString();
    else
      out += "-";
  }
  return out;
}

std::string hex(const QByteArray& bytes) { return bytes.toHex(' ').toStdString(); }

}  // namespace

TEST(KuSymbolList, ParsesTheTextFormWithEscapes) {
  struct Case {
    QString text;
    const char* symbols;
  };
  const Case cases[] = {
      {"", ""},
      {"a//b", "U+0061 U+002F U+0062"},
      {"x\\ny", "U+0078 U+000A U+0079"},
      {"\\u0041 B", "U+0041 U+0042"},    // the space after a token is eaten
      {"\\u0041  B", "U+0041 U+0020 U+0042"},  // only one
      {"/f_f_i x", "/f_f_i U+0078"},
      {"/#263A", "U+263A"},
      {"/9731", "U+2603"},
      {"\\41", "U+0041"},
      {"\\t", ""},                  // no hexadecimal number: gone with its word
      {"/#zz x", "U+0078"},         // an invalid number appends nothing
      {"/#FFFFFFFFF", ""},          // does not fit 32 bits
      {"a/", "U+0061"},             // a trailing slash is an empty token
      {"a//", "U+0061 U+002F"},
      {"\\\\", "U+005C"},
      {"ab\\", "U+0061 U+0062"},    // a trailing backslash gives nothing
      {"/A", "U+0041"},             // a name the table knows gets its code point
      {"/f_f/f_f\tz", "/f_f /f_f U+007A"},
      {QString::fromUcs4(U"\U0001F600/#1F600"), "U+1F600 U+1F600"},
      {QString(QChar(0)) + "a", "U+0061"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(describe(kuSymbolList(c.text, true)), c.symbols);
  }
}

TEST(KuSymbolList, WithoutEscapesEveryCharacterIsASymbol) {
  EXPECT_EQ(describe(kuSymbolList("a/\\n", false)), "U+0061 U+002F U+005C U+006E");
  EXPECT_EQ(describe(kuSymbolList(QString(3, QChar(0)), false)), "");
}

TEST(KuSymbolList, TextFormAndRoundTrips) {
  struct Case {
    const char* name;
    QList<kuSymbol> symbols;
    QString escaped;
    QString plain;
  };
  const Case cases[] = {
      {"a name between characters", {kuSymbol('A'), kuSymbol(QString("f_f")), kuSymbol('B')}, "A/f_f B", "AB"},
      {"slash and backslash", {kuSymbol('/'), kuSymbol('\\')}, "//\\\\", "/\\"},
      {"a line break and a name at the end", {kuSymbol('x'), kuSymbol(0x0A), kuSymbol(QString("f_f"))},
       "x\n/f_f", "x\n"},
      {"characters beyond the basic plane", {kuSymbol(0x1F600), kuSymbol(QString("a.alt")), kuSymbol(0x1F600)},
       QString::fromUcs4(U"\U0001F600/a.alt \U0001F600"), QString::fromUcs4(U"\U0001F600\U0001F600")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const kuSymbolList list(c.symbols);
    EXPECT_EQ(list.makeText(true), c.escaped);
    EXPECT_EQ(list.makeText(false), c.plain);
    EXPECT_EQ(describe(kuSymbolList(c.escaped, true)), describe(list));
  }
  // A name the text form cannot carry: it reads back as something else.
  const kuSymbolList digits(QList<kuSymbol>{kuSymbol(QString("1abc"))});
  EXPECT_NE(describe(kuSymbolList(digits.makeText(true), true)), describe(digits));
}

// Random escaped text: once read and written, the text form is stable (a
// second reading gives the same symbols and the same text), so nothing
// the writer puts out is read as something else.
TEST(KuSymbolList, TextFormIsStableAfterOneRoundTrip) {
  const char32_t alphabet[] = {'\\', '/', '#', 'u', 'n', 'f', '_', 'A', '1', '9', ' ', ' ', '\t', '\n', 0,
                               0xE9, 0x1F600, 0xB2 /* a number, not a digit */};
  std::mt19937 random(8110);
  for (int round = 0; round < 3000; ++round) {
    std::u32string text(random() % 24, U' ');
    for (char32_t& c : text) c = alphabet[random() % std::size(alphabet)];
    const QString input = QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size()));
    const QString once = kuSymbolList(input, true).makeText(true);
    const kuSymbolList reread(once, true);
    ASSERT_EQ(reread.makeText(true), once) << input.toStdString();
    ASSERT_EQ(describe(kuSymbolList(reread.makeText(true), true)), describe(reread)) << input.toStdString();
  }
}

TEST(KuSymbol, CodePointAndNameCompleteEachOtherOnFirstUse) {
  kuSymbol byName(-1, "A", 0);
  EXPECT_EQ(byName.storedUnicode(), -1);
  EXPECT_EQ(byName.unicode(), 0x41);
  EXPECT_EQ(byName.storedUnicode(), 0x41);
  EXPECT_EQ(kuSymbolList(QList<kuSymbol>{kuSymbol(-1, "A", 0)}).makeText(true), "A");

  kuSymbol byCode(0x41, QString(), 0);
  EXPECT_TRUE(byCode.storedName().isNull());
  EXPECT_EQ(byCode.name(), "A");
  EXPECT_EQ(byCode.storedName(), "A");

  EXPECT_EQ(kuSymbol(0xE000).name(), "uniE000");
  EXPECT_EQ(kuSymbol(0x1F600).name(), "u1F600");
  EXPECT_EQ(kuSymbol(QString("nosuchname")).unicode(), -1);
  EXPECT_EQ(kuSymbol(0).storedUnicode(), -1);
  EXPECT_TRUE(kuSymbol(0).storedName().isNull());
  EXPECT_EQ(kuSymbol(0, QString(), 0).storedUnicode(), 0);
}

TEST(KuSymbol, GlyphOfAPackage) {
  ku::Package package = fixtures::makePackage();
  ku::Glyph* a = fixtures::addGlyph(package, "A");
  a->unicodes = {0x41, 0x391};
  ku::Glyph* zero = fixtures::addGlyph(package, "zerocode");
  zero->unicodes = {0};
  package.font->rebuildGlyphMaps();

  const kuSymbol symbol(a->uniqueId, &package);
  EXPECT_EQ(symbol.gid, a->uniqueId);
  EXPECT_EQ(symbol.storedName(), "A");
  EXPECT_EQ(symbol.storedUnicode(), 0x41);
  EXPECT_EQ(kuSymbol(zero->uniqueId, &package).storedUnicode(), -1);
  const kuSymbol unknown(a->uniqueId + 12345, &package);
  EXPECT_EQ(unknown.gid, a->uniqueId + 12345);
  EXPECT_TRUE(unknown.storedName().isNull());
  EXPECT_EQ(kuSymbol(a->uniqueId, nullptr).gid, 0u);
}

TEST(KuSymbol, Predicates) {
  struct Case {
    kuSymbol symbol;
    bool lineBreak;
    bool character;
    bool space;
  };
  const Case cases[] = {
      {kuSymbol(0x0A), true, false, false},       {kuSymbol(0x2029), true, false, false},
      {kuSymbol(0, QString(), 0), true, false, false}, {kuSymbol(0x0A, QString(), 5), false, true, false},
      {kuSymbol(0x20), false, true, true},         {kuSymbol(0xA0), false, true, true},
      {kuSymbol(QString("space")), false, true, true}, {kuSymbol(-1, "space", 0), false, false, true},
      {kuSymbol(QString("f_f")), false, false, false}, {kuSymbol('A'), false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.symbol.storedUnicode() << ' ' << c.symbol.storedName().toStdString());
    EXPECT_EQ(c.symbol.isLineBreak(), c.lineBreak);
    EXPECT_EQ(c.symbol.isCharacter(), c.character);
    EXPECT_EQ(c.symbol.isSpace(), c.space);
  }
}

TEST(KuSymbolList, CachedTextIsLeftAloneByAppendAndIndexedChanges) {
  kuSymbolList list("ab", false);
  EXPECT_EQ(list.text(false), "ab");
  list.append(kuSymbol('c'));
  list += kuSymbolList("d", false);
  list[0] = kuSymbol('z');
  EXPECT_EQ(list.text(false), "ab");  // the old text, by design
  list.insert(99, kuSymbol('e'));     // beyond the end: appended
  EXPECT_EQ(list.text(false), "zbcde");
  list.remove(-1, 2);
  EXPECT_EQ(list.text(false), "zbcde");
  list.remove(3, 10);
  EXPECT_EQ(list.text(false), "zbc");
  list.insert(-5, kuSymbol('y'));  // before the start: prepended
  EXPECT_EQ(list.text(false), "yzbc");
}

TEST(KuSymbolList, MidDataAndReplace) {
  const kuSymbolList abc("abc", false);
  EXPECT_EQ(abc.mid(1, -1).makeText(false), "bc");
  EXPECT_EQ(abc.mid(-1, 2).makeText(false), "a");
  EXPECT_EQ(abc.mid(5, 1).makeText(false), "");
  EXPECT_EQ(abc.data(7, kuSymbol::kFontSize, 12.0), QVariant(12.0));
  EXPECT_FALSE(abc.data(0, kuSymbol::kFontSize, 12.0).isValid());

  // Replacement text takes the package of the text it replaces.
  kuSymbolList list("abc", false);
  list.setData(1, kuSymbol::kPackageId, 7u);
  kuSymbolList replacement("XY", false);
  replacement.setData(1, kuSymbol::kPackageId, 9u);
  list.replace(1, 1, replacement);
  EXPECT_EQ(list.text(false), "aXYc");
  EXPECT_EQ(list.at(1).packageId(), 7u);
  EXPECT_EQ(list.at(2).packageId(), 9u);
  EXPECT_EQ(list.at(3).packageId(), 0u);
  list.replace(-3, 2, kuSymbolList("12", false));
  EXPECT_EQ(list.text(false), "12aXYc");
}

TEST(KuSymbolList, ClipboardBytes) {
  kuSymbolList list;
  list.append(kuSymbol(-1, QString(), 0));
  list.append(kuSymbol(0x41, "A", 0x100000005ull));
  list.append(kuSymbol(0x42, "", 0));
  list.setData(1, kuSymbol::kPackageId, 7u);
  const QByteArray bytes = list.toClipboardData();
  EXPECT_EQ(hex(bytes),
            "00 00 00 03 "
            "ff ff ff ff ff ff ff ff 00 00 00 00 00 00 00 00 "  // no code point, null name
            "00 00 00 41 00 00 00 02 00 41 00 00 00 05 00 00 00 07 "
            "00 00 00 42 00 00 00 00 00 00 00 00 00 00 00 00");  // an empty name is not null
  const kuSymbolList back = kuSymbolList::fromClipboardData(bytes);
  ASSERT_EQ(back.size(), 3);
  EXPECT_TRUE(back.at(0).storedName().isNull());
  EXPECT_EQ(back.at(1).gid, 5u);
  EXPECT_EQ(back.at(1).packageId(), 7u);
  EXPECT_FALSE(back.at(2).storedName().isNull());
  EXPECT_EQ(back.toClipboardData(), bytes);

  // The caller's stream keeps its own version; the bytes do not change with it.
  QByteArray viaStream;
  QDataStream stream(&viaStream, QIODevice::WriteOnly);
  stream.setVersion(QDataStream::Qt_4_0);
  stream << list;
  EXPECT_EQ(stream.version(), QDataStream::Qt_4_0);
  EXPECT_EQ(viaStream, bytes);
}

TEST(KuSymbolList, ClipboardReaderStopsAtDamage) {
  struct Case {
    const char* name;
    QByteArray bytes;
    const char* symbols;
  };
  const QByteArray one = QByteArray::fromHex("00000041ffffffff0000000000000000");
  const Case cases[] = {
      {"negative count", QByteArray::fromHex("ffffffff") + one, ""},
      {"count beyond the data", QByteArray::fromHex("7fffffff") + one, "U+0041"},
      {"cut inside a name", QByteArray::fromHex("00000002") + one + QByteArray::fromHex("00000042000000100041"), "U+0041"},
      {"a name longer than the data", QByteArray::fromHex("0000000100000042fffffffe0041"), ""},
      {"odd name length", QByteArray::fromHex("00000001000000420000000300410041"), ""},
      {"cut inside the count", QByteArray::fromHex("0000"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(describe(kuSymbolList::fromClipboardData(c.bytes)), c.symbols);
  }
  // Reading replaces what the list held.
  kuSymbolList list("abc", false);
  QDataStream stream(QByteArray::fromHex("00000000"));
  stream >> list;
  EXPECT_TRUE(list.isEmpty());
}

// Whatever another application put on the clipboard: no crash, no
// allocation driven by the count, never more symbols than the bytes hold.
TEST(KuSymbolList, RandomClipboardData) {
  std::mt19937 random(35);
  for (int round = 0; round < 10000; ++round) {
    QByteArray bytes(static_cast<qsizetype>(random() % 96), Qt::Uninitialized);
    for (char& b : bytes) b = static_cast<char>(random());
    // Often a plausible small count or name length, so reading goes deep.
    if (bytes.size() >= 4 && random() % 2) bytes[0] = bytes[1] = bytes[2] = 0;
    if (bytes.size() >= 12 && random() % 2) bytes[8] = bytes[9] = bytes[10] = 0;
    const kuSymbolList list = kuSymbolList::fromClipboardData(bytes);
    ASSERT_LE(list.size() * 16, bytes.size()) << hex(bytes);
  }
}

}}  // namespace KESTREL_UNITY_ID
