/*
 * Finds the resource fork of a Mac font file in whichever container carries it, together with the
 * file's type and creator codes. open() and check() share the search in find(), and `keep_` tells
 * them apart: open() stores the fork and throws when the file cannot be read, while check() stores
 * none and mostly answers false. find() tries an AppleDouble companion, the native fork, a bare
 * fork file, AppleSingle or AppleDouble, a "._" sibling, MacBinary and last BinHex. Each search
 * clears the results of the one before.
 */
#include "io/mac/hfsfile.h"

#include <sys/stat.h>

#include <cstring>
#include <fstream>

#include "io/filesystem.h"
#include "io/mac/macbytes.h"
#include "io/mac/macexception.h"
#include "model/fname.h"
#include "model/namehelpers.h"
#include "model/programlog.h"

#ifdef __APPLE__
#include <sys/xattr.h>
#endif

namespace mac {

namespace {

constexpr std::uint32_t kAppleSingleMagic = 0x00051600;
constexpr std::uint32_t kAppleDoubleMagic = 0x00051607;
// The most a BinHex run can stand for: three encoded bytes (a byte, the
// marker, a count of 255) give 255 bytes.
constexpr std::uint64_t kBinHexMaxExpansion = 85;
// No font fork comes near this; a claim above it is damage.
constexpr std::uint64_t kMaxForkBytes = std::uint64_t(1) << 30;

std::uint32_t magicOf(std::span<const std::uint8_t> bytes) {
  Bytes in(bytes);
  return in.u32();
}

// The result is always false, so that a caller can log and give up in one return statement.
bool refuse(const std::string& path, const std::string& why) {
  logLine("Error: " + path + ": " + why + "; not read");
  return false;
}

// The BinHex 4.0 alphabet: character to six bits, 0xFF for others.
struct BinHexAlphabet {
  std::uint8_t value[256];
  BinHexAlphabet() {
    std::memset(value, 0xFF, sizeof value);
    static constexpr char kChars[] = "!\"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr";
    // A character's position is its value: '!' is 0 and 'r' is 63. With all 256 bytes in the
    // table, a lookup needs no range test.
    for (int i = 0; i < 64; ++i) value[static_cast<std::uint8_t>(kChars[i])] = static_cast<std::uint8_t>(i);
  }
};

// The BinHex CRC (polynomial 0x1021, initial 0) a byte at a time.
struct CrcTable {
  std::uint16_t value[256];
  CrcTable() {
    // Each element is the CRC of that one byte. For 1, seven shifts bring 0x0100 to 0x8000, and
    // the eighth pushes the bit out and leaves 0x1021.
    for (int i = 0; i < 256; ++i) {
      std::uint16_t crc = static_cast<std::uint16_t>(i << 8);
      for (int k = 0; k < 8; ++k) crc = static_cast<std::uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
      value[i] = crc;
    }
  }
};

// The run-length layer and CRC of BinHex 4.0 over the six-bit bytes.
class BinHexReader {
public:
  explicit BinHexReader(const std::vector<std::uint8_t>& raw) : raw_(raw) {}

