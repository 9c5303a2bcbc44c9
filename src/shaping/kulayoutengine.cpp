/*
 * Turns a run of UTF-16 text into positioned glyphs through HarfBuzz, and picks the kind of engine
 * that shapes a given run. createLayoutEngine looks at the font's GSUB and GPOS first and at the
 * script second, and each engine's constructor settles the feature list that layoutChars later
 * passes to hb_shape. The OpenType and Han engines derive that list from a feature map and a bit
 * mask, while the other two only switch one feature off. layoutChars replaces the engine's stored
 * glyph, index, position and advance arrays on each call, so results must be read before the next
 * one.
 */
#include "shaping/kulayoutengine.h"

#include <hb-ot.h>

#include <algorithm>
#include <cstdio>

namespace {

// HarfBuzz's features that are on by default for every script; the
// OpenType engines turn off each one their feature map does not enable.
constexpr LETag kGenericDefaults[] = {
    makeTag('r', 'v', 'r', 'n'), makeTag('l', 't', 'r', 'a'), makeTag('l', 't', 'r', 'm'),
    makeTag('r', 't', 'l', 'a'), makeTag('r', 't', 'l', 'm'), makeTag('f', 'r', 'a', 'c'),
    makeTag('n', 'u', 'm', 'r'), makeTag('d', 'n', 'o', 'm'), makeTag('r', 'a', 'n', 'd'),
    makeTag('a', 'b', 'v', 'm'), makeTag('b', 'l', 'w', 'm'), makeTag('c', 'c', 'm', 'p'),
    makeTag('l', 'o', 'c', 'l'), makeTag('m', 'a', 'r', 'k'), makeTag('m', 'k', 'm', 'k'),
    makeTag('r', 'l', 'i', 'g'), makeTag('c', 'a', 'l', 't'), makeTag('c', 'l', 'i', 'g'),
    makeTag('c', 'u', 'r', 's'), makeTag('d', 'i', 's', 't'), makeTag('k', 'e', 'r', 'n'),
    makeTag('l', 'i', 'g', 'a'), makeTag('r', 'c', 'l', 't'),
};

// Named apart from the table above because the complex and table-less engines have no feature map
// and switch off just this one default.
constexpr LETag kRand = makeTag('r', 'a', 'n', 'd');

// The global start and end make the setting cover the whole buffer, whatever cluster values the
// run's offset produces.
hb_feature_t feature(LETag tag, bool on) {
  hb_feature_t f;
  f.tag = tag;
  f.value = on ? 1 : 0;
  f.start = HB_FEATURE_GLOBAL_START;
  f.end = HB_FEATURE_GLOBAL_END;
  return f;
}

// The scan stops at the zero terminator, and a null list counts as holding nothing, so callers
// need no null check of their own.
bool contains(const LETag* list, LETag tag) {
  for (; list && *list; ++list)
    if (*list == tag) return true;
  return false;
}

bool isEmpty(const LETag* list) { return !list || !*list; }

}  // namespace

const FeatureMap& defaultFeatureMap() {
  // Nine entries take one bit each from the top down, so the mask 0xFF800000 enables them all. An
  // entry added here stays off until that mask gains its bit too.
  static const FeatureMap map = {
      {makeTag('c', 'c', 'm', 'p'), 0x80000000u}, {makeTag('l', 'i', 'g', 'a'), 0x40000000u},
      {makeTag('c', 'l', 'i', 'g'), 0x20000000u}, {makeTag('k', 'e', 'r', 'n'), 0x10000000u},
      {makeTag('p', 'a', 'l', 't'), 0x08000000u}, {makeTag('m', 'a', 'r', 'k'), 0x04000000u},
      {makeTag('m', 'k', 'm', 'k'), 0x02000000u}, {makeTag('l', 'o', 'c', 'l'), 0x01000000u},
      {makeTag('c', 'a', 'l', 't'), 0x00800000u},
  };
  return map;
}

const FeatureMap& hanFeatureMap() {
  // The engine starts with mask 0x80000000, which meets only the first entry's bit. The other four
  // are therefore sent to HarfBuzz as explicitly off until setFeatures adds them.
  static const FeatureMap map = {
      {makeTag('l', 'o', 'c', 'l'), 0x80000000u}, {makeTag('s', 'm', 'p', 'l'), 0x40000000u},
      {makeTag('t', 'r', 'a', 'd'), 0x20000000u}, {makeTag('v', 'e', 'r', 't'), 0x10000000u},
      {makeTag('v', 'r', 't', '2'), 0x08000000u},
  };
  return map;
}

