#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <span>
#include <streambuf>
#include <string>
#include <vector>

namespace ot {

// The bytes of a whole input file, read-only and in memory: the file read in
// one go, or a buffer handed over.
// A font is read from it without a seek or a read call per table or glyph;
// table readers get windows on these bytes (ot::Reader) that stay valid
// while any owner of the image lives.
class ByteImage {
public:
  ByteImage(const ByteImage&) = delete;
  ByteImage& operator=(const ByteImage&) = delete;
  ~ByteImage();

  // The file at `path`, or null when it cannot be opened or read (not a
  // regular file, no permission). An empty file gives an empty image.
  static std::shared_ptr<const ByteImage> ofFile(const std::string& path);
  // Takes `bytes` as the image.
  static std::shared_ptr<const ByteImage> ofBytes(std::vector<uint8_t> bytes);
  // `length` bytes of `parent` from `offset`, without a copy: the window
  // keeps its parent alive. Null when the range does not lie inside it.
  static std::shared_ptr<const ByteImage> window(std::shared_ptr<const ByteImage> parent, std::size_t offset,
                                                 std::size_t length);

  std::span<const uint8_t> bytes() const { return {data_, size_}; }
  std::size_t size() const { return size_; }

private:
  ByteImage() = default;

  const uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::vector<uint8_t> held_;  // the bytes handed over (ofBytes)
  std::unique_ptr<uint8_t[]> read_;  // the bytes of a file (ofFile)
  std::shared_ptr<const ByteImage> parent_;  // the image a window lies in
};

// A standard input stream over an image, for the readers that take a
// stream: seeks and reads are copies within memory. The font file of the
// sfnt reader recognises it and reads tables as windows on the image.
class ImageInput : public std::istream {
public:
  explicit ImageInput(std::shared_ptr<const ByteImage> image);
  ImageInput(const ImageInput&) = delete;
  ImageInput& operator=(const ImageInput&) = delete;
  ~ImageInput() override;

  const std::shared_ptr<const ByteImage>& image() const { return image_; }

private:
  class Buffer : public std::streambuf {
  public:
    explicit Buffer(std::span<const uint8_t> bytes);

  protected:
    pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;
    std::streamsize xsgetn(char_type* s, std::streamsize count) override;

  private:
    char* begin_;
    char* end_;
  };

  std::shared_ptr<const ByteImage> image_;
  Buffer buffer_;
};

}  // namespace ot
