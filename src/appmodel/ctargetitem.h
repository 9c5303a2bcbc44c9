#pragma once

#include <QString>

#include <optional>
#include <string>

#include "appmodel/ctargetsource.h"
#include "model/stylenames.h"

class QColor;
class QPainter;

namespace ku {
class Style;
}

// The one conversion of GUI text into the font library's UTF-8 strings.
std::string toStdString(const QString& text);

// What the model needs to know of the tile that shows a target in the list
// view: whether the tile itself is selected.
class CTargetTile {
 public:
  virtual ~CTargetTile() = default;
  virtual bool isTileSelected() const = 0;
};

// One output font of the conversion list: the names it will carry when it is
// written, its style link, weight and width, three state flags and where its
// font comes from. Names left empty are derived from the others.
//
// TFN: typographic family name (name ID 16); TSN: typographic style name
// (name ID 17); SGN: styling-group name, the family of up to four fonts
// linked as Regular, Italic, Bold and Bold Italic (name ID 1); SLV: style-link
// value, 0 Regular, 1 Italic, 2 Bold, 3 Bold Italic.
class CTargetItem {
 public:
  // Derived full, style and styling-group names are shortened beyond this;
  // full names are then cut to it.
  static constexpr std::size_t kNameLimit = 31;
  // Derived PostScript names are shortened, then cut, beyond this.
  static constexpr std::size_t kPostScriptNameLimit = 29;

  QString tfn;
  QString sgn;
  // Also the base name of the output file.
  QString postScriptName;
  QString fullName;
  QString weightName;
  QString widthName;
  // "Plain", "Italic", "Oblique" or a word from the source font.
  QString slopeName;
  // Style words that are neither weight, width nor slope.
  QString otherWords;
  QString tsn;
  int slv = 0;
  int id = 0;
  double weight = 400.0;
  // Width class 1-9; 400 means none was given.
  double width = 400.0;
  bool selected = false;
  // A target without font that keeps an empty family or styling group visible.
  bool placeholder = false;
  // Organising changed a name, or found a conflict it was not allowed to
  // resolve, since the last undo snapshot.
  bool nameFlag = false;
  CTargetSource source;
  // The tile that shows the target; set by the view, not owned.
  CTargetTile* panel = nullptr;

  // Stores the names given, then derives an empty TSN, the PostScript and
  // full names, and an empty SGN. A null package makes a target without font.
  CTargetItem(const ku::Package* package, io::ImportOptions* options, const QString& tfn,
              const QString& sgn, const QString& weightName, const QString& widthName,
              const QString& slopeName, const QString& otherWords, const QString& tsn, int slv);
  // A copy keeps the id, the flags, the tile and the cached font.
  CTargetItem(const CTargetItem&) = default;
  CTargetItem& operator=(const CTargetItem&) = default;

  Target toTarget() const;

  // The style name its weight, width, slope and other words give.
  QString derivedTSN() const;
  void buildTSN();
  void buildPostScriptName();
  void buildFullName();
  void buildSGN();
  void deriveStyleLink();

  void setTFN(const QString& name);
  void setTSN(const QString& name);
  void setSGN(const QString& name);
  void setFullName(const QString& name);
  void setPostScriptName(const QString& name);
  void setSlope(const QString& name);
  void setSLV(int value);
  // New weight and width names from the classes; a width class outside 1-9
  // gives an empty width name.
  void setWidthAndWeight(double width, double weight);
  void rebuildNames();

  // The font of the target; nothing for a placeholder or when its source
  // cannot be read.
  std::optional<ku::Package> package();

  // Draws the text in the target's font at size pixels, in the colour, under
  // the painter's world transform, without the font's layout tables;
  // nothing without a font.
  static void paintSample(CTargetItem* target, QPainter* painter, const QString& text, const QColor& colour,
                          double size);
};

// Copies the target's naming into the style of a font that is about to be
// written; nothing when either is null.
void applyTargetNames(ku::Style* style, const CTargetItem* target);
