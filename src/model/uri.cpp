/*
 * Splits URI references into parts, resolves them against the path of a base document, and opens
 * the resulting files for reading or writing only inside that document's folder. A reference is
 * turned into URI text, parsed, merged with the base segment by segment, then percent-decoded to a
 * file path that is checked as text. The reader and writer then repeat the containment check on
 * real paths, because links can lead elsewhere. The base path must be set before references are
 * resolved, since both the merge and the root folder come from it. The reader keeps the real root,
 * the last real folder and a descriptor of that folder between calls, and these are renewed
 * together when the root changes.
 */
#include "model/uri.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "model/fname.h"
#include "model/programlog.h"

namespace xml {

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Inverse of the split in parse, except that a backslash separator comes back as "/". Empty
// segments count: "a" and "" give "a/".
std::string join(const std::vector<std::string>& segments) {
  std::string out;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i) out += '/';
    out += segments[i];
  }
  return out;
}

// The -1 for a character that is no hex digit lets percentDecode tell a broken escape from the
// digit 0.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes are taken as unsigned so that those from 0x80 up, as in UTF-8 names, do not turn
// negative and count as below 0x20.
bool hasControl(const std::string& text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

// The reference as it may stand in a log line: control characters shown
// as "?" so a crafted document cannot forge log lines.
std::string printable(const std::string& text) {
  std::string out;
  for (unsigned char c : text) out += (c < 0x20 || c == 0x7F) ? '?' : static_cast<char>(c);
  return out;
}

// The action is a past participle that completes the sentence, as in: Reference "x" not read: it
// names no file.
void refuse(const char* action, const std::string& reference, const char* why) {
  logLine(std::string("Reference \"") + printable(reference) + "\" not " + action + ": " + why);
}

// True when `path` lies inside `root` (a folder ending with "/", or empty
// for the current folder) and no segment of it steps up.
bool staysInside(const std::string& path, const std::string& root) {
  if (path.compare(0, root.size(), root) != 0) return false;
  // An empty root matches as a prefix of everything, so an absolute path has to be turned away
  // separately.
  if (root.empty() && !path.empty() && path[0] == '/') return false;
  std::size_t start = root.size();
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    // Whole segments are compared: with root "out/", "out/../x" is refused while "out/a..b"
    // passes.
    if (path.compare(start, end - start, "..") == 0 && end - start == 2) return false;
    start = end + 1;
  }
  return true;
}

