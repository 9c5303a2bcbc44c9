#pragma once

#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

namespace xml {

// A URI or a plain file path split into its parts. Parsing follows the
// generic URI syntax loosely: backslashes separate path segments like
// slashes, so Windows paths parse too ("C:\Fonts\a.svg" has the scheme "C").
// Parsing never fails; any text gives some parts.
class UriString {
public:
  UriString() = default;
  explicit UriString(const char* text);
  // Copies every part, flag and the segments, but not the parsed text.
  UriString(const UriString& other);
  UriString& operator=(const UriString& other);

  void parse(const char* text);

  // The URI rebuilt from its parts; decodedText percent-decodes it.
  std::string text() const;
  std::string decodedText() const;

  // `reference` resolved against `base`.
  static UriString resolve(const UriString& base, const UriString& reference);
  // Removes "." segments and cancels "x/.." pairs; leading ".." stay.
  void normalize();
  // Every "%" and the two hexadecimal digits after it become the byte they
  // give; "+" and a "%" without two digits after it are left as they stand.
  static std::string percentDecode(const std::string& text);

  std::string parsedText;  // the text last parsed (empty after a copy)
  std::string scheme;
  std::string authority;
  std::string path;       // as written, without its leading separator or //authority/
  std::string directory;  // the path up to its last separator
  std::string query;
  std::string fragment;
  std::string opaquePart;  // "scheme:rest" where rest does not start with a separator
  bool absolute = false;
  bool hasScheme = false;
  bool hasAuthority = false;
  bool hasQuery = false;
  bool hasFragment = false;
  bool opaque = false;
  std::vector<std::string> segments;
};

// How a document states the files it refers to.
enum class References {
  uri,        // URI references: percent-encoded, '#' starts a fragment (SVG)
  filePaths,  // relative file paths, every character as it stands (UFO)
};

// Resolves references found in a document against the document's path, a
// file path taken as it stands ('#', '%' and ':' are characters of it).
//
// References come from files a user was handed, so what they may reach is
// bounded: a reference is opened only when it is relative (no scheme, no
// leading separator), holds no control character, and resolves to a path
// inside the folder of the base document. Absolute paths, "file:" and other
// schemes, and ".." steps that leave that folder are refused with a log line.
// resolve() itself is a pure computation and refuses nothing.
class UriBase {
public:
  UriBase() = default;
  virtual ~UriBase() = default;

  // Takes the file path `path` as the new base (replacing the old one);
  // always true.
  virtual bool setBasePath(const char* path);
  // The base path as set.
  virtual std::string getBasePath() const;
  // How references are read from now on; URI references until set.
  void setReferences(References kind) { references_ = kind; }
  // `reference` resolved against the base, percent-decoded: a file path.
  virtual std::string resolve(const char* reference) const;

  // The file path `reference` may be opened as, or empty (after a log line)
  // when the reference is refused. `action` names the use in that line.
  std::string checkedPath(const char* reference, const char* action) const;
  // The folder references must stay in: the base's folder, with its
  // trailing "/", or empty for a base without a folder.
  std::string rootFolder() const;

protected:
  // `reference` as a URI reference: a file path with the characters URI
  // syntax reads ('%', '#', '?', ':', '\\') percent-encoded.
  std::string asUri(const char* reference) const;

  UriString base_;        // the base path as a URI reference
  std::string basePath_;  // the path as set, for the root folder
  References references_ = References::uri;
};

// Opens input files by reference.
class UriReader : public UriBase {
public:
  // Opens the referenced file for binary input; true when the stream is
  // good. Only regular files inside the base's folder are opened.
  virtual bool open(const char* reference, std::ifstream& stream);
  // Reads the whole referenced file, under the rules of open, into
  // `buffer`, whose first `size` bytes it then is; the buffer keeps its
  // size for the next file. A file of more than `cap` bytes stops the
  // reading at cap + 1 bytes. False when the file is refused or cannot
  // be read.
  bool readAll(const char* reference, std::string& buffer, std::size_t cap, std::size_t& size);

private:
  // The real paths of the root and of a file's folder, worked out again
  // only when they change: readers open thousands of files in one folder.
  void refreshRealRoot();
  void refreshRealFolder(const std::string& folder);

  // A descriptor of realFolder_, for opening its files without walking
  // the whole path again; copies start without one.
  struct FolderHandle {
    int fd = -1;
    FolderHandle() = default;
    FolderHandle(const FolderHandle&) {}
    FolderHandle& operator=(const FolderHandle&);
    ~FolderHandle();
    void reset();
  };

  std::string realRootOf_;  // the root folder realRoot_ was worked out for
  std::string realRoot_;
  std::string realFolderOf_;  // the same for the folder of the last file
  std::string realFolder_;
  FolderHandle folder_;
};

// Creates output files by reference, beside the document being written.
class UriWriter : public UriBase {
public:
  // Resolves, makes sure the folder exists and opens the path for binary
  // output; false without opening when the folder cannot be made or the
  // reference is refused.
  virtual bool open(const char* reference, std::ofstream& stream);
  // The same, then writes the bytes and closes the file; true when the
  // stream is still good after the write.
  virtual bool writeData(const char* reference, const void* data, std::size_t count);
  // True when the folder of `path` is a directory or could be made (one
  // level, mode 0775).
  virtual bool makeDirectory(const std::string& path);
};

}  // namespace xml
