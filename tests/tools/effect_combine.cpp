// kestrel-dev effect blend, merge and overlay: new fonts made from several
// fonts, as the blend, merge and overlay dialogs make them.
#include <QColor>
#include <cmath>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "effect.h"
#include "effectcore/blend.h"
#include "effectcore/merge.h"
#include "effectcore/overlay.h"

namespace {

// kestrel-dev effect blend A B -o OUT [--position 0..1000]
int runBlendCommand(int argc, char** argv) {
  EffectOptions options;
  if (!parseEffectOptions(argc, argv, options, {"--position"})) return 2;
  std::vector<std::string> paths;
  // The middle of the scale, halfway between A at 0 and B at 1000.
  double position = 500;
  for (std::size_t i = 0; i < options.rest.size(); ++i) {
    const std::string& arg = options.rest[i];
    if (arg == "--position" && i + 1 < options.rest.size()) {
      if (!parseNumber(arg, options.rest[++i], position)) return 2;
    } else if (!arg.empty() && arg[0] != '-') {
      paths.push_back(arg);
    } else {
      // Emptying the list makes the count test below fail, so an unknown option, a missing value
      // and a wrong number of fonts share one usage message.
      paths.clear();
      break;
    }
  }
  if (paths.size() != 2 || options.out.empty()) {
    std::cerr << "usage: kestrel-dev effect blend A B -o OUT [--position 0..1000]\n";
    return 2;
  }
  // The slider's steps: whole numbers from 0 to 1000.
  if (!(position >= 0 && position <= effects::kBlendPositionMax) || position != std::floor(position)) {
    // Reached by 1001, by 12.5, whose floor is 12, and by NaN, which fails the range comparisons.
    // What passes is a whole number small enough for the cast to int below to be exact.
    std::ostringstream why;
    why << "blend position " << position << " is not a whole number in 0..1000";
    return refuse(why.str());
  }
  // The one --face number applies to both inputs. Each read prints its own reason on failure, so
  // the command just returns.
  const std::optional<ku::Package> a = readEffectFont(paths[0], options.face);
  if (!a) return 1;
  const std::optional<ku::Package> b = readEffectFont(paths[1], options.face);
  if (!b) return 1;
  const double start = effectCpuSeconds();
  const effects::Result result =
      effects::blendFonts(effects::Source(*a), effects::Source(*b), static_cast<int>(position));
  return finishEffect(result, options, effectCpuSeconds() - start);
}

// kestrel-dev effect merge FONT... -o OUT (the top row first, the last the base)
int runMergeCommand(int argc, char** argv) {
  EffectOptions options;
  // Merge has no options with a value, so whatever the parser leaves over must be a font path, and
  // a word starting with a dash is an error.
  if (!parseEffectOptions(argc, argv, options, {})) return 2;
  std::vector<effects::Source> rows;
  // The words are checked in a pass of their own, so a mistyped option after several paths is
  // reported before any font is loaded.
  for (const std::string& path : options.rest) {
    if (path.empty() || path[0] == '-') {
      std::cerr << "kestrel-dev: unknown merge option " << path << '\n';
      return 2;
    }
  }
  if (options.rest.empty() || options.out.empty()) {
    std::cerr << "usage: kestrel-dev effect merge FONT... -o OUT\n";
    return 2;
  }
  for (const std::string& path : options.rest) {
    const std::optional<ku::Package> font = readEffectFont(path, options.face);
    if (!font) return 1;
    // Rows keep the order of the command line, and that order decides which font wins, so it must
    // not be changed on the way to mergeFonts.
    rows.emplace_back(*font);
  }
  const double start = effectCpuSeconds();
  const effects::Result result = effects::mergeFonts(rows);
  return finishEffect(result, options, effectCpuSeconds() - start);
}

// One --layer value: FONT[,color=C,offset=X:Y,scale=50..200,align=...,blur=FIELD].
bool parseLayer(const std::string& text, long face, std::vector<effects::OverlayLayer>& layers,
                std::string& why) {
  // The layer is appended as the very last step, so a failure leaves the list as it was. The
  // caller must pass an empty why, because the offset branch tests it to see whether a message is
  // already there.
  std::vector<std::string> parts;
  std::stringstream in(text);
  // Splits at commas, so "A.ttf,scale=80" gives "A.ttf" and "scale=80". A font path containing a
  // comma would be cut there.
  for (std::string part; std::getline(in, part, ',');) parts.push_back(part);
  if (parts.empty() || parts[0].empty()) {
    why = "--layer wants a font";
    return false;
  }
  // The same test as parseNumber, but the message goes into why instead of being printed, since
  // the command reports it through refuse with the rest.
  auto number = [&](const std::string& key, const std::string& value, double& out) {
    char* end = nullptr;
    out = std::strtod(value.c_str(), &end);
    if (value.empty() || *end) {
      why = "layer " + key + " wants a number, not '" + value + "'";
      return false;
    }
    return true;
  };
  QColor color(0, 0, 0);
  QPointF offset;
  // The defaults leave a layer at its natural size and unblurred; scale is in percent until it is
  // stored.
  double scale = 100, blurField = 0;
  int align = effects::kAlignLeft;
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const std::size_t eq = parts[i].find('=');
    // Without an equals sign substr takes the whole part as the key and the value is empty. A bare
    // "scale" then fails as a number, and an unheard-of word falls through to the last branch.
    const std::string key = parts[i].substr(0, eq);
    const std::string value = eq == std::string::npos ? std::string() : parts[i].substr(eq + 1);
    if (key == "color") {
      // Qt gives an invalid colour for text it cannot read, which is why the result is tested and
      // not the text.
      color = QColor::fromString(QString::fromStdString(value));
      if (!color.isValid()) {
        why = "layer colour '" + value + "' is not a colour (#rrggbb, #aarrggbb or a name)";
        return false;
      }
    } else if (key == "offset") {
      // "10:-5" gives x 10 and y -5. With no colon the test stops before number is called, why is
      // still empty and the general message is used; with a bad coordinate number has already
      // written a more exact one, which is kept.
      const std::size_t colon = value.find(':');
      double x = 0, y = 0;
      if (colon == std::string::npos || !number(key, value.substr(0, colon), x) ||
          !number(key, value.substr(colon + 1), y)) {
        if (why.empty()) why = "layer offset wants X:Y";
        return false;
      }
      offset = QPointF(x, y);
    } else if (key == "scale") {
      if (!number(key, value, scale)) return false;
      // The dialog's scale field.
      if (!(scale >= 50 && scale <= 200)) {
        why = "layer scale " + value + " is outside 50..200";
        return false;
      }
    } else if (key == "align") {
      if (value == "left") {
        align = effects::kAlignLeft;
      } else if (value == "center" || value == "centre") {
        align = effects::kAlignCenter;
      } else if (value == "right") {
        align = effects::kAlignRight;
      } else {
        why = "layer alignment '" + value + "' is not left, center or right";
        return false;
      }
    } else if (key == "blur") {
      if (!number(key, value, blurField)) return false;
    } else {
      why = "unknown layer setting '" + parts[i] + "'";
      return false;
    }
  }
  // The font is read after the settings have been accepted, so a mistake in them costs no loading.
  const std::optional<ku::Package> font = readEffectFont(parts[0], face);
  if (!font) {
    // readEffectFont has printed its own reason by now; this text gives the caller something to
    // refuse with.
    why = "cannot read " + parts[0];
    return false;
  }
  effects::OverlayLayer layer{effects::Source(*font)};
  layer.color = color;
  layer.offset = offset;
  // The layer holds a factor and not a percentage: 80 is stored as 0.8.
  layer.scale = scale / 100;
  layer.align = align;
  // The dialog stores half of its blur field.
  layer.blur = blurField / 2;
  layers.push_back(layer);
  return true;
}