  // False at the end of the data.
  bool next(std::uint8_t& byte) { return read(1, &byte) == 1; }
  // Up to `n` bytes into `out` (null: counted only); the count read.
  std::size_t read(std::size_t n, std::uint8_t* out) {
    static const CrcTable table;
    std::size_t done = 0;
    std::uint16_t crc = crc_;
    const std::uint8_t* raw = raw_.data();
    const std::size_t size = raw_.size();
    while (done < n) {
      std::uint8_t byte;
      // A run may be longer than the bytes asked for. Its rest stays in `pending_` and `last_`,
      // and the next read goes on with it.
      if (pending_ > 0) {
        --pending_;
        byte = last_;
      } else {
        if (at_ >= size) break;
        const std::uint8_t c = raw[at_++];
        if (c != 0x90) {
          byte = last_ = c;
        } else {
          if (at_ >= size) break;
          const std::uint8_t count = raw[at_++];
          // A count of 0 stands for a literal 0x90, which can then be repeated itself: 90 00 90 05
          // gives five bytes of 0x90. In the other case 41 90 04 gives 41 four times, the first
          // already delivered and three pending.
          if (count == 0) {
            byte = last_ = 0x90;
          } else {
            // The byte before the marker appears `count` times in all.
            pending_ = count - 1;
            continue;
          }
        }
      }
      // The CRC runs over the expanded bytes, not over the encoded ones, and also over bytes that
      // are only counted.
      crc = static_cast<std::uint16_t>((crc << 8) ^ table.value[(crc >> 8) ^ byte]);
      if (out) out[done] = byte;
      ++done;
    }
    crc_ = crc;
    return done;
  }
  // Compares the stored CRC of the section just read; restarts the CRC.
  bool checkCrc() {
    // Taken before the stored value is read, because that read runs through the same CRC. The
    // restart after it lets the next section begin at 0.
    const std::uint16_t computed = crc_;
    std::uint8_t stored[2];
    if (read(2, stored) != 2) return false;
    crc_ = 0;
    // The stored value has its high byte first. A mismatch throws, whereas false means that the
    // data ended before the two bytes.
    if (computed != (stored[0] << 8 | stored[1])) throw Exception(Exception::kBinHexCrc);
    return true;
  }

private:
  // Held by reference, so the vector must outlive the reader.
  const std::vector<std::uint8_t>& raw_;
  std::size_t at_ = 0;
  int pending_ = 0;
  std::uint8_t last_ = 0;
  std::uint16_t crc_ = 0;
};

}  // namespace

// Gives the bytes of the text with the run-length coding still in them; BinHexReader expands that.
// False means that no header line or no start of data was found, while damage inside the data just
// ends it early.
bool binHexSixBits(std::span<const std::uint8_t> text, std::vector<std::uint8_t>& out) {
  out.clear();
  // The header line, with CR, LF or CRLF line ends (macutils writes LF).
  static constexpr char kHeader[] = "(This file";
  const std::size_t headerLength = sizeof kHeader - 1;
  std::size_t at = 0;
  bool found = false;
  while (at < text.size()) {
    // The header counts at the start of a line only, since the loops below move on a whole line at
    // a time.
    if (text.size() - at >= headerLength && std::memcmp(text.data() + at, kHeader, headerLength) == 0) {
      found = true;
      break;
    }
    while (at < text.size() && text[at] != '\r' && text[at] != '\n') ++at;
    while (at < text.size() && (text[at] == '\r' || text[at] == '\n')) ++at;
  }
  if (!found) return false;
  // The data starts at a ":" that begins a line.
  bool lineStart = false;
  // The scan begins on the header line with `lineStart` false, so a ":" inside that line or in the
  // middle of a later one does not start the data.
  for (;; ++at) {
    if (at >= text.size()) return false;
    const std::uint8_t c = text[at];
    if (c == '\r' || c == '\n') {
      lineStart = true;
    } else if (lineStart && c == ':') {
      ++at;
      break;
    } else if (lineStart && c == '#') {
      return false;
    } else {
      lineStart = false;
    }
  }
  static const BinHexAlphabet alphabet;
  out.reserve((text.size() - at) / 4 * 3 + 3);
  std::uint32_t group = 0;
  int count = 0;
  for (; at < text.size(); ++at) {
    const std::uint8_t c = text[at];
    // Line ends are passed over without closing the group, so four characters may be spread over
    // two lines.
    if (c == '\r' || c == '\n') continue;
    const std::uint8_t v = alphabet.value[c];
    if (v == 0xFF) break;  // the closing ":" or damage ends the data
    group = group << 6 | v;
    if (++count == 4) {
      out.push_back(static_cast<std::uint8_t>(group >> 16));
      out.push_back(static_cast<std::uint8_t>(group >> 8));
      out.push_back(static_cast<std::uint8_t>(group));
      group = 0;
      count = 0;
    }
  }
  // Two characters left over carry 12 bits, giving one byte and 4 spare bits; three carry 18,
  // giving two bytes and 2 spare. A single one is too short for a byte and is dropped.
  if (count == 2) out.push_back(static_cast<std::uint8_t>(group >> 4));
  if (count == 3) {
    out.push_back(static_cast<std::uint8_t>(group >> 10));
    out.push_back(static_cast<std::uint8_t>(group >> 2));
  }
  return true;
}

const char* HfsFile::containerName(Container container) {
  switch (container) {
    case Container::Native: return "native resource fork";
    case Container::Dfont: return "dfont";
    case Container::ForkFile: return "resource fork file";
    case Container::AppleSingle: return "AppleSingle";
    case Container::AppleDouble: return "AppleDouble";
    case Container::MacBinary: return "MacBinary";
    case Container::BinHex: return "BinHex";
    default: return "none";
  }
}

// Recognises a bare fork by its layout: data at exactly 256, a map of at least 30 bytes after it,
// and both inside the file. With 1000 bytes of data the map may start at 1256 at the earliest. The
// sums are made in 64 bits and cannot wrap.
bool HfsFile::isForkFile(std::span<const std::uint8_t> bytes) {
  Bytes in(bytes);
  const std::uint64_t dataOffset = in.u32(), mapOffset = in.u32(), dataLength = in.u32(), mapLength = in.u32();
  if (in.failed() || dataOffset != 256) return false;
  return dataOffset + dataLength <= bytes.size() && mapOffset + mapLength <= bytes.size() &&
         mapOffset >= dataOffset + dataLength && mapLength >= 30;
}

// Turns each code into four characters, high byte first: 0x4C57464E becomes "LWFN". A code of 0
// leaves the earlier text in place.
void HfsFile::setType(std::uint32_t type, std::uint32_t creator) {
  auto text = [](std::uint32_t v) {
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>(v >> shift & 0xFF);
    return s;
  };
  if (type) type_ = text(type);
  if (creator) creator_ = text(creator);
}

// Throws when the path cannot be made absolute or has no status, and find() throws when the file
// cannot be opened. False means that the file was there but no container in it could be read.
bool HfsFile::open(const char* path, const char* companion) {
  keep_ = true;
  std::string absolute;
  if (!path || !absolutePath(path, absolute)) throw Exception(Exception::kNoAbsolutePath);
  struct stat status {};
  if (::stat(absolute.c_str(), &status) != 0) throw Exception(Exception::kNoStatus);
  return find(absolute, companion);
}

// Runs the same search as open() but turns its failures into false. Since find() resets the fork,
// a check on an object that was opened earlier drops the fork it held.
bool HfsFile::check(const char* path, const char* companion) {
  keep_ = false;
  std::string absolute;
  if (!path || !absolutePath(path, absolute)) return false;
  struct stat status {};
  if (::stat(absolute.c_str(), &status) != 0) return false;
  try {
    return find(absolute, companion);
  } catch (const Exception& e) {
    // A wrong BinHex checksum is passed on, so the caller can tell a damaged file from one of
    // another kind.
    if (e.code == Exception::kBinHexCrc) throw;
    return false;
  }
}

bool HfsFile::find(const std::string& path, const char* companion) {
  fork_.reset();
  type_.clear();
  creator_.clear();
  name_.clear();
  container_ = Container::None;

  if (companion && *companion) {
    auto image = ot::ByteImage::ofFile(companion);
    // The companion counts only if it is AppleDouble, and then its result is final. With any other
    // content the search goes on with the file itself.
    if (image && magicOf(image->bytes()) == kAppleDoubleMagic) {
      container_ = Container::AppleDouble;
      return readAppleFile(image, companion);
    }
  }
  if (readNative(path)) return true;

  auto image = ot::ByteImage::ofFile(path);
  if (!image) {
    if (!keep_) return false;
    throw Exception(Exception::kOpenFailed);
  }
  const io::FName name(path);
  const auto bytes = image->bytes();
  // The ".dfont" extension is enough by itself, while a file of another name must have the layout
  // of a fork. In both cases the whole file is the fork.
  if (ku::equalNoCase(name.extension, ".dfont") || isForkFile(bytes)) {
    container_ = ku::equalNoCase(name.extension, ".dfont") ? Container::Dfont : Container::ForkFile;
    if (container_ == Container::Dfont) type_ = "FFIL";
    if (keep_) fork_ = image;
    return true;
  }
  const std::uint32_t magic = magicOf(bytes);
  if (magic == kAppleSingleMagic || magic == kAppleDoubleMagic) {
    container_ = magic == kAppleSingleMagic ? Container::AppleSingle : Container::AppleDouble;
    return readAppleFile(image, path);
  }
  // A "._" sibling beside the file.
  const std::size_t slash = path.rfind('/');
  // For "/a/b/Font" this is "/a/b/._Font".
  const std::string sibling = slash == std::string::npos ? "._" + path : path.substr(0, slash + 1) + "._" +
                                                                             path.substr(slash + 1);
  if (auto siblingImage = ot::ByteImage::ofFile(sibling))
    if (magicOf(siblingImage->bytes()) == kAppleDoubleMagic) {
      container_ = Container::AppleDouble;
      return readAppleFile(siblingImage, sibling);
    }
  if (ku::equalNoCase(name.extension, ".bin")) {
    container_ = Container::MacBinary;
    if (readMacBinary(image, path)) return true;
    if (!keep_) return false;
  }
  container_ = Container::BinHex;
  if (readBinHex(bytes, path)) return true;
  container_ = Container::None;
  return false;
}

bool HfsFile::readAppleFile(const std::shared_ptr<const ot::ByteImage>& image, const std::string& path) {
  const auto bytes = image->bytes();
  Bytes in(bytes);
  in.seek(24);
  const std::uint32_t count = in.u16();
  // The entry count follows 24 bytes of header, and each entry takes 12 bytes: id, offset and
  // length.
  if (in.failed() || std::uint64_t(count) * 12 > in.left())
    return refuse(path, "its entry list runs past the end of the file");
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t id = in.u32(), offset = in.u32(), length = in.u32();
    if (std::uint64_t(offset) + length > bytes.size()) {
      // The data fork (1), the resource fork (2) and the Finder information (9) must lie inside
      // the file. An entry with another id may overrun, since its content is not used here.
      if (id == 1 || id == 2 || id == 9)
        return refuse(path, "entry " + std::to_string(id) + " claims " + std::to_string(length) +
                                " bytes, more than the file holds");
      continue;
    }
    if (id == 9 && length >= 8) {
      Bytes info(bytes.subspan(offset, length));
      // Read in a statement of its own because the order in which arguments are evaluated is not
      // fixed; two reads inside the call could swap type and creator.
      const std::uint32_t type = info.u32();
      setType(type, info.u32());
    } else if (id == 2) {
      if (length == 0) continue;  // an empty fork
      Bytes fork(bytes.subspan(offset, length));
      // The third word of a fork is the length of its resource data, as in isForkFile(). A fork
      // without data makes the file count as unreadable.
      fork.seek(8);
      const std::uint32_t dataLength = fork.u32();
      if (fork.failed() || dataLength == 0) return false;
      if (keep_) fork_ = ot::ByteImage::window(image, offset, length);
    }
  }
  // A companion holding only Finder information has an empty fork.
  if (keep_ && !fork_) fork_ = ot::ByteImage::ofBytes({});
  return true;
}