// A file path as a URI reference to the same file: the characters URI
// syntax gives a meaning to are percent-encoded.
std::string encodePath(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  for (unsigned char c : path) {
    // Left plain, "#" would start a fragment, "?" a query, ":" would end a scheme, "\" would split
    // a segment and "%" could start an escape. "/" stays, as it separates folders in both forms.
    // "x#1" becomes "x%231", and decodedText turns it back.
    if (c == '%' || c == '#' || c == '?' || c == ':' || c == '\\') {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Gives the absolute path with links resolved, or an empty string when the path does not exist or
// cannot be resolved. Callers must treat empty as a failure, not as the current folder.
std::string realPath(const std::string& path) {
  char buffer[PATH_MAX];
  if (!::realpath(path.empty() ? "." : path.c_str(), buffer)) return {};
  return buffer;
}

}  // namespace

// --- UriString ---------------------------------------------------------------

UriString::UriString(const char* text) { parse(text); }

UriString::UriString(const UriString& other) { *this = other; }

UriString& UriString::operator=(const UriString& other) {
  if (this == &other) return *this;
  // A copy has no parsedText, since that belongs to the object that parsed it; the split parts
  // carry all that text() needs. Self-assignment returns earlier and keeps it.
  parsedText.clear();
  scheme = other.scheme;
  authority = other.authority;
  path = other.path;
  directory = other.directory;
  query = other.query;
  fragment = other.fragment;
  opaquePart = other.opaquePart;
  absolute = other.absolute;
  hasScheme = other.hasScheme;
  hasAuthority = other.hasAuthority;
  hasQuery = other.hasQuery;
  hasFragment = other.hasFragment;
  opaque = other.opaque;
  segments = other.segments;
  return *this;
}

// Cuts the text from the outside in: fragment, scheme, query, authority, path. The fragment goes
// first so that a ":" or "?" inside it is not taken for a delimiter. Null is parsed as empty text.
void UriString::parse(const char* text) {
  *this = UriString();
  parsedText = text ? text : "";
  std::string work = parsedText;

  std::size_t hash = work.find('#');
  if (hash != std::string::npos) {
    fragment = work.substr(hash + 1);
    work.erase(hash);
    hasFragment = true;
  }
  std::size_t colon = work.find(':');
  if (colon != std::string::npos) {
    scheme = work.substr(0, colon);
    work.erase(0, colon + 1);
    hasScheme = true;
    // An opaque URI stops here with no path, segments or query: "urn:a?b#c" gives scheme "urn",
    // opaquePart "a?b" and fragment "c".
    if (!work.empty() && !isSeparator(work[0])) {
      opaquePart = work;
      opaque = true;
      return;
    }
  }
  std::size_t question = work.find('?');
  if (question != std::string::npos) {
    query = work.substr(question + 1);
    work.erase(question);
    hasQuery = true;
  }

  bool authorityOnly = false;
  if (work.empty() || (!hasScheme && !isSeparator(work[0]))) {
    absolute = false;
  } else {
    // The text starts with a separator here, because a scheme followed by anything else has
    // already returned as opaque. That separator is dropped from path and remembered only in this
    // flag: "/a/b" gives path "a/b".
    absolute = true;
    // Two equal separators open an authority: "//host/a/b" gives authority "host" and path "a/b".
    if (work.size() >= 2 && isSeparator(work[0]) && work[1] == work[0]) {
      std::size_t end = 2;
      while (end < work.size() && !isSeparator(work[end])) ++end;
      authority = work.substr(2, end - 2);
      hasAuthority = true;
      if (end < work.size()) {
        work.erase(0, end + 1);
      } else {
        work.clear();
        // Keeps "//host" apart from "//host/": the first gets no segments, the second a single
        // empty one, and text() writes the slash only when there are segments.
        authorityOnly = true;
      }
    } else {
      work.erase(0, 1);
    }
  }

  path = work;
  if (!authorityOnly) {
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
      // The end of the path closes the last segment, so an empty path yields one empty segment and
      // "a/" yields "a" and "".
      if (i == path.size() || isSeparator(path[i])) {
        segments.push_back(path.substr(start, i - start));
        start = i + 1;
      }
    }
  }
  std::size_t last = path.find_last_of("/\\");
  if (last != std::string::npos) directory = path.substr(0, last);
}

// Rebuilds the text from the segments, not from path, so the effect of normalize() shows here at
// once.
std::string UriString::text() const {
  std::string out;
  if (hasScheme) {
    out.append(scheme).append(1, ':');
    if (opaque) out.append(opaquePart);
  }
  if (!opaque) {
    if (absolute) {
      if (hasAuthority) out.append("//").append(authority);
      if (!segments.empty()) out.append(1, '/');
    }
    out.append(join(segments));
    if (hasQuery) out.append(1, '?').append(query);
  }
  if (hasFragment) out.append(1, '#').append(fragment);
  return out;
}

std::string UriString::decodedText() const { return percentDecode(text()); }

std::string UriString::percentDecode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape needs two hex digits after the "%"; a broken one such as "%4G" is copied as it
    // stands. Decoded output is not scanned again, so "%2541" becomes "%41" and not "A".
    int high = text[i] == '%' && i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
    int low = high >= 0 ? hexValue(text[i + 2]) : -1;
    if (low >= 0) {
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Works on the segments alone and leaves path as it was; resolve() rebuilds path afterwards.
// Leading ".." segments that have nothing to cancel are kept, so that staysInside can refuse them.
void UriString::normalize() {
  std::vector<std::string>& s = segments;
  if (s.size() == 1 && s[0] == ".") {
    s[0].clear();
  } else if (s.size() >= 2) {
    for (std::size_t i = 0; i + 1 < s.size();) {
      if (s[i] == ".")
        s.erase(s.begin() + static_cast<std::ptrdiff_t>(i));
      else
        ++i;
    }
    // A final "." names the folder itself, so it becomes an empty segment that keeps the closing
    // slash: "a/." gives "a/".
    if (s.back() == ".") s.back().clear();
  }
  if (s.size() >= 2) {
    std::size_t i = 0;
    // Pairs whose second segment is not the last one.
    while (s.size() >= 2 && i + 2 < s.size()) {
      if (s[i] != ".." && s[i + 1] == "..") {
        s.erase(s.begin() + static_cast<std::ptrdiff_t>(i), s.begin() + static_cast<std::ptrdiff_t>(i + 2));
        // Steps back because the removal may have joined a new pair. "a/b/../../c" first becomes
        // "a/../c", and only from the earlier position is "a/.." seen and removed, leaving "c".
        if (i > 0) --i;
      } else {
        ++i;
      }
    }
    // A final ".." leaves a folder, not a file: "a/b/.." becomes "a/".
    if (s.size() >= 2 && s.back() == ".." && s[s.size() - 2] != "..") {
      s.pop_back();
      s.back().clear();
    }
  }
}

UriString UriString::resolve(const UriString& base, const UriString& reference) {
  const UriString& b = base;
  const UriString& r = reference;
  // An empty reference, or one with just a fragment, means the base document itself, so the base
  // keeps its file name and query.
  if (r.path.empty() && !r.hasScheme && !r.hasAuthority && !r.hasQuery) {
    UriString out = b;
    out.fragment = r.fragment;
    out.hasFragment = r.hasFragment;
    return out;
  }
  if (r.hasScheme) return r;
  UriString out;
  if (r.absolute) {
    out.scheme = b.scheme;
    out.hasScheme = b.hasScheme;
    if (r.hasAuthority) {
      out.authority = r.authority;
      out.hasAuthority = true;
    } else if (b.hasAuthority) {
      out.authority = b.authority;
      out.hasAuthority = true;
    }
    out.absolute = true;
    out.segments = r.segments;  // absolute references are taken as written
  } else {
    out = b;
    // The last base segment is the document's file name and gives way to the reference: base
    // "fonts/a.xml" with "img/b.png" gives "fonts/img/b.png". A base that is only an authority has
    // no segment to drop.
    if (!out.segments.empty()) out.segments.pop_back();
    out.segments.insert(out.segments.end(), r.segments.begin(), r.segments.end());
    out.normalize();
  }
  out.query = r.query;
  out.hasQuery = r.hasQuery;
  out.fragment = r.fragment;
  out.hasFragment = r.hasFragment;
  out.path = join(out.segments);
  return out;
}

// --- UriBase -----------------------------------------------------------------

bool UriBase::setBasePath(const char* path) {
  // The plain path serves rootFolder() and the encoded one serves resolving. They must change
  // together, since checkedPath compares a path resolved from one with the root taken from the
  // other.
  basePath_ = path ? path : "";
  // A folder named "x#1" or "100%" is a folder like any other.
  base_.parse(encodePath(basePath_).c_str());
  return true;
}

std::string UriBase::getBasePath() const { return basePath_; }

// For file paths the reference is encoded first, so "a#1.png" names that file; otherwise "#1.png"
// would be cut off as a fragment.
std::string UriBase::asUri(const char* reference) const {
  const std::string text = reference ? reference : "";
  return references_ == References::filePaths ? encodePath(text) : text;
}

// Gives the decoded result without any of the refusals that checkedPath makes.
std::string UriBase::resolve(const char* reference) const {
  return UriString::resolve(base_, UriString(asUri(reference).c_str())).decodedText();
}

// The closing slash stays so that prefix comparisons end at a folder border: "out/doc.xml" gives
// "out/", which does not match "output/x". A bare file name gives an empty root, the current
// folder.
std::string UriBase::rootFolder() const {
  std::size_t slash = basePath_.find_last_of('/');
  return slash == std::string::npos ? std::string() : basePath_.substr(0, slash + 1);
}

// Returns the decoded path of the file, or an empty string once the reason for refusing has been
// logged. This check is textual only; links are left to the reader and writer.
std::string UriBase::checkedPath(const char* reference, const char* action) const {
  const std::string text = reference ? reference : "";
  const std::string uri = asUri(reference);
  UriString parsed(uri.c_str());
  // The decoded form is tested too, because "%0A" looks harmless until it is decoded into a line
  // break.
  if (hasControl(text) || hasControl(UriString::percentDecode(uri))) {
    refuse(action, text, "it holds control characters");
    return {};
  }
  if (parsed.hasScheme) {
    refuse(action, text, "only relative references are followed");
    return {};
  }
  if (parsed.absolute) {
    refuse(action, text, "absolute paths are not followed");
    return {};
  }
  // The fragment names a part of the file, not the file.
  UriString file = parsed;
  file.fragment.clear();
  file.hasFragment = false;
  std::string path = UriString::resolve(base_, file).decodedText();
  if (path.empty() || path.back() == '/') {
    refuse(action, text, "it names no file");
    return {};
  }
  // Must run on the decoded path. With base "out/doc.xml", "%2e%2e/x" passes normalize() unnoticed
  // and only shows as "out/../x" here.
  if (hasControl(path) || !staysInside(path, rootFolder())) {
    refuse(action, text, "it leads outside the document's folder");
    return {};
  }
  return path;
}

// --- UriReader ---------------------------------------------------------------

UriReader::FolderHandle& UriReader::FolderHandle::operator=(const FolderHandle&) {
  // The descriptor of the other handle is not taken over, since two owners would close it twice.
  // This handle closes its own and ends up empty, to be opened again on demand.
  reset();
  return *this;
}

UriReader::FolderHandle::~FolderHandle() { reset(); }

void UriReader::FolderHandle::reset() {
  if (fd >= 0) ::close(fd);
  // Marks the handle as empty, so that a second reset or the destructor does not close a number
  // the system may have given to another file by then.
  fd = -1;
}

// Looks the root up again only when its text changed or the last lookup failed, so a folder that
// appears later is still found. A new root also drops the folder cache and its descriptor.
void UriReader::refreshRealRoot() {
  const std::string rootText = rootFolder();
  if (rootText == realRootOf_ && !realRoot_.empty()) return;
  realRoot_ = realPath(rootText);
  realRootOf_ = rootText;
  realFolderOf_.clear();
  folder_.reset();
}

void UriReader::refreshRealFolder(const std::string& folder) {
  if (folder == realFolderOf_ && !realFolder_.empty()) return;
  realFolder_ = realPath(folder);
  realFolderOf_ = folder;
  // The descriptor belongs to the previous folder; readAll opens a new one when it finds none.
  folder_.reset();
}

// The caller's buffer can be reused between calls: it only grows, and size alone tells how many
// bytes are valid. A size of cap + 1 means the file holds more than cap bytes, so cap must leave
// room for that + 1.
bool UriReader::readAll(const char* reference, std::string& buffer, std::size_t cap, std::size_t& size) {
  size = 0;
  // The common case, a regular file (no link) in a folder inside the root:
  // opened relative to the folder, checked and sized on its descriptor.
  // Anything else takes open's way, with its checks and messages.
  int fd = -1;
  std::string path = checkedPath(reference, "read");
  // Falling back to open() here would log the same refusal a second time.
  if (path.empty()) return false;
  refreshRealRoot();
  const std::size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && !realRoot_.empty()) {
    refreshRealFolder(path.substr(0, slash));
    // The added slashes let the root itself pass but not a sibling with a longer name: for root
    // "/a/out", the folder "/a/output/" differs at the seventh character.
    const bool inside = !realFolder_.empty() && (realFolder_ + "/").compare(0, realRoot_.size() + 1, realRoot_ + "/") == 0;
    if (inside && folder_.fd < 0) folder_.fd = ::open(realFolder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    // No following of a link in the last step, and no waiting on a pipe.
    if (inside && folder_.fd >= 0)
      fd = ::openat(folder_.fd, path.c_str() + slash + 1, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  }
  struct stat st;
  // Asking the descriptor rather than the path makes sure that the file checked is the one read.
  // Past this block st is used only when fd is still open, so it has been filled.
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd);
    fd = -1;
  }
  if (fd < 0) {
    std::ifstream stream;
    if (!open(reference, stream)) return false;
    std::size_t used = 0;
    for (;;) {
      // Room for a full 64 KiB block is made before each read; a block that comes back short sets
      // the stream's state and ends the loop.
      if (buffer.size() < used + 65536) buffer.resize(used + 65536);
      stream.read(buffer.data() + used, 65536);
      used += static_cast<std::size_t>(stream.gcount());
      if (used > cap || !stream) break;
    }
    size = std::min(used, cap + 1);
    return true;
  }
  const std::size_t expected = static_cast<std::size_t>(std::max<off_t>(st.st_size, 0));
  std::size_t used = 0;
  bool ok = true;
  for (;;) {
    // One byte beyond the expected size lets a single read show the end: a file of 1000 bytes gets
    // a buffer of 1001, and the read returns 1000. If the file has grown, the buffer about
    // doubles, up to cap + 1. As used is at most cap here, the new size always exceeds it and the
    // read is never asked for zero bytes.
    if (buffer.size() <= used)
      buffer.resize(std::min(std::max(std::min(expected, cap) + 1, used * 2 + 1), cap + 1));
    const ::ssize_t n = ::read(fd, buffer.data() + used, buffer.size() - used);
    // A signal interrupted the read before any data came, so it is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
      break;
    }
    used += static_cast<std::size_t>(n);
    // A short read at the size the file had is its end.
    if (n == 0 || used > cap || (used == expected && used < buffer.size())) break;
  }
  ::close(fd);
  // A reused buffer may be larger than cap + 1 and take in more, so the reported size is limited
  // to the agreed mark.
  size = std::min(used, cap + 1);
  return ok;
}

