#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>

namespace ku {
struct Package;
}

// The values the font information panel shows for one package: naming
// fields, credit texts and dimensions, each under a small field id. The
// class-wide tables give every field its label and arrange the fields into
// titled groups; the first record built fills them.
class kuFontInfo : public QObject {
  Q_OBJECT

 public:
  explicit kuFontInfo(const ku::Package* package);

  // The stored value; invalid when the field is absent.
  QVariant value(int id) const;
  const QMap<int, QVariant>& values() const { return values_; }
  unsigned long packageId() const { return packageId_; }

  static QMap<int, QString> fieldLabels;
  static QMap<int, QString> groupTitles;
  static QMap<int, QList<int>> groupFields;
  static void initTables();

 public slots:
  void loadFromPackage(const ku::Package* package);
  // Stores the value; signals only when the field was absent or differed.
  void setValue(int t, const QVariant& value);

 signals:
  void updatedValue(unsigned long packageID, int t);

 private:
  QMap<int, QVariant> values_;
  unsigned long packageId_ = 0;
};
