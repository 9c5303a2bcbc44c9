#pragma once

class QObject;
class QRegularExpression;
class QRegularExpressionValidator;

// The characters a family, style or group name may hold wherever the user
// types one (the list view's inline editor and the main window's name
// fields): digits, '_', '-', white space and the ASCII letters, at least one.
// Written with escapes so that PCRE2 reads '-' as a character, not as a range.
const QRegularExpression& namePattern();

// A validator with namePattern(), owned by `parent`. Text the pattern does not
// accept as a whole is refused key by key.
QRegularExpressionValidator* newNameValidator(QObject* parent);
