/*
 * Runs a feature text through lexer, parser and builder, then writes the resulting layout model
 * out as table bytes. The public class forwards to an implementation object, whose compile() owns
 * the pipeline: callbacks let the lexer open included files and let the parser turn glyph names
 * into layout ids, and both share the current file and line kept for error reports. Settings such
 * as the source folder and first name ID must be in place before compile(); results are read
 * afterwards. Syntax errors and exceptions from writing end in fatal(), which throws, so a normal
 * return means parsing ran to its end.
 */
#include "layout/fea/feacompiler.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>

#include "layout/binout.h"
#include "layout/binwriter.h"
#include "layout/fea/feabuilder.h"
#include "layout/fea/fealexer.h"
#include "layout/fea/feaparser.h"
#include "layout/glyphnamesengine.h"
#include "layout/glyphorder.h"
#include "model/convertutf.h"
#include "model/glyph.h"
#include "model/object.h"
#include "model/programlog.h"
#include "otcore/exception.h"

namespace fs = std::filesystem;
using ot_layout::fea::printable;

namespace {

// Reads at most `limit` bytes; false when the text is longer.
bool readLimited(std::istream& in, std::string& text, std::size_t limit) {
  text.clear();
  char buffer[1024];
  // The last read usually comes up short and sets the fail state, so gcount() is tested too;
  // without it the final partial block would be lost.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
    // A text of exactly `limit` bytes passes. On false, `text` still holds what was read so far,
    // up to one buffer beyond the limit.
    if (text.size() > limit) return false;
  }
  return true;
}

// A name string as the feature file spells it: on the Windows platform
// "\\XXXX" is a UTF-16 code unit, on the Macintosh platform "\\XX" a byte;
// other characters stand for themselves (UTF-8 text passes through).
std::string unescapeNameText(const std::string& text, bool windows) {
  const std::size_t digits = windows ? 4 : 2;
  std::u16string units;
  std::string out;
  // Adjacent escapes are collected and converted together because a surrogate pair spans two of
  // them: "\D83D\DE00" must reach the converter as two units to become the single character
  // U+1F600.
  auto flushUnits = [&] {
    if (units.empty()) return;
    std::string converted;
    ku::utf16ToUtf8(units, converted, ku::ConversionMode::lenient);
    out += converted;
    units.clear();
  };
  auto isHex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The strict `<` leaves room for the backslash plus all its digits: "\0041" has size 5, and 0
    // + 4 < 5 holds. A backslash without enough hex digits after it is copied as ordinary text.
    if (text[i] == '\\' && i + digits < text.size() &&
        std::all_of(text.begin() + static_cast<std::ptrdiff_t>(i + 1),
                    text.begin() + static_cast<std::ptrdiff_t>(i + 1 + digits), isHex)) {
      units.push_back(static_cast<char16_t>(std::stoul(text.substr(i + 1, digits), nullptr, 16)));
      // Skips the digits only; the loop's own increment steps over the backslash.
      i += digits;
      continue;
    }
    // Pending units come before this character in the text, so they must be written first.
    flushUnits();
    out += text[i];
  }
  flushUnits();
  return out;
}

}  // namespace

FeaCompiler::FeaCompiler(const std::string& fontName) : impl_(std::make_unique<FeaCompilerImpl>(fontName)) {}
FeaCompiler::~FeaCompiler() = default;
bool FeaCompiler::messageFunction(const std::string& text, int type) { return impl_->messageFunction(text, type); }
void FeaCompiler::fatal() {
  impl_->fatal();
  throw 1;  // an overriding fatal that returns still ends the compilation
}

// The glyph list is borrowed, not copied, so it and its glyphs must stay alive during the call.
unsigned FeaCompiler::compile(unsigned flags, const std::vector<ku::Glyph*>* glyphs, std::istream* text) {
  impl_->glyphs = glyphs;
  return impl_->compile(flags, text);
}