LayoutEngine::LayoutEngine(KuFontInstance* font, hb_script_t script, hb_language_t language, Kind kind)
    : font_(font), script_(script), language_(language), kind_(kind) {}

std::string LayoutEngine::hbFeatureString() const {
  std::string text;
  for (const hb_feature_t& f : hbFeatures_) {
    char buffer[128];
    // The cast is needed because HarfBuzz takes a non-const pointer here, though it only reads the
    // feature.
    hb_feature_to_string(const_cast<hb_feature_t*>(&f), buffer, sizeof buffer);
    if (!text.empty()) text += ',';
    text += buffer;
  }
  return text;
}

int LayoutEngine::layoutChars(const char16_t* chars, int offset, int count, int max, bool rightToLeft, float x,
                              float y, LEErrorCode& status) {
  // Clearing comes before the status check, so a call that fails leaves no glyphs of an earlier
  // run behind and getGlyphCount gives 0.
  glyphs_.clear();
  charIndices_.clear();
  positions_.clear();
  advances_.clear();
  if (LE_FAILURE(status)) return 0;
  // Written as count > max - offset because offset + count could overflow an int. The earlier
  // tests guarantee that the subtraction itself cannot.
  if (!font_ || !chars || offset < 0 || count < 0 || max < 0 || offset > max || count > max - offset) {
    status = LE_ILLEGAL_ARGUMENT_ERROR;
    return 0;
  }
  hb_font_t* font = font_->hbFont(kind_ != Kind::kTableless);
  hb_buffer_t* buffer = hb_buffer_create();
  // The whole text is context (Arabic joining, Indic syllables across the
  // run's ends); clusters are UTF-16 indices into the whole text.
  hb_buffer_add_utf16(buffer, reinterpret_cast<const std::uint16_t*>(chars), max, static_cast<unsigned>(offset),
                      count);
  // Direction, script and language are set explicitly, since the caller has already split the text
  // into runs and nothing is left for HarfBuzz to guess.
  hb_buffer_set_direction(buffer, rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
  hb_buffer_set_script(buffer, script_);
  hb_buffer_set_language(buffer, language_);
  // Marks keep clusters of their own, so that the caret can stop between a
  // letter and its marks.
  hb_buffer_set_cluster_level(buffer, HB_BUFFER_CLUSTER_LEVEL_CHARACTERS);
  // Removing default ignorables leaves their units without a glyph; the ownership pass below gives
  // those units deleted entries instead.
  hb_buffer_set_flags(buffer, hb_buffer_flags_t(HB_BUFFER_FLAG_DO_NOT_INSERT_DOTTED_CIRCLE |
                                                HB_BUFFER_FLAG_REMOVE_DEFAULT_IGNORABLES));
  hb_shape(font, buffer, hbFeatures_.data(), static_cast<unsigned>(hbFeatures_.size()));
  // HarfBuzz does not report a failed allocation from hb_shape itself, so the buffer has to be
  // asked before its contents are used. This early exit must free the buffer, as the normal one
  // does.
  if (!hb_buffer_allocation_successful(buffer)) {
    hb_buffer_destroy(buffer);
    status = LE_MEMORY_ALLOCATION_ERROR;
    return 0;
  }
  unsigned n = 0;
  const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &n);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &n);

  // Units of the run no glyph names, each given to the glyph that names the
  // nearest unit before it (the last such glyph in visual order, so that a
  // cluster's glyphs stay together); units before every named one go to
  // the run's logical start.
  std::vector<std::vector<int>> after(n);
  // Units that come before every named unit in logical order and so have no glyph to follow.
  std::vector<int> leading;
  {
    std::vector<int> ownerOf(count, -1);  // per unit: visual index of the last glyph naming it
    for (unsigned i = 0; i < n; ++i) {
      // Clusters count from the start of the whole text, so subtracting offset gives the unit's
      // index within the run.
      const int unit = static_cast<int>(infos[i].cluster) - offset;
      if (unit >= 0 && unit < count) ownerOf[unit] = std::max(ownerOf[unit], int(i));
    }
    // Walks in logical order, carrying the owner forward. With four units and glyphs 0 and 1
    // naming units 0 and 3, ownerOf is 0, -1, -1, 1, so units 1 and 2 both land in after[0]. If no
    // glyph named unit 0, it would go to leading.
    int current = -1;
    for (int unit = 0; unit < count; ++unit) {
      if (ownerOf[unit] >= 0) {
        current = ownerOf[unit];
      } else if (current >= 0) {
        after[current].push_back(unit);
      } else {
        leading.push_back(unit);
      }
    }
  }

  // Each glyph adds one entry and each unit at most one deleted entry. Positions need two floats
  // per entry and two more for the final pen.
  const std::size_t total = n + count;  // an upper bound
  glyphs_.reserve(total);
  charIndices_.reserve(total);
  positions_.reserve(2 * total + 2);
  advances_.reserve(total);
  float penX = x;
  float penY = y;
  // Takes the pen by reference, so an entry added after a glyph sits at the end of that glyph's
  // advance and moves nothing.
  auto addDeleted = [&](int unit) {
    glyphs_.push_back(kDeletedGlyph);
    charIndices_.push_back(unit);
    positions_.push_back(penX);
    positions_.push_back(penY);
    advances_.push_back(0);
  };
  // The logical start of a run is its left end in left-to-right text and its right end in
  // right-to-left text, hence one loop before the glyphs and one after.
  if (!rightToLeft)
    for (int unit : leading) addDeleted(unit);
  // HarfBuzz positions are in 1/64 pixel, so an x_advance of 640 moves the pen 10 pixels. Its y
  // axis points up and the stored one down, so y values are subtracted. Offsets shift only the
  // glyph drawn, while advances move the pen for all that follow.
  for (unsigned i = 0; i < n; ++i) {
    glyphs_.push_back(infos[i].codepoint);
    charIndices_.push_back(static_cast<int>(infos[i].cluster) - offset);
    positions_.push_back(penX + pos[i].x_offset / 64.0f);
    positions_.push_back(penY - pos[i].y_offset / 64.0f);
    advances_.push_back(pos[i].x_advance / 64.0f);
    penX += pos[i].x_advance / 64.0f;
    penY -= pos[i].y_advance / 64.0f;
    for (int unit : after[i]) addDeleted(unit);
  }
  if (rightToLeft)
    for (int unit : leading) addDeleted(unit);
  // The closing pen pair lets a reader take the run's end from the same array; it holds 2 * glyph
  // count + 2 floats.
  positions_.push_back(penX);
  positions_.push_back(penY);
  hb_buffer_destroy(buffer);
  return getGlyphCount();
}

