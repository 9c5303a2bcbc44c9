#pragma once

#include <QString>

#include <functional>
#include <vector>

#include "io/parser.h"
#include "model/package.h"

class CModel;
class CTargetItem;

// Brings a package the loader produced to the state conversion expects
// (io::prepareFont with the three preparation switches on). Every font a
// target holds goes through it: when it is added and when its source reads
// it again, so both convert alike.
void prepareForConversion(ku::Package& package);

// ku::cleanFontName for the window's strings: the characters a name never
// shows left out, a name of blanks and dots alone taken as no name. Empty
// when nothing is left.
QString cleanFontName(const QString& name);
// The family a font is listed under: its family name cleaned, else the
// `fallback` name cleaned, else "Untitled". The list and the installed-font
// picker name a font alike.
QString listedFamilyName(const QString& family, const QString& fallback = QString());

// Turns a package the loader produced into a target of the model: the font
// is prepared for conversion (fresh import options with the three
// preparation switches on), the names come from its style (cleaned, a
// family left without a name called "Untitled", each change noted in the
// program log), the style link
// from its bold and italic flags. The target's source keeps `options` (the
// window's import options) for reading the font again. Returns the new
// target; null for a package without style or font. A package the caller
// has `prepared` already (prepareForConversion) is taken as it is.
CTargetItem* addPackageAsTarget(CModel& model, io::ImportOptions* options, const ku::Package& package,
                                bool select, bool prepared = false);

// Every package in order becomes a target through a new package that shares
// its style and font under a new id. Organising the model and recording the
// undo step are the caller's. `beforeEach` (when given) runs before each
// package: preparing many large faces takes a while, and the caller keeps
// its window live meanwhile. `prepared` as for addPackageAsTarget.
void packagesToTargets(CModel& model, io::ImportOptions* options, const std::vector<ku::Package>& packages,
                       bool select, const std::function<void()>& beforeEach = {}, bool prepared = false);