bool UriReader::open(const char* reference, std::ifstream& stream) {
  std::string path = checkedPath(reference, "read");
  if (path.empty()) return false;
  // A link inside the folder may still point elsewhere: compare real paths.
  // The root's real path, and that of the folder last opened from, are
  // worked out once: readers open thousands of files in one folder. A file
  // that is no link lies where its folder really is.
  refreshRealRoot();
  std::string real;
  const std::size_t slash = path.find_last_of('/');
  struct stat link;
  // lstat does not follow a link in the last step, so a link is not a plain file here and goes
  // through realPath instead.
  const bool plainFile = slash != std::string::npos && ::lstat(path.c_str(), &link) == 0 && S_ISREG(link.st_mode);
  if (plainFile) {
    refreshRealFolder(path.substr(0, slash));
    if (!realFolder_.empty()) real = realFolder_ + path.substr(slash);
  } else {
    real = realPath(path);
  }
  const std::string& root = realRoot_;
  if (real.empty() || root.empty() || real.compare(0, root.size() + 1, root + "/") != 0) {
    // A path that cannot be resolved, such as a missing file, fails without a log line; only one
    // that resolves to a place not accepted is reported.
    if (!real.empty()) refuse("read", reference, "it leads outside the document's folder");
    return false;
  }
  struct stat st;
  if (!plainFile && (::stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode))) {
    refuse("read", reference, "it is not a regular file");
    return false;
  }
  // Opens the real path that was compared with the root, not the path as referenced.
  stream.open(real, std::ios::in | std::ios::binary);
  return stream.good();
}