KuOTLayoutEngine::KuOTLayoutEngine(KuFontInstance* font, hb_script_t script, hb_language_t language,
                                   const LETag* add, const LETag* remove)
    : KuOTLayoutEngine(font, script, language, Kind::kOpenType) {
  setFeatures(add, remove);
}

// Shared by the public constructor and the Han engine. It installs the default map, which the Han
// engine then replaces with its own through useMap.
KuOTLayoutEngine::KuOTLayoutEngine(KuFontInstance* font, hb_script_t script, hb_language_t language, Kind kind)
    : LayoutEngine(font, script, language, kind) {
  useMap(defaultFeatureMap(), 0xFF800000u);
}

// Also resets initialMap_, which setFeatures leaves alone, so the starting map stays readable
// after features have been changed.
void KuOTLayoutEngine::useMap(const FeatureMap& map, std::uint32_t mask) {
  map_ = map;
  initialMap_ = map;
  mask_ = mask;
  makeHbFeatures();
}

// Works from the current map, not the initial one, so repeated calls build on each other. Entries
// that are off and not added drop out of the map. For the Han map with vert added, the tags become
// locl and vert with masks 0x80000000 and 0x40000000, and the feature mask becomes 0xC0000000.
// With both lists empty the map is left untouched.
void KuOTLayoutEngine::setFeatures(const LETag* add, const LETag* remove) {
  if (isEmpty(add) && isEmpty(remove)) return;
  std::vector<LETag> tags;
  for (const FeatureMapEntry& entry : map_)
    if ((entry.mask & mask_) != 0 && !contains(remove, entry.tag)) tags.push_back(entry.tag);
  for (const LETag* a = add; a && *a; ++a) {
    const auto first = std::find_if(map_.begin(), map_.end(), [&](const FeatureMapEntry& e) { return e.tag == *a; });
    // An enabled tag was already kept or removed by the loop above. A tag that is enabled and
    // stands in both lists therefore ends up off.
    if (first != map_.end() && (first->mask & mask_) != 0) continue;  // handled with the enabled entries
    bool earlier = false;
    // Only the first occurrence of a tag in the add list counts, so a repeated tag does not use up
    // a second mask bit.
    for (const LETag* b = add; b != a; ++b) earlier = earlier || *b == *a;
    if (!earlier) tags.push_back(*a);
  }
  FeatureMap map;
  std::uint32_t mask = 0;
  for (std::size_t i = 0; i < tags.size(); ++i) {
    // Shifting a 32-bit value by 32 or more is undefined, so entries past the last bit get 0,
    // which matches no mask.
    const std::uint32_t bit = i < 32 ? 0x80000000u >> i : 0;
    map.push_back({tags[i], bit});
    mask |= bit;
  }
  if (tags.size() > 32) std::fputs("\n*** feature count exceeds mask size; some features will be ignored\n", stderr);
  map_ = std::move(map);
  mask_ = mask;
  makeHbFeatures();
}

