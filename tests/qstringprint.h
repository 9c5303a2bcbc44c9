#pragma once

// Failure messages show QStrings as text. The Qt suites' helper headers share
// this one definition, so a test file may include several of them.

#include <QString>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
