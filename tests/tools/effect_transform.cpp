// kestrel-dev effect perspective and styles: new fonts made from one font
// by mapping its outlines, as the perspective command and Generate Styles
// make them.
#include <QTransform>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "effect.h"
#include "effectcore/perspective.h"
#include "effectcore/styles.h"
#include "model/glyph.h"
#include "model/style.h"

namespace {

// The wheel turns at most this far in one drag.
constexpr double kMaxTiltDegrees = 80;

// Returns the status for a malformed command line, so the command can return this call directly.
int perspectiveUsage() {
  std::cerr << "usage: kestrel-dev effect perspective IN -o OUT [--tilt DEG]... [--corners X0,Y0,...,Y3]\n";
  return 2;
}

// kestrel-dev effect perspective IN -o OUT [--tilt DEG]... [--corners X0,Y0,X1,Y1,X2,Y2,X3,Y3]
int runPerspectiveCommand(int argc, char** argv) {
  EffectOptions options;
  if (!parseEffectOptions(argc, argv, options, {"--tilt", "--corners"})) return 2;
  std::string in;
  // The drags in order: a tilt (degrees) or four corners.
  struct Step {
    // Decides which of the other two members counts: degrees when true, corners when false. The
    // member not chosen keeps its default and is not read.
    bool tilt = true;
    double degrees = 0;
    QPolygonF corners;
  };
  std::vector<Step> steps;
  for (std::size_t i = 0; i < options.rest.size(); ++i) {
    const std::string& arg = options.rest[i];
    if (arg == "--tilt" && i + 1 < options.rest.size()) {
      Step step;
      if (!parseNumber(arg, options.rest[++i], step.degrees)) return 2;
      // The limit holds for one step, so two tilts of 60 are accepted. The negated form also
      // refuses NaN.
      if (!(std::abs(step.degrees) <= kMaxTiltDegrees)) {
        std::ostringstream why;
        why << "tilt " << step.degrees << " is outside -80..80 degrees";
        return refuse(why.str());
      }
      steps.push_back(step);
    } else if (arg == "--corners" && i + 1 < options.rest.size()) {
      Step step;
      step.tilt = false;
      std::vector<double> values;
      std::stringstream list(options.rest[++i]);
      // An empty item between two commas reaches parseNumber as empty text and is refused there.
      for (std::string part; std::getline(list, part, ',');) {
        double v = 0;
        if (!parseNumber(arg, part, v)) return 2;
        // "nan" and "inf" pass parseNumber, so they are caught here, before they can enter the
        // map.
        if (!std::isfinite(v)) return refuse("corner coordinates must be numbers");
        values.push_back(v);
      }
      if (values.size() != 8) return refuse("--corners wants eight numbers: X0,Y0,X1,Y1,X2,Y2,X3,Y3");
      // Pairs the flat list into points: k = 1 takes values 2 and 3, which are X1 and Y1.
      for (int k = 0; k < 4; ++k) step.corners << QPointF(values[2 * k], values[2 * k + 1]);
      steps.push_back(step);
    } else if (in.empty() && !arg.empty() && arg[0] != '-') {
      in = arg;
    } else {
      return perspectiveUsage();
    }
  }
  if (in.empty() || options.out.empty()) return perspectiveUsage();
  const std::optional<ku::Package> font = readEffectFont(in, options.face);
  if (!font) return 1;
  const double unitsPerEm = font->style->metrics.unitsPerEm;
  const ku::Glyph* m = effects::perspectiveGlyph(*font);
  // Without an "m" the box is four points at the origin, a placeholder that lets tilts go ahead;
  // corner steps are refused in the loop below.
  const QPolygonF box = m ? effects::perspectiveBox(m->advance.x, unitsPerEm) : QPolygonF(4);
  // The widget's two transforms: the wheel works from the saved one and
  // commits on release; a corner drag sets both.
  QTransform saved;
  // The transform is carried from step to step, so the same steps in another order can give a
  // different map. With no steps it stays the identity.
  for (const Step& step : steps) {
    if (step.tilt) {
      saved = effects::tiltTransform(saved, box, unitsPerEm, step.degrees);
      continue;
    }
    // Tested inside the loop and not before it, so that a font without an "m" can still be tilted.
    if (!m) return refuse(in + " has no glyph \"m\" to place the corners around");
    if (!effects::cornersTransform(box, step.corners, saved))
      return refuse("the corners do not make a quadrilateral the box can be mapped onto");
  }
  // Seventeen significant digits are enough to read a double back unchanged, so the printed map
  // can be compared exactly.
  std::printf("transform %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g\n", saved.m11(), saved.m12(),
              saved.m13(), saved.m21(), saved.m22(), saved.m23(), saved.m31(), saved.m32(), saved.m33());
  const double start = effectCpuSeconds();
  const effects::Result result = effects::perspectiveFont(effects::Source(*font), saved);
  return finishEffect(result, options, effectCpuSeconds() - start);
}

// kestrel-dev effect styles IN -o DIR [--ext EXT]: one file per member,
// named after its PostScript name.
int runStylesCommand(int argc, char** argv) {
  EffectOptions options;
  if (!parseEffectOptions(argc, argv, options, {"--ext"})) return 2;
  // The extension is kept without its dot, which is added when the file name is built.
  std::string in, ext = "ttf";
  for (std::size_t i = 0; i < options.rest.size(); ++i) {
    const std::string& arg = options.rest[i];
    if (arg == "--ext" && i + 1 < options.rest.size()) {
      ext = options.rest[++i];
    } else if (in.empty() && !arg.empty() && arg[0] != '-') {
      in = arg;
    } else {
      // An empty input leads to the usage message below, so bad arguments and a missing font share
      // one exit.
      in.clear();
      break;
    }
  }
  if (in.empty() || options.out.empty()) {
    std::cerr << "usage: kestrel-dev effect styles IN -o DIR [--ext ttf|otf|...]\n";
    return 2;
  }
  const std::optional<ku::Package> font = readEffectFont(in, options.face);
  if (!font) return 1;
  const double start = effectCpuSeconds();
  const std::vector<effects::Result> members = effects::generateStyles(effects::Source(*font));
  // One figure for the whole group. With --timing it is printed again for each member written, so
  // the lines must not be added up.
  const double seconds = effectCpuSeconds() - start;
  std::set<std::string> names;
  // The members are checked in full before the first file is written, so a refusal or a clash of
  // names leaves no partial family behind. A name already in the set makes insert report false.
  for (const effects::Result& member : members) {
    if (!member) return refuse(member.refusal);
    if (!names.insert(member.package->style->names.postScriptName).second)
      return refuse("two members would be written as " + member.package->style->names.postScriptName);
  }
  std::cout << "members " << members.size() << '\n';
  // A group that lacks nothing is a success: the count of 0 is printed and no folder is made.
  if (members.empty()) return 0;
  std::error_code error;
  // This form reports through error instead of throwing, and a folder that already exists is not
  // an error.
  std::filesystem::create_directories(options.out, error);
  if (error) return refuse("cannot make the folder " + options.out);
  int status = 0;
  for (const effects::Result& member : members) {
    // Works on a copy, because out must go on naming the folder for the members that follow.
    EffectOptions one = options;
    // With folder "out", name "Foo-Bold" and extension "ttf" this gives "out/Foo-Bold.ttf".
    // finishEffect picks the format from that extension.
    one.out = (std::filesystem::path(options.out) / (member.package->style->names.postScriptName + "." + ext)).string();
    std::cout << one.out << '\n';
    // A member that cannot be written does not stop the others. The status is 0 or 1, so the
    // maximum stays 1 once one has failed.
    status = std::max(status, finishEffect(member, one, seconds));
  }
  return status;
}

// Construction before main adds both kinds to the dispatcher's map; the texts go into the help as
// they are.
const EffectKindRegistration kPerspective{
    "perspective", runPerspectiveCommand,
    "  perspective IN -o OUT [--tilt DEG]... [--corners X0,Y0,X1,Y1,X2,Y2,X3,Y3]\n"
    "          every outline through one perspective map: wheel tilts (-80..80 degrees\n"
    "          each) and corner drags of the box around \"m\" (font units), in order;\n"
    "          prints the 3 x 3 map (Qt's m11 ... m33)\n"};
const EffectKindRegistration kStyles{"styles", runStylesCommand,
                                     "  styles IN -o DIR [--ext EXT]\n"
                                     "          the bold and italic members the font's group lacks, one\n"
                                     "          file each, named after its PostScript name (default .ttf)\n"};

}  // namespace
