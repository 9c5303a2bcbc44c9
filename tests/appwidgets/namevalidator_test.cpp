/*
 * Checks the pattern for names at three levels: the expression itself compiles, the validator
 * built from it sorts whole strings into states, and a line edit using it filters typed keys.
 */
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTest>

#include <gtest/gtest.h>

#include "appwidgets/namevalidator.h"
#include "widgetsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

TEST(NameValidator, PatternIsValid) {
  EXPECT_TRUE(namePattern().isValid()) << namePattern().errorString().toStdString();
}

TEST(NameValidator, AcceptsNameCharactersOnly) {
  const struct {
    const char16_t* text;
    QValidator::State state;
  } cases[] = {
      {u"My Sans_2-b", QValidator::Acceptable},
      {u"Regular", QValidator::Acceptable},
      {u"0123456789", QValidator::Acceptable},
      {u"a\tb", QValidator::Acceptable},  // \s takes every white space
      {u"-", QValidator::Acceptable},
      {u"_", QValidator::Acceptable},
      {u"\u00e9", QValidator::Invalid},
      {u"/", QValidator::Invalid},
      {u"Sans/Serif", QValidator::Invalid},
      {u".", QValidator::Invalid},
      {u",", QValidator::Invalid},
      {u"[", QValidator::Invalid},
      {u"", QValidator::Intermediate},
  };
  // Without a parent nothing else owns the validator, hence the delete at the end of the test.
  QRegularExpressionValidator* validator = newNameValidator(nullptr);
  for (const auto& c : cases) {
    QString text = QString::fromUtf16(c.text);
    SCOPED_TRACE(text.toStdString());
    int pos = 0;
    EXPECT_EQ(validator->validate(text, pos), c.state);
  }
  delete validator;
}

TEST(NameValidator, LineEditTakesTypedKeys) {
  QLineEdit edit;
  // Here the line edit is the parent and destroys the validator with itself.
  edit.setValidator(newNameValidator(&edit));
  edit.show();
  // The final slash would make the whole text Invalid, so the line edit drops that key and keeps
  // what was typed before it.
  QTest::keyClicks(&edit, QStringLiteral("My Sans_2-b/"));
  EXPECT_EQ(edit.text(), QStringLiteral("My Sans_2-b"));
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
