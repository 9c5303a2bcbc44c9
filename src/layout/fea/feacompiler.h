#pragma once

#include <istream>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ku {
class Glyph;
}

class FeaCompilerImpl;

// Compiles feature-file text for a font's glyph list into binary GSUB, GPOS
// and GDEF byte strings. One object serves one compilation. Glyph names the
// text uses but the font lacks are listed in order of first use and take
// glyph indices from the glyph count upward. Messages: type 0 notes and 1
// warnings go to standard error ("[NOTE] ", "[WARNING] "), 2 errors and 3
// fatal errors to the program log as "FEA compiler error: [E] ..." and
// "FEA compiler error: [F] ...". A fatal error ends the compilation by
// throwing the int 1.
class FeaCompiler {
public:
  explicit FeaCompiler(const std::string& fontName);
  virtual ~FeaCompiler();
  virtual bool messageFunction(const std::string& text, int type);
  [[noreturn]] virtual void fatal();

  // 0 after a compilation; 0xFFFFFFFF without glyphs. Flags are reserved.
  unsigned compile(unsigned flags, const std::vector<ku::Glyph*>* glyphs, std::istream* text);
  // The folder of the main feature text: included files are looked for
  // relative to the including file, and may not leave this folder's tree.
  // Empty: the working folder.
  void setSourceFolder(const std::string& folder);

  // Feature names (stylistic sets, character variants, the size menu) get
  // name IDs from this one on; 256 by default.
  void setFirstNameId(std::uint16_t id);
  // After a compilation: the text of each feature name by its name ID (the
  // Windows record's, else the first one's).
  const std::map<std::uint16_t, std::string>& names() const;

  const std::list<std::string>& missingGlyphs() const;
  const std::string& gsub() const;
  const std::string& gpos() const;
  const std::string& gdef() const;
  int maxContext() const;

private:
  std::unique_ptr<FeaCompilerImpl> impl_;
};

class FeaCompilerImpl {
public:
  explicit FeaCompilerImpl(const std::string& fontName);
  virtual ~FeaCompilerImpl();
  virtual bool messageFunction(const std::string& text, int type);
  [[noreturn]] virtual void fatal();

  void init(const std::string& fontName);
  unsigned compile(unsigned flags, std::istream* text);
  // The path of an included file named in a file of `folder`; empty (with
  // an [E] message) when the name is refused.
  std::string findFeatInclFile(const std::string& name, const std::string& folder);
  // The glyph index of a name the font lacks: glyph count + its position
  // among the missing names (a warning on first use).
  unsigned missingGlyphIndex(const std::string& name);

  std::string fontName;
  std::string inputName;  // "features" or the path of the included file
  std::list<std::string> missing;
  const std::vector<ku::Glyph*>* glyphs = nullptr;
  int glyphCount = 0;
  std::string sourceFolder;
  int fatalLine = 0;
  std::string fatalFile;
  int maxContext = 0;
  std::uint16_t firstNameId = 256;
  std::map<std::uint16_t, std::string> names;
  std::string gposResult, gsubResult, gdefResult;

private:
  int currentLine_ = 0;
};
