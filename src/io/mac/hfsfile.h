#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "otcore/byteimage.h"

namespace mac {

// Finds the resource fork of a Mac file and holds its bytes once, with the
// Finder type. The fork comes from the native fork (macOS), an AppleDouble
// companion or "._" sibling, an AppleSingle file, a MacBinary (".bin") or
// BinHex 4.0 file, or a file that is a fork itself (".dfont", or any file
// whose fork header is sound). One handle serves one file.
class HfsFile {
public:
  enum class Container { None, Native, Dfont, ForkFile, AppleSingle, AppleDouble, MacBinary, BinHex };

  HfsFile() = default;
  HfsFile(const HfsFile&) = delete;
  HfsFile& operator=(const HfsFile&) = delete;

  // True when a resource fork was found (it may be empty). `companion` may
  // be null. A container whose lengths claim more than the file holds is
  // refused with a log line naming the file. mac::Exception 3007-3009 for a
  // path that cannot be read, 3010 for a BinHex CRC mismatch (3001-3006 on
  // macOS only, from the native fork).
  bool open(const char* path, const char* companion);
  // Whether open would find a fork, without keeping it; throws only 3010.
  bool check(const char* path, const char* companion);

  std::span<const std::uint8_t> resourceFork() const {
    return fork_ ? fork_->bytes() : std::span<const std::uint8_t>();
  }
  // The fork's bytes as an image that windows on single resources share.
  const std::shared_ptr<const ot::ByteImage>& forkImage() const { return fork_; }
  const std::string& fileType() const { return type_; }
  const std::string& fileCreator() const { return creator_; }
  // The name a MacBinary header gives.
  const std::string& fileName() const { return name_; }
  Container container() const { return container_; }
  static const char* containerName(Container container);

  // Whether a byte string's first 16 bytes describe a fork whose data and
  // map lie inside it (a fork stored as a file, such as a .dfont).
  static bool isForkFile(std::span<const std::uint8_t> bytes);

private:
  bool find(const std::string& path, const char* companion);
  bool readAppleFile(const std::shared_ptr<const ot::ByteImage>& image, const std::string& path);
  bool readMacBinary(const std::shared_ptr<const ot::ByteImage>& image, const std::string& path);
  bool readBinHex(std::span<const std::uint8_t> bytes, const std::string& path);
  bool readNative(const std::string& path);
  void setType(std::uint32_t type, std::uint32_t creator);

  bool keep_ = true;
  std::shared_ptr<const ot::ByteImage> fork_;
  std::string type_;
  std::string creator_;
  std::string name_;
  Container container_ = Container::None;
};

// The bytes of a BinHex 4.0 text after its ":" through its closing ":",
// six bits a character, line ends (CR, LF or CRLF) skipped; false when the
// text has no BinHex header line and start.
bool binHexSixBits(std::span<const std::uint8_t> text, std::vector<std::uint8_t>& out);

}  // namespace mac