void FeaCompiler::setSourceFolder(const std::string& folder) { impl_->sourceFolder = folder; }
const std::list<std::string>& FeaCompiler::missingGlyphs() const { return impl_->missing; }
const std::string& FeaCompiler::gsub() const { return impl_->gsubResult; }
const std::string& FeaCompiler::gpos() const { return impl_->gposResult; }
const std::string& FeaCompiler::gdef() const { return impl_->gdefResult; }
int FeaCompiler::maxContext() const { return impl_->maxContext; }
void FeaCompiler::setFirstNameId(std::uint16_t id) { impl_->firstNameId = id; }
const std::map<std::uint16_t, std::string>& FeaCompiler::names() const { return impl_->names; }

FeaCompilerImpl::FeaCompilerImpl(const std::string& name) { init(name); }
FeaCompilerImpl::~FeaCompilerImpl() = default;

// Leaves the source folder, first name ID, names and table results as they are; only the font's
// identity, missing names and position data are reset.
void FeaCompilerImpl::init(const std::string& name) {
  fontName = name;
  glyphs = nullptr;
  missing.clear();
  fatalLine = 0;
  fatalFile.clear();
  maxContext = 0;
  inputName.clear();
}

bool FeaCompilerImpl::messageFunction(const std::string& text, int type) {
  if (text.empty()) return true;
  static const char* const kPrefixes[] = {"[NOTE] ", "[WARNING] ", "[E] ", "[F] "};
  // A type outside 0 to 3 gets no prefix and goes to standard error, since only 2 and 3 reach the
  // log.
  const std::string prefixed = (type >= 0 && type <= 3 ? kPrefixes[type] : "") + text;
  if (type == 2 || type == 3)
    logLine("FEA compiler error: " + prefixed);
  else
    std::cerr << prefixed << std::endl;
  return true;
}

// Reports whatever `inputName` and `currentLine_` hold, so callers that know a better position
// must copy it from the lexer first.
void FeaCompilerImpl::fatal() {
  fatalLine = currentLine_;
  fatalFile = inputName;
  messageFunction("font \"" + printable(fontName) + "\" in file \"" + printable(fatalFile) + "\" at line " +
                      std::to_string(fatalLine),
                  3);
  throw 1;
}

unsigned FeaCompilerImpl::missingGlyphIndex(const std::string& name) {
  unsigned position = 0;
  for (const std::string& known : missing) {
    // With 500 font glyphs and missing names {a, b}, b gives 501; a new name c falls out of the
    // loop with position 2 and gets 502. The list must therefore only grow at its end while
    // indices are in use.
    if (known == name) return static_cast<unsigned>(glyphCount) + position;
    ++position;
  }
  messageFunction("Missing glyph: " + printable(name), 1);
  missing.push_back(name);
  return static_cast<unsigned>(glyphCount) + position;
}

std::string FeaCompilerImpl::findFeatInclFile(const std::string& name, const std::string& folder) {
  if (name.empty()) return {};
  // Logs the reason with the including file and line, then returns the empty path that the include
  // callback takes as failure.
  auto refuse = [&](const std::string& why) {
    messageFunction(why + ": " + printable(name) + " [" + printable(inputName) + " line " +
                        std::to_string(currentLine_) + "]",
                    2);
    return std::string();
  };
  const fs::path given(name);
  // Joining a rooted path would discard the folder in front of it. The root-name test also catches
  // Windows forms such as "C:x.fea", which are not absolute.
  if (given.is_absolute() || given.has_root_name() || given.has_root_directory())
    return refuse("Include path must be relative");
  const fs::path root = fs::path(sourceFolder.empty() ? "." : sourceFolder).lexically_normal();
  // Normalizing folds ".." before the comparison. With root "fonts" and folder "fonts/inc",
  // "../common.fea" becomes "fonts/common.fea" and is accepted, while "../../x.fea" becomes
  // "x.fea", which is "../x.fea" relative to the root and is refused.
  const fs::path candidate = (fs::path(folder.empty() ? root : fs::path(folder)) / given).lexically_normal();
  const fs::path relative = candidate.lexically_relative(root);
  if (relative.empty() || *relative.begin() == "..") return refuse("Include path leaves the feature file's folder");
  // Only the main file's folder tree is searched, never the working folder;
  // a link inside the tree that leads out of it is refused as well.
  std::error_code error;
  // A file that does not exist passes through here; the caller reports it when opening fails.
  if (fs::exists(candidate, error)) {
    const fs::path real = fs::weakly_canonical(candidate, error);
    // This call overwrites `error`, but a failure in the previous one returns an empty path, which
    // leaves `inside` empty and is still refused.
    const fs::path realRoot = fs::weakly_canonical(root, error);
    const fs::path inside = real.lexically_relative(realRoot);
    if (error || inside.empty() || *inside.begin() == "..")
      return refuse("Include path leaves the feature file's folder");
  }
  // The unresolved path is returned because nested includes are compared with the unresolved root;
  // an absolute resolved path would have no relation to a relative root.
  return candidate.string();
}

