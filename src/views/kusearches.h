#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <vector>

class kuSymbolList;
namespace ku {
class Font;
class Glyph;
struct Package;
}  // namespace ku

// One kind of glyph search: what the glyph map's filter offers for a text,
// and which glyphs of a font fit it. Some kinds supply a fixed list of
// characters instead of filtering the font.
class KuSearchAbstract : public QObject {
  Q_OBJECT

 public:
  explicit KuSearchAbstract(QObject* parent = nullptr) : QObject(parent) {}

  virtual QString category() const = 0;
  virtual QString name() const { return name_; }
  virtual QString title() const = 0;
  virtual QString status() const { return QString(); }
  virtual int id() const { return 0; }
  virtual int parameter() const { return 0; }
  virtual int categoryPriority() const { return 0; }
  virtual int arrange() const { return 0; }
  virtual void setSearch(const QString& text) { search_ = text; }
  virtual QString search() const { return search_; }
  // Whether the kind is offered for the search text at all.
  virtual bool nameMatch() const { return name_.contains(search_, Qt::CaseInsensitive); }
  // Whether some glyph of the package's font fits (stops at the first).
  virtual bool packageFits(const ku::Package* package);
  virtual bool fits(const ku::Glyph*) { return false; }
  // Fills the fixed character list of the kind; false when it has none.
  virtual bool list(kuSymbolList&) { return false; }

 protected:
  QString name_;
  QString search_;
};

class KuSearchString : public KuSearchAbstract {
  Q_OBJECT
 public:
  explicit KuSearchString(QObject* parent = nullptr) : KuSearchAbstract(parent) {}
  QString category() const override;
  QString title() const override;
  QString status() const override;
  int id() const override { return 1; }
  int arrange() const override { return 4; }
  void setSearch(const QString& text) override;
  bool nameMatch() const override { return true; }
  bool fits(const ku::Glyph* glyph) override;
  bool list(kuSymbolList& out) override;

 private:
  std::vector<char32_t> codePoints_;
};

class KuSearchNameContains : public KuSearchAbstract {
  Q_OBJECT
 public:
  explicit KuSearchNameContains(QObject* parent = nullptr) : KuSearchAbstract(parent) {}
  QString category() const override;
  QString title() const override;
  QString status() const override;
  int id() const override { return 2; }
  bool nameMatch() const override { return true; }
  bool fits(const ku::Glyph* glyph) override;
};

class KuSearchNameMatches : public KuSearchNameContains {
  Q_OBJECT
 public:
  explicit KuSearchNameMatches(QObject* parent = nullptr) : KuSearchNameContains(parent) {}
  QString title() const override;
  QString status() const override;
  int id() const override { return 3; }
  bool fits(const ku::Glyph* glyph) override;
};

class KuSearchNameStartsFrom : public KuSearchNameContains {
  Q_OBJECT
 public:
  explicit KuSearchNameStartsFrom(QObject* parent = nullptr) : KuSearchNameContains(parent) {}
  QString title() const override;
  QString status() const override;
  int id() const override { return 4; }
  bool fits(const ku::Glyph* glyph) override;
};

class KuSearchAdvanceLess : public KuSearchNameContains {
  Q_OBJECT
 public:
  explicit KuSearchAdvanceLess(QObject* parent = nullptr) : KuSearchNameContains(parent) {}
  QString category() const override;
  QString title() const override;
  QString status() const override;
  int id() const override { return 5; }
  // Offered only when the text reads as a number in the C format.
  bool nameMatch() const override;
  bool fits(const ku::Glyph* glyph) override;

 protected:
  bool number(double& value) const;
};

class KuSearchAdvanceMore : public KuSearchAdvanceLess {
  Q_OBJECT
 public:
  explicit KuSearchAdvanceMore(QObject* parent = nullptr) : KuSearchAdvanceLess(parent) {}
  QString title() const override;
  QString status() const override;
  int id() const override { return 6; }
  bool fits(const ku::Glyph* glyph) override;
};

class KuSearchUnicodeNameContains : public KuSearchNameContains {
  Q_OBJECT
 public:
  explicit KuSearchUnicodeNameContains(QObject* parent = nullptr) : KuSearchNameContains(parent) {}
  QString category() const override;
  QString title() const override;
  QString status() const override;
  int id() const override { return 7; }
  bool fits(const ku::Glyph* glyph) override;
};

class KuSearchCategory : public KuSearchAbstract {
  Q_OBJECT
 public:
  // number: the general category in ICU's numbering (0-29).
  explicit KuSearchCategory(int number, QObject* parent = nullptr);
  QString category() const override;
  QString title() const override { return name_; }
  QString status() const override;
  int id() const override { return 8; }
  int parameter() const override { return number_; }
  bool nameMatch() const override;
  bool fits(const ku::Glyph* glyph) override;

 private:
  int number_;
};

class KuSearchCodepage : public KuSearchAbstract {
  Q_OBJECT
 public:
  explicit KuSearchCodepage(int index, QObject* parent = nullptr);
  QString category() const override;
  QString title() const override { return name_; }
  QString status() const override;
  int id() const override { return 9; }
  int parameter() const override { return index_; }
  int arrange() const override { return 4; }
  bool nameMatch() const override;
  bool fits(const ku::Glyph* glyph) override;
  // The characters of bytes 32-255, also those the font lacks.
  bool list(kuSymbolList& out) override;

 private:
  const int* table_;
  int index_;
};

// The registry of search templates: offers, sorts and clones them.
class KuSearches : public QObject {
  Q_OBJECT

 public:
  explicit KuSearches(QObject* parent = nullptr);
  ~KuSearches() override;

  // Appends the templates offered for the text (set to it), sorted; returns
  // the size of out. A caller keeping one past the next search clones it.
  int search(const QString& text, const ku::Package* package, QList<KuSearchAbstract*>& out);
  const QList<KuSearchAbstract*>& templates() const { return templates_; }

  static KuSearchAbstract* create(int id, int parameter, QObject* parent);
  static KuSearchAbstract* clone(const KuSearchAbstract* search);

 private:
  QList<KuSearchAbstract*> templates_;
};

// One property of a glyph for the views (name, code points, Unicode name,
// advance, side bearings); invalid when the glyph has none.
QVariant glyphProperty(const ku::Glyph* glyph, ku::Font* font, int kind);

// Whether some word of the text (split at runs of white space, empty words
// kept) starts with the search text, ignoring case.
bool someWordStartsWith(const QString& text, const QString& search);