bool HfsFile::readMacBinary(const std::shared_ptr<const ot::ByteImage>& image, const std::string& path) {
  const auto bytes = image->bytes();
  // MacBinary has no magic number, so these fixed zero bytes and a name length of 1 to 63 have to
  // identify it.
  if (bytes.size() < 128 || bytes[0] != 0 || bytes[1] == 0 || bytes[1] >= 64 || bytes[74] != 0 || bytes[82] != 0)
    return false;
  Bytes in(bytes);
  in.seek(65);
  const std::uint32_t type = in.u32(), creator = in.u32();
  in.seek(83);
  const std::uint64_t dataLength = in.u32(), forkLength = in.u32();
  in.seek(120);
  const std::uint64_t secondHeader = in.u16();  // MacBinary II and later
  // Each part starts on a 128-byte boundary: 1 is rounded up to 128, while 0 and 128 stay as they
  // are. With no second header and 300 bytes of data, the fork starts at 128 + 384 = 512.
  auto padded = [](std::uint64_t n) { return (n + 127) / 128 * 128; };
  const std::uint64_t dataStart = 128 + padded(secondHeader);
  const std::uint64_t forkStart = dataStart + padded(dataLength);
  // An empty fork is not tested, because its start can lie past the end when the file lacks the
  // last padding.
  if (dataStart + dataLength > bytes.size() || (forkLength && forkStart + forkLength > bytes.size())) {
    if (keep_)
      refuse(path, "its MacBinary header claims " + std::to_string(dataLength) + " + " + std::to_string(forkLength) +
                       " bytes, more than the file holds");
    return false;
  }
  std::size_t nameLength = bytes[1];
  name_.assign(reinterpret_cast<const char*>(bytes.data() + 2), nameLength);
  // The name ends at its first zero byte, even if the stated length goes further.
  if (const auto zero = name_.find('\0'); zero != std::string::npos) name_.resize(zero);
  setType(type, creator);
  // An empty fork still gives an image, so after a successful open() `fork_` is not null.
  if (keep_) fork_ = forkLength ? ot::ByteImage::window(image, forkStart, forkLength) : ot::ByteImage::ofBytes({});
  return true;
}