unsigned FeaCompilerImpl::compile(unsigned /*flags*/, std::istream* text) {
  if (!glyphs) return 0xFFFFFFFF;
  inputName = "features";
  glyphCount = static_cast<int>(glyphs->size());
  // Cleared up front because a table that is not written leaves its string untouched; empty then
  // means no table.
  gsubResult.clear();
  gposResult.clear();
  gdefResult.clear();
  maxContext = 0;
  currentLine_ = 0;

  ot_layout::GlyphNamesEngine::addGlyphs(*glyphs);
  std::map<std::string, std::size_t> indexOf;
  // Null and nameless entries are skipped but keep their place in the glyph count. For a duplicate
  // name, emplace keeps the first entry.
  for (std::size_t i = 0; i < glyphs->size(); ++i)
    if ((*glyphs)[i] && !(*glyphs)[i]->name.empty()) indexOf.emplace((*glyphs)[i]->name, i);
  // Glyphs standing for the missing names, so that they have layout ids
  // and glyph indices beyond the font's glyphs.
  std::vector<ku::Ref<ku::Glyph>> stand;

  std::string mainText;
  if (!text || !readLimited(*text, mainText, ot_layout::fea::kMaxFeatureTextBytes)) {
    messageFunction(text ? "feature text is too large" : "feature file is not open for reading", 3);
    fatal();
  }

  ot_layout::FeaturesData gsub, gpos;
  ot_layout::GDefTableData gdef;
  ot_layout::fea::LexerHost lexerHost;
  lexerHost.message = [this](int type, const std::string& message) { messageFunction(message, type); };
  // The include callback needs the lexer, which itself is constructed from the host holding that
  // callback. The pointer breaks the circle and must be set before any include is processed.
  ot_layout::fea::Lexer* lexerPtr = nullptr;
  lexerHost.include = [&](const std::string& name, const std::string& folder, std::string& content,
                          std::string& path, std::string& pathFolder) {
    // Must precede findFeatInclFile(), whose refusal message names the including file and line.
    currentLine_ = lexerPtr->line();
    inputName = lexerPtr->file();
    path = findFeatInclFile(name, folder);
    if (path.empty()) return false;
    std::ifstream file(path, std::ios::binary);
    if (!file.good()) {
      messageFunction("feature file is not accessible", 3);
      return false;
    }
    if (!readLimited(file, content, ot_layout::fea::kMaxFeatureTextBytes)) {
      messageFunction("Included feature text is too large: " + printable(path), 2);
      return false;
    }
    pathFolder = fs::path(path).parent_path().string();
    // A bare file name has no parent path, as with "a.fea" found under the root "."; the folder is
    // then spelled out for includes nested in that file.
    if (pathFolder.empty()) pathFolder = ".";
    return true;
  };
  ot_layout::fea::Lexer lexer(lexerHost, std::move(mainText), "features", sourceFolder);
  lexerPtr = &lexer;

  ot_layout::fea::ParserHost parserHost;
  parserHost.message = lexerHost.message;
  // Only asks; unlike glyphId below, it does not record an unknown name as missing.
  parserHost.hasGlyph = [&](const std::string& name) { return indexOf.count(name) != 0; };
  parserHost.glyphId = [&](const std::string& name) -> std::uint32_t {
    if (indexOf.count(name)) return ot_layout::GlyphNamesEngine::getGlyphId(name);
    const unsigned index = missingGlyphIndex(name);
    if (index >= 0xFFFF) lexer.error("Too many glyphs for a glyph index: " + name);
    if (index - static_cast<unsigned>(glyphCount) >= stand.size()) {
      auto glyph = ku::Ref<ku::Glyph>::adopt(new ku::Glyph);
      glyph->name = name;
      ot_layout::GlyphNamesEngine::addGlyphs(std::vector<ku::Glyph*>{glyph.get()});
      stand.push_back(std::move(glyph));
    }
    return ot_layout::GlyphNamesEngine::getGlyphId(name);
  };
  ot_layout::fea::FeaBuilder builder(
      gsub, gpos, gdef, [&](const std::string& message) { lexer.error(message); }, lexerHost.message);
  // Has to come before parsing, because IDs are handed out as names are met.
  builder.setFirstNameId(firstNameId);
  ot_layout::fea::FeaParser parser(lexer, builder, parserHost);
  try {
    parser.parse();
  } catch (const ot_layout::fea::FeaSyntaxError&) {
    currentLine_ = lexer.line();
    inputName = lexer.file();
    fatal();
  }
  names.clear();
  for (const auto& [id, records] : builder.names()) {
    const auto windows = std::find_if(records.begin(), records.end(),
                                      [](const ot_layout::fea::FeaBuilder::NameRecord& r) { return r.platform == 3; });
    // front() requires that no name ID has an empty record list. The chosen record's platform also
    // decides whether escapes have four digits or two.
    const auto& chosen = windows != records.end() ? *windows : records.front();
    names[id] = unescapeNameText(chosen.text, chosen.platform == 3);
  }

  // Missing glyphs follow the font's own in order of first use, so their positions match the
  // indices from missingGlyphIndex(). `stand` keeps them alive while this list holds plain
  // pointers.
  std::vector<ku::Glyph*> all(glyphs->begin(), glyphs->end());
  for (const auto& glyph : stand) all.push_back(glyph.get());
  ot_layout::GlyphOrder order;
  order.assign(all);
  auto write = [&](const ot_layout::FeaturesData& data, const char* name, std::string& result) {
    // A 'size' feature has parameters and no lookups.
    if (data.lookups.empty() && data.scripts.empty()) return;
    ot_layout::ot_bin_layout::Output out;
    ot_layout::ot_bin_layout::LayoutBinWriter writer;
    // A table refused here is logged as an error and its result stays empty, yet compilation goes
    // on and can still return 0.
    if (!writer.write(&data, out, order)) {
      messageFunction(std::string("the ") + name + " table does not fit 16-bit offsets", 2);
      return;
    }
    result = out.bytes();
  };
  // GSUB may already be stored when a later table throws, so results are complete only if
  // compile() returns.
  try {
    write(gsub, "GSUB", gsubResult);
    write(gpos, "GPOS", gposResult);
    if (builder.hasGdef() && !gdef.empty()) {
      ot_layout::ot_bin_layout::Output out;
      if (gdef.writeBinary(out, order)) gdefResult = out.bytes();
    }
  } catch (const ot::Exception& e) {
    messageFunction("writing the tables failed: " + std::string(ot::Exception::condition(e.code)), 3);
    fatal();
  } catch (const ot_layout::ot_bin_layout::SubtableOffsetException&) {
    messageFunction("a table does not fit 16-bit offsets", 3);
    fatal();
  }
  maxContext = builder.maxContext();
  return 0;
}
