// The web-font kit's texts: the style sheet with its @font-face rule and the
// specimen page, with every name from the font escaped for where it goes.
#include <QFileInfo>

#include <cstdio>
#include <string>
#include <vector>

#include "app/colourkit.h"
#include "appmodel/ctargetitem.h"
#include "model/xmlparser.h"

namespace kit {

namespace {

bool isAsciiAlphanumeric(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string hex(unsigned value, const char* format) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

}  // namespace

QString removeSpaces(const QString& text) {
  QString result = text;
  result.remove(QLatin1Char(' '));
  return result;
}

std::string escapeHtml(std::string_view text) { return xml::escapeXmlText(std::string(text)); }

std::string escapeCssString(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (isAsciiAlphanumeric(c) || c == ' ' || c == '-' || c == '_' || c == '.' || c >= 0x80)
      escaped += ch;
    else if (c == 0)
      escaped += "\\fffd ";  // CSS has no way to write U+0000
    else
      escaped += hex(c, "\\%x ");  // the space ends the escape
  }
  return escaped;
}

std::string escapeCssComment(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) {
      escaped += ' ';
    } else if (ch == '/' && !escaped.empty() && escaped.back() == '*') {
      escaped += " /";
    } else {
      escaped += ch;
    }
  }
  return escaped;
}

std::string escapeUrlPart(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (isAsciiAlphanumeric(c) || c == '-' || c == '.' || c == '_' || c == '~')
      escaped += ch;
    else
      escaped += hex(c, "%%%02X");
  }
  return escaped;
}

KitNames kitNames(const CTargetItem& target, const QString& basePath) {
  KitNames names;
  // The kit's files are the base path with their extensions: their names
  // are the base path's whole file name, dots and all.
  names.base = QFileInfo(basePath).fileName().toStdString();
  names.postScriptName = target.postScriptName.toStdString();
  names.family = removeSpaces(target.sgn).toStdString();
  names.fullName = target.fullName.toStdString();
  names.slv = target.slv;
  return names;
}

std::string styleSheetText(const KitNames& names, const KitFiles& files) {
  // Percent-encoded names hold only characters that need no CSS escape.
  const std::string base = escapeUrlPart(names.base);
  struct Source {
    std::string value;
    const char* comment;
  };
  std::vector<Source> sources;
  if (files.eot) sources.push_back({"url('" + base + ".eot?#iefix') format('embedded-opentype')", "/* IE6-IE8 */"});
  if (files.woff) sources.push_back({"url('" + base + ".woff') format('woff')", "/* Modern Browsers */"});
  if (files.ttf) sources.push_back({"url('" + base + ".ttf') format('truetype')", "/* Safari, Android, iOS */"});
  if (files.svg)
    sources.push_back({"url('" + base + ".svg#" + escapeUrlPart(names.postScriptName) +
                           "') format('svg')",
                       "/* Legacy iOS */"});

  std::string css = "/* Webfont: " + escapeCssComment(names.postScriptName) + " */" + "@font-face {\n";
  css += "    font-family: '" + escapeCssString(names.family) + "';\n";
  if (files.eot) css += "    src: url('" + base + ".eot'); /* IE9 Compat Modes */\n";
  // The list ends with a semicolon after whichever file comes last: a
  // trailing comma would make browsers drop the whole declaration.
  if (!sources.empty()) {
    css += "    src: ";
    for (std::size_t i = 0; i < sources.size(); ++i) {
      css += sources[i].value;
      css += i + 1 < sources.size() ? ", " : "; ";
      css += sources[i].comment;
      css += i + 1 < sources.size() ? "\n         " : "\n";
    }
  }
  const bool italic = names.slv == 1 || names.slv == 3;
  const bool bold = names.slv == 2 || names.slv == 3;
  css += std::string("    font-style: ") + (italic ? "italic" : "normal") + ";\n";
  css += std::string("    font-weight: ") + (bold ? "bold" : "normal") + ";\n";
  css += "    text-rendering: optimizeLegibility;\n";
  css += "}\n\n";
  return css;
}

std::string specimenPageText(const KitNames& names) {
  const bool italic = names.slv == 1 || names.slv == 3;
  const bool bold = names.slv == 2 || names.slv == 3;
  std::string html =
      "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
      "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n"
      "<html lang=\"en\" xml:lang=\"en\" xmlns=\"http://www.w3.org/1999/xhtml\">\n"
      "<head>\n"
      "<meta content=\"text/html; charset=utf-8\" http-equiv=\"content-type\"/>\n"
      "<meta content=\"en-us\" http-equiv=\"Content-Language\"/>\n";
  html += "<title>" + escapeHtml(names.fullName) + " - Web Font Specimen</title>\n";
  html += "<link rel=\"stylesheet\" type=\"text/css\" media=\"screen\" href=\"" +
          escapeUrlPart(names.base) + ".css\" />\n";
  html += "<style type=\"text/css\" media=\"screen\">\n";
  // Inside the style element the family is a CSS string: its escapes also
  // keep "<", "&" and quotes out of the markup.
  html += "body { font-size: 42px; font-family: \"" + escapeCssString(names.family) + "\", Georgia; }\n";
  html += "</style>\n</head>\n<body>\n";
  html += "<p contenteditable=\"true\">";
  if (bold) html += "<strong>";
  if (italic) html += "<em>";
  html += "The quick brown fox jumps over the lazy dog. $123.45!";
  if (italic) html += "</em>";
  if (bold) html += "</strong>";
  html += "</p>\n";
  html += "</body>\n</html>\n";
  return html;
}

}  // namespace kit