// Must run after each change of map_ or mask_, because shaping reads only hbFeatures_. The list
// holds the generic defaults that are not enabled, then the enabled tags, then disabled map
// entries not listed yet. The initial Han map gives 22 defaults off, locl on and four more off, 27
// settings in all.
void KuOTLayoutEngine::makeHbFeatures() {
  hbFeatures_.clear();
  std::vector<LETag> on;
  for (const FeatureMapEntry& entry : map_)
    if ((entry.mask & mask_) != 0) on.push_back(entry.tag);
  for (LETag tag : kGenericDefaults)
    if (std::find(on.begin(), on.end(), tag) == on.end()) hbFeatures_.push_back(feature(tag, false));
  for (LETag tag : on) hbFeatures_.push_back(feature(tag, true));
  for (const FeatureMapEntry& entry : map_)
    if ((entry.mask & mask_) == 0 && std::find(on.begin(), on.end(), entry.tag) == on.end() &&
        std::find(std::begin(kGenericDefaults), std::end(kGenericDefaults), entry.tag) == std::end(kGenericDefaults))
      hbFeatures_.push_back(feature(entry.tag, false));
}

KuHanLayoutEngine::KuHanLayoutEngine(KuFontInstance* font, hb_script_t script, hb_language_t language,
                                     const LETag* add, const LETag* remove)
    : KuOTLayoutEngine(font, script, language, Kind::kHan) {
  // useMap has to come first, since setFeatures starts from whatever map is in place and would
  // otherwise extend the default one.
  useMap(hanFeatureMap(), 0x80000000u);
  setFeatures(add, remove);
}

ComplexLayoutEngine::ComplexLayoutEngine(KuFontInstance* font, hb_script_t script, hb_language_t language)
    : LayoutEngine(font, script, language, Kind::kComplex) {
  hbFeatures_.push_back(feature(kRand, false));
}

TablelessLayoutEngine::TablelessLayoutEngine(KuFontInstance* font, hb_script_t script, hb_language_t language)
    : LayoutEngine(font, script, language, Kind::kTableless) {
  hbFeatures_.push_back(feature(kRand, false));
}