// kestrel-dev effect overlay --layer FONT[,...]... -o OUT [--ppm N]
int runOverlayCommand(int argc, char** argv) {
  EffectOptions options;
  // Layer texts are listed as values so that the parser passes them on whole. An option may be
  // repeated, and its values stay in order.
  if (!parseEffectOptions(argc, argv, options, {"--layer", "--ppm"})) return 2;
  std::vector<std::string> layerTexts;
  double ppm = 300;
  for (std::size_t i = 0; i < options.rest.size(); ++i) {
    const std::string& arg = options.rest[i];
    if (arg == "--layer" && i + 1 < options.rest.size()) {
      layerTexts.push_back(options.rest[++i]);
    } else if (arg == "--ppm" && i + 1 < options.rest.size()) {
      if (!parseNumber(arg, options.rest[++i], ppm)) return 2;
    } else {
      std::cerr << "usage: kestrel-dev effect overlay --layer FONT[,color=C,offset=X:Y,scale=50..200,"
                   "align=left|center|right,blur=FIELD]... -o OUT [--ppm N]\n";
      return 2;
    }
  }
  if (layerTexts.empty() || options.out.empty()) {
    std::cerr << "usage: kestrel-dev effect overlay --layer FONT[,...]... -o OUT [--ppm N]\n";
    return 2;
  }
  // Keeps NaN, infinities and huge numbers away from the cast to int below, which is undefined for
  // values an int cannot hold.
  if (!std::isfinite(ppm) || ppm > 1e6) return refuse("--ppm wants a number of pixels per em");
  std::vector<effects::OverlayLayer> layers;
  // Order matters here, as the first layer is the top and the last the base. The first bad layer
  // ends the command, before anything is built or written.
  for (const std::string& text : layerTexts) {
    std::string why;
    if (!parseLayer(text, options.face, layers, why)) return refuse(why);
  }
  // A notice on standard error and nothing more; the effect still runs, and standard output keeps
  // to the counts.
  if (effects::overlayWantsWarning(layers))
    std::cerr << "kestrel-dev: the blurred layers will be slow to build (load "
              << effects::overlayWarningLoad(layers) << ")\n";
  const double start = effectCpuSeconds();
  const effects::Result result = effects::overlayFonts(layers, static_cast<int>(ppm));
  return finishEffect(result, options, effectCpuSeconds() - start);
}

// These three objects add the commands to the dispatcher's map before main runs. Their texts are
// printed unchanged in the help, so each must bring its own indentation and final line break.
const EffectKindRegistration kBlend{"blend", runBlendCommand,
                                    "  blend A B -o OUT [--position 0..1000]\n"
                                    "          a font between A (0) and B (1000), default 500\n"};
const EffectKindRegistration kMerge{"merge", runMergeCommand,
                                    "  merge FONT... -o OUT\n"
                                    "          the union of the fonts' glyphs; the last font is the base and\n"
                                    "          wins, then the others from the last to the first\n"};
const EffectKindRegistration kOverlay{
    "overlay", runOverlayCommand,
    "  overlay --layer FONT[,color=C,offset=X:Y,scale=50..200,align=left|center|right,blur=FIELD]...\n"
    "          -o OUT [--ppm N]\n"
    "          fonts stacked as coloured layers, the first on top, the last the base;\n"
    "          blur as the dialog's field (pictures at up to 48 pixels per em, --ppm\n"
    "          as the setting, default 300)\n"};

}  // namespace
