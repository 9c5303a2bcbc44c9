#pragma once

#include <string>

namespace ku {
class Font;
}

// kestrel-dev layout-xml FONT [--face N] [--out FILE]: the font's GSUB,
// GPOS and GDEF as TTX-style XML (arguments after the command name).
int runLayoutXml(int argc, char** argv);
// kestrel-dev layout-fea FONT [--face N] [--out FILE]: the same as one
// feature file.
int runLayoutFea(int argc, char** argv);

// Reads a TTX-style layout document into the font's layout; false (with
// the reader's log line) when it cannot be read.
bool readLayoutXmlFile(ku::Font& font, const std::string& path);
