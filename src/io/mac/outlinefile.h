#pragma once

#include <string>

namespace mac {

class ResourceFork;

// The 5:3:3 file name of a Mac font's full name: each capital letter keeps
// the lower-case letters that follow it up to four (the name's first
// letter) or two places further; everything but ASCII letters is dropped.
// With `keepDigits`, digits and "_" are kept as lower-case letters are: the
// form FontForge and classic Mac tools give names such as P052-Roman
// ("P052Rom"), tried before the letters-only form.
void abbreviateFileName(const std::string& name, std::string& out, bool keepDigits = false);

// The "POST" resources of an outline (LWFN) fork, in map order, joined into
// one Type 1 program: the payloads of the text and binary segments after
// their two header bytes, up to an end segment; comment segments are left
// out. A segment shorter than its header is skipped with a log line. False
// when there is no "POST" resource or nothing to join.
bool joinPostResources(const ResourceFork& fork, std::string& out, const std::string& path = {});

// An outline file a family names, looked for beside its suitcase.
class OutlineFile {
public:
  // `path`: the suitcase's folder and the entry's file name; `forkFolder`:
  // where the loader looks for separately stored forks (may be empty).
  OutlineFile(const std::string& path, const std::string& forkFolder);

  // Whether the candidate, or its ".bin" form, is a Mac file with a fork.
  bool exists();
  // Opens the file found and joins its "POST" resources. mac::Exception of
  // the container passes to the caller.
  bool readType1(std::string& out);
  // The file actually read: the candidate or its ".bin" form.
  const std::string& filePath() const { return file_; }
  // The AppleDouble companion to look at, or empty.
  std::string companionPath() const;

private:
  bool locate();

  std::string path_;
  std::string forkFolder_;
  std::string file_;
};

}  // namespace mac