// The sections come in a fixed order, each with its own CRC: the header, the data fork and the
// resource fork. They can only be read in sequence, as the run-length coding hides where a section
// starts.
bool HfsFile::readBinHex(std::span<const std::uint8_t> bytes, const std::string& path) {
  if (bytes.size() < 45) return false;
  std::vector<std::uint8_t> raw;
  if (!binHexSixBits(bytes, raw)) return false;
  BinHexReader in(raw);
  std::uint8_t b = 0;
  // Reads a number with its high byte first; `n` may be at most 4 for the value to fit.
  auto read = [&](std::size_t n, std::uint32_t& value) {
    value = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (!in.next(b)) return false;
      value = value << 8 | b;
    }
    return true;
  };
  std::uint32_t nameLength = 0, type = 0, creator = 0, flags = 0, dataLength = 0, forkLength = 0, skip = 0;
  if (!read(1, nameLength) || nameLength > 63) return false;
  std::string name;
  for (std::uint32_t i = 0; i < nameLength; ++i) {
    if (!in.next(b)) return false;
    name += static_cast<char>(b);
  }
  if (!read(1, skip) || !read(4, type) || !read(4, creator) || !read(2, flags) || !read(4, dataLength) ||
      !read(4, forkLength))
    return false;
  if (!in.checkCrc()) return false;
  // Lengths are bounded by what the text can stand for.
  const std::uint64_t most = std::min<std::uint64_t>(kMaxForkBytes, raw.size() * kBinHexMaxExpansion);
  // 3,000 encoded bytes can stand for at most 255,000, so a larger claim is refused before a
  // buffer of that size is made.
  if (std::uint64_t(dataLength) + forkLength > most)
    return refuse(path, "its BinHex header claims " + std::to_string(dataLength) + " + " +
                            std::to_string(forkLength) + " bytes, more than the file holds");
  // The data fork is only counted, but it has to be decoded to check its CRC and to reach the
  // resource fork.
  if (in.read(dataLength, nullptr) != dataLength || !in.checkCrc())
    return refuse(path, "its BinHex data fork ends early");
  std::vector<std::uint8_t> fork;
  if (keep_) fork.resize(forkLength);
  // Without `keep_` the fork is still decoded, just not stored, so check() verifies the same
  // checksums as open().
  if (in.read(forkLength, keep_ ? fork.data() : nullptr) != forkLength || !in.checkCrc())
    return refuse(path, "its BinHex resource fork ends early");
  setType(type, creator);
  if (keep_) fork_ = ot::ByteImage::ofBytes(std::move(fork));
  return true;
}

#ifdef __APPLE__
bool HfsFile::readNative(const std::string& path) {
  const std::string forkPath = path + "/..namedfork/rsrc";
  auto image = ot::ByteImage::ofFile(forkPath);
  // An empty native fork counts as none, so that the search goes on to the containers.
  if (!image || image->size() == 0) return false;
  container_ = Container::Native;
  if (keep_) fork_ = image;
  std::uint8_t info[32] = {};
  // Type and creator are the first 8 bytes of the Finder information. A missing attribute gives
  // -1, which fails the test and leaves both texts empty.
  if (::getxattr(path.c_str(), "com.apple.FinderInfo", info, sizeof info, 0, 0) >= 8) {
    Bytes in(std::span<const std::uint8_t>(info, sizeof info));
    const std::uint32_t type = in.u32();
    setType(type, in.u32());
  }
  return true;
}
#else
// Other systems keep no resource forks: the containers carry them.
bool HfsFile::readNative(const std::string&) { return false; }
#endif

}  // namespace mac
