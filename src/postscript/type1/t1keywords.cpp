#include "postscript/type1/t1keywords.h"

#include <algorithm>
#include <iterator>

namespace t1 {

const Keyword keywordTable[90] = {
    {"%%BeginData", 71}, {"%ADOBeginFontDict", 72}, {"%ADOBeginPrivateDict", 75}, {"%ADOEndFontDict", 74},
    {"%ADOEndPrivateDict", 76}, {"/-|", 31}, {"/Blend", 53}, {"/BlendAxisTypes", 51}, {"/BlendDesignMap", 50},
    {"/BlendDesignPositions", 49}, {"/BlueFuzz", 12}, {"/BlueScale", 10}, {"/BlueShift", 11},
    {"/BlueValues", 6}, {"/CDevProc", 55}, {"/CIDCount", 56}, {"/CIDFontName", 57}, {"/CIDFontType", 58},
    {"/CIDFontVersion", 59}, {"/CIDMapOffset", 60}, {"/CIDSystemInfo", 61}, {"/CharStrings", 3},
    {"/Copyright", 80}, {"/Encoding", 5}, {"/Erode", 27}, {"/ExpansionFactor", 23}, {"/FDArray", 65},
    {"/FDBytes", 66}, {"/FSType", 90}, {"/FamilyBlues", 8}, {"/FamilyName", 39}, {"/FamilyOtherBlues", 9},
    {"/FontBBox", 34}, {"/FontInfo", 2}, {"/FontMatrix", 4}, {"/FontName", 45}, {"/FontType", 85},
    {"/ForceBold", 17}, {"/ForceBoldThreshold", 54}, {"/FullName", 38}, {"/GDBytes", 67},
    {"/ItalicAngle", 36}, {"/LanguageGroup", 18}, {"/MinFeature", 21}, {"/ND", 29}, {"/NP", 30},
    {"/Notice", 37}, {"/Ordering", 63}, {"/OtherBlues", 7}, {"/OtherSubrs", 25}, {"/PaintType", 44},
    {"/ParaTypeSeac", 88}, {"/Private", 1}, {"/RD", 28}, {"/Registry", 62}, {"/RndStemUp", 19},
    {"/SDBytes", 78}, {"/StdHW", 13}, {"/StdVW", 14}, {"/StemSnapH", 15}, {"/StemSnapV", 16},
    {"/SubrCount", 79}, {"/SubrMapOffset", 77}, {"/Subrs", 26}, {"/Supplement", 64}, {"/UIDBase", 68},
    {"/UnderlinePosition", 42}, {"/UnderlineThickness", 43}, {"/UniqueID", 24}, {"/Weight", 40},
    {"/WeightVector", 52}, {"/XUID", 69}, {"/isFixedPitch", 41}, {"/lenIV", 20}, {"/password", 22},
    {"/sfnts", 89}, {"/version", 35}, {"/|", 33}, {"/|-", 32}, {"Binary", 73}, {"StartData", 70},
    {"begin", 84}, {"closefile", 87}, {"currentdict", 82}, {"def", 48}, {"dict", 83}, {"dup", 86},
    {"eexec", 47}, {"end", 46}, {"put", 81},
};

int32_t findKeyword(std::string_view text) {
  auto it = std::lower_bound(std::begin(keywordTable), std::end(keywordTable), text,
                             [](const Keyword& k, std::string_view t) { return k.text < t; });
  return it != std::end(keywordTable) && it->text == text ? it->code : 0;
}

std::string_view keywordText(int32_t code) {
  for (const Keyword& k : keywordTable)
    if (k.code == code) return k.text;
  return {};
}

}  // namespace t1