// --- UriWriter ---------------------------------------------------------------

bool UriWriter::open(const char* reference, std::ofstream& stream) {
  std::string path = checkedPath(reference, "written");
  if (path.empty()) return false;
  // The folder has to exist before its real path is taken, because realPath gives an empty string
  // for a missing one and the write would be refused.
  if (!makeDirectory(path)) return false;
  // A folder on the way may be a link to elsewhere: the real folder must be
  // the output folder or inside it, as the reader checks.
  const std::string folder = realPath(io::FName(path).folder);
  const std::string root = realPath(rootFolder());
  if (folder.empty() || root.empty() || (folder != root && folder.compare(0, root.size() + 1, root + "/") != 0)) {
    refuse("written", reference, "it leads outside the document's folder");
    return false;
  }
  struct stat st;
  // A missing file is fine, as it is about to be created. A link counts as something other than a
  // file, because lstat looks at the link itself, so it is not written through.
  if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    refuse("written", reference, "something other than a file stands there");
    return false;
  }
  stream.open(path, std::ios::out | std::ios::binary | std::ios::trunc);
  return stream.good();
}

bool UriWriter::writeData(const char* reference, const void* data, std::size_t count) {
  std::ofstream stream;
  if (!open(reference, stream)) return false;
  stream.write(static_cast<const char*>(data), static_cast<std::streamsize>(count));
  bool good = stream.good();
  // Buffered bytes may reach the file only on closing, so a full disk can first show here; the
  // result therefore needs both states.
  stream.close();
  return good && !stream.fail();
}

// Takes the path of the file to be written, not of a folder, and succeeds at once when its folder
// already exists.
bool UriWriter::makeDirectory(const std::string& path) {
  io::FName name(path);
  if (isDirectory(name.folder)) return true;
  // Only folders inside the output folder are made, and only their last
  // level: the output folder itself must exist.
  if (name.folder.empty() || !staysInside(name.folder, rootFolder())) return false;
  return ::makeDirectory(name.folder.c_str()) == 0;
}

}  // namespace xml