// Asks for the font with tables, which creates and caches the HarfBuzz objects on first use. The
// noTables test comes first because hbFont would then return the font over an empty face.
bool coversScript(KuFontInstance* font, hb_script_t script) {
  if (!font || font->noTables) return false;
  hb_face_t* face = hb_font_get_face(font->hbFont(true));
  hb_tag_t scriptTags[HB_OT_MAX_TAGS_PER_SCRIPT];
  unsigned scriptCount = HB_OT_MAX_TAGS_PER_SCRIPT;
  hb_tag_t languageTags[HB_OT_MAX_TAGS_PER_LANGUAGE];
  unsigned languageCount = 0;
  // scriptCount goes in as the array's capacity and comes back as the number of tags written. The
  // language count is 0 because only the script matters here.
  hb_ot_tags_from_script_and_language(script, HB_LANGUAGE_INVALID, &scriptCount, scriptTags, &languageCount,
                                      languageTags);
  // HarfBuzz's own default for a script it has no tag for is no coverage.
  if (scriptCount == 1 && scriptTags[0] == HB_OT_TAG_DEFAULT_SCRIPT) return false;
  // One table listing the script is enough, so a font with only GPOS support for it still counts
  // as covering it.
  for (hb_tag_t table : {HB_OT_TAG_GSUB, HB_OT_TAG_GPOS}) {
    // Exact: the selection answers false when it only found DFLT, dflt or
    // latn in place of the tags asked for.
    unsigned index = 0;
    hb_tag_t chosen = 0;
    if (hb_ot_layout_table_select_script(face, table, scriptCount, scriptTags, &index, &chosen)) return true;
  }
  return false;
}

bool isCommonScript(hb_script_t script) {
  return script == HB_SCRIPT_COMMON || script == HB_SCRIPT_INHERITED || script == HB_SCRIPT_UNKNOWN ||
         script == HB_SCRIPT_INVALID;
}

bool hasLayoutTables(KuFontInstance* font) {
  if (!font || font->noTables) return false;
  hb_face_t* face = hb_font_get_face(font->hbFont(true));
  return hb_ot_layout_has_substitution(face) || hb_ot_layout_has_positioning(face);
}

namespace {

enum class EngineChoice { kOpenType, kHan, kComplex };

// An hb_script_t value is its ISO 15924 code packed big-endian, the same packing makeTag uses, so
// the cases compare directly. Common, Inherited and Unknown reach the default branch.
EngineChoice engineFor(hb_script_t script) {
  switch (static_cast<std::uint32_t>(script)) {
    case makeTag('A', 'r', 'a', 'b'):
    case makeTag('M', 'o', 'n', 'g'):
    case makeTag('S', 'y', 'r', 'c'):
    case makeTag('B', 'e', 'n', 'g'):
    case makeTag('D', 'e', 'v', 'a'):
    case makeTag('G', 'u', 'j', 'r'):
    case makeTag('G', 'u', 'r', 'u'):
    case makeTag('K', 'n', 'd', 'a'):
    case makeTag('M', 'l', 'y', 'm'):
    case makeTag('O', 'r', 'y', 'a'):
    case makeTag('S', 'i', 'n', 'h'):
    case makeTag('T', 'a', 'm', 'l'):
    case makeTag('T', 'e', 'l', 'u'):
    case makeTag('K', 'h', 'm', 'r'):
    case makeTag('T', 'i', 'b', 't'):
      return EngineChoice::kComplex;
    case makeTag('B', 'o', 'p', 'o'):
    case makeTag('H', 'a', 'n', 'i'):
    case makeTag('H', 'a', 'n', 'g'):
    case makeTag('H', 'i', 'r', 'a'):
    case makeTag('K', 'a', 'n', 'a'):
    case makeTag('H', 'r', 'k', 't'):
      return EngineChoice::kHan;
    default:
      return EngineChoice::kOpenType;
  }
}

}  // namespace

LayoutEngine* createLayoutEngine(KuFontInstance* font, hb_script_t script, hb_language_t language, const LETag* add,
                                 const LETag* remove, LEErrorCode& status) {
  if (LE_FAILURE(status)) return nullptr;
  if (!font) {
    status = LE_ILLEGAL_ARGUMENT_ERROR;
    return nullptr;
  }
  // Coverage is decided before the script's engine, so Arabic in a font without Arabic tables gets
  // the table-less engine, not the complex one. Latin text in a font that lists only DFLT does
  // too, whereas a Common run there passes through the second test.
  if (!coversScript(font, script) && !(isCommonScript(script) && hasLayoutTables(font)))
    return new TablelessLayoutEngine(font, script, language);
  switch (engineFor(script)) {
    case EngineChoice::kComplex:
      return new ComplexLayoutEngine(font, script, language);
    case EngineChoice::kHan:
      return new KuHanLayoutEngine(font, script, language, add, remove);
    case EngineChoice::kOpenType:
      break;
  }
  return new KuOTLayoutEngine(font, script, language, add, remove);
}
