#include <gtest/gtest.h>

#include <sstream>

#include "hinting/autozones.h"
#include "hintingfixtures.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/programlog.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

// A font of boxes: name, bottom, top.
struct GlyphBox {
  const char* name;
  double bottom;
  double top;
};

class BoxFont {
public:
  explicit BoxFont(std::initializer_list<GlyphBox> boxes) {
    for (const GlyphBox& b : boxes) {
      auto* g = new ku::Glyph;
      g->name = b.name;
      g->kumoData()->editLayers().push_back(layerOf({box(0, b.bottom, 100, b.top)}));
      font->glyphs.push_back(g);
    }
  }
  std::string zones(int fuzz = 1) {
    Autozones finder(font.get(), 1000);
    finder.blueFuzz = fuzz;
    finder.findZones();
    std::ostringstream s;
    for (const ku::Zone& z : finder.zones)
      s << (z.top ? "top " : "bottom ") << z.position << " " << z.width << "\n";
    return s.str();
  }
  ku::Ref<ku::Font> font = ku::Ref<ku::Font>::adopt(new ku::Font);
};

}  // namespace

TEST(Autozones, Cases) {
  struct Case {
    const char* what;
    std::initializer_list<GlyphBox> glyphs;
    const char* zones;
  };
  const Case cases[] = {
      {"no reference glyphs", {{"A", 0, 700}}, "bottom 0 0\n"},
      {"baseline overshoot -12.6", {{"O", -12.6, 710}, {"U", -5, 700}}, "bottom 0 12\n"},
      {"overshoot beyond 30 units below is not taken", {{"O", -40, 710}}, "bottom 0 0\n"},
      {"x height with overshoot",
       {{"x", 0, 500}, {"v", 0, 498}, {"o", -10, 512}, {"e", -10, 511}},
       "bottom 0 0\ntop 500 12\n"},
      {"o at 1.4 times x resets the x-height overshoot",
       {{"x", 0, 500}, {"e", -10, 511}, {"o", -10, 700}},
       "bottom 0 0\ntop 500 0\n"},
      {"curved x-height glyphs alone give no zone", {{"o", -10, 512}}, "bottom 0 0\n"},
      {"cap height and descender",
       {{"H", 0, 700}, {"O", -12, 712}, {"p", -200, 500}, {"g", -210, 510}},
       "bottom 0 12\ntop 700 12\nbottom -200 10\n"},
      {"x height reaching into cap height is dropped",
       {{"x", 0, 690}, {"o", -10, 702}, {"H", 0, 700}, {"O", -10, 712}},
       "bottom 0 10\ntop 690 12\n"},
  };
  std::ostringstream log;
  std::ostream* before = programLog;
  programLog = &log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BoxFont font(c.glyphs);
    EXPECT_EQ(font.zones(), c.zones);
  }
  programLog = before;
  EXPECT_NE(log.str().find("alignment zone 700 to 712 lies too close"), std::string::npos) << log.str();
}

}}  // namespace KESTREL_UNITY_ID
