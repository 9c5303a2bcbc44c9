#pragma once

// The outputs of one target that are more than one file: the colour-font
// companions beside an OpenType output, and the web-font kit.

#include <QString>
#include <QStringList>

#include <iosfwd>
#include <string>
#include <string_view>

#include "model/options.h"
#include "model/package.h"
#include "opentype/sfnt/fontfile.h"

class CTargetItem;

namespace kit {

// Beside an OpenType output whose font has pictures or colours: "-SVG.ttf",
// "-COLR.ttf" (colours without pictures) and "-sbix.ttf" (pictures at the
// "overlayPPM" size). The package's font is never changed: whatever a
// companion needs is made on a copy. Each file is written beside its name
// and all take their names once every one is done: a stop leaves the files
// already under those names as they were. Files not written get a line on
// `log`. Returns whether every companion the font calls for was written.
bool writeColourCompanions(ku::Package& package, const QString& basePath, const ku::Options::OpenType& options,
                           std::ostream& log);
// The web-font kit of one target: .eot with its .ttf, .woff, .svg, .css,
// .html. Returns whether the main files were written: the four font files
// (.eot, .ttf, .woff, .svg). Files not written get a line on `log`.
bool writeWebFontKit(const CTargetItem& target, ku::Package& package, const QString& basePath,
                     const ku::Options::OpenType& options, std::ostream& log);

// The same with the writers' progress callback given: a callback that
// returns true stops the writes, and nothing more is written.
bool writeColourCompanions(ku::Package& package, const QString& basePath, const ku::Options::OpenType& options,
                           std::ostream& log, const ot::ProgressCallback& progress);
bool writeWebFontKit(const CTargetItem& target, ku::Package& package, const QString& basePath,
                     const ku::Options::OpenType& options, std::ostream& log, const ot::ProgressCallback& progress);

// The OpenType output at `path` of a font with pictures or colours and its
// companions beside `basePath`, written as one, as above: nothing takes its
// name unless the font's own file was written, and a stop leaves every
// file already there as it was. A companion that fails leaves the font
// written without it.
enum class Written { kNone, kWithoutSomeCompanions, kAll };
Written writeColourFont(ku::Package& package, const QString& path, const QString& basePath,
                        const ku::Options::OpenType& options, std::ostream& log, const ot::ProgressCallback& progress);

// The files each writer above writes for a base path, in the order it
// writes them: the companions the font's pictures and colours call for
// (none for a plain font), and the six files of the kit. Whoever decides
// whether a target may be written checks these names, the ones on disk.
QStringList colourCompanionPaths(const QString& basePath, const ku::Font& font);
QStringList webFontKitPaths(const QString& basePath);

// The pixels per em of sbix pictures: the setting "overlayPPM", 300 when it
// is missing, not a number, or 0 or less.
int sbixPixelsPerEm();

// The names the style sheet and the specimen page are made of.
struct KitNames {
  std::string base;            // the base path's file name
  std::string postScriptName;  // the target's
  std::string family;          // the target's styling-group name without spaces
  std::string fullName;        // the target's
  int slv = 0;                 // style link: 1 italic, 2 bold, 3 both
};
KitNames kitNames(const CTargetItem& target, const QString& basePath);

// Which of the kit's font files exist; the style sheet names only those.
struct KitFiles {
  bool eot = false;
  bool woff = false;
  bool ttf = false;
  bool svg = false;
};

// The .css of the kit: one @font-face rule.
std::string styleSheetText(const KitNames& names, const KitFiles& files);
// The .html specimen page.
std::string specimenPageText(const KitNames& names);

// The text without its space characters (U+0020); other white space stays.
QString removeSpaces(const QString& text);

// Escapes for text a font supplies, which no validator saw:
// - HTML and XML text and attribute values (markup characters as
//   references, control characters dropped);
std::string escapeHtml(std::string_view text);
// - the inside of a CSS string in either quotes, also inside an HTML style
//   element: everything but letters, digits, " ", "-", "_", "." and
//   non-ASCII as a hexadecimal escape;
std::string escapeCssString(std::string_view text);
// - the inside of a CSS comment: "*/" broken up, line breaks and control
//   characters as spaces;
std::string escapeCssComment(std::string_view text);
// - one URL path segment or fragment: every byte but the unreserved ones
//   percent-encoded, so "/", "?", "#" and quotes keep no meaning.
std::string escapeUrlPart(std::string_view text);

}  // namespace kit
