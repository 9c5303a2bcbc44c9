#include "otcore/byteimage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace ot {

namespace {

// Closes a descriptor on every way out.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

ByteImage::~ByteImage() = default;

std::shared_ptr<const ByteImage> ByteImage::ofFile(const std::string& path) {
  const Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) return nullptr;
  struct stat status {};
  if (::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0) return nullptr;
  std::shared_ptr<ByteImage> image(new ByteImage());
  const auto size = static_cast<std::size_t>(status.st_size);
  if (size == 0) return image;
  // The bytes are read, not mapped: a mapped file that another program
  // shortens while a font is read from it ends the process with a bus
  // error at the first page past its new end, and no reader can check for
  // that. One read of the whole file costs what the readers spend anyway.
  // Room the read fills, not cleared first: clearing it would cost a
  // pass over the whole file for nothing.
  image->read_.reset(new uint8_t[size]);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::read(file.fd, image->read_.get() + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return nullptr;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  // A file that shrank while it was read is what was read of it.
  image->data_ = image->read_.get();
  image->size_ = done;
  return image;
}

std::shared_ptr<const ByteImage> ByteImage::ofBytes(std::vector<uint8_t> bytes) {
  std::shared_ptr<ByteImage> image(new ByteImage());
  image->held_ = std::move(bytes);
  image->data_ = image->held_.data();
  image->size_ = image->held_.size();
  return image;
}

std::shared_ptr<const ByteImage> ByteImage::window(std::shared_ptr<const ByteImage> parent, std::size_t offset,
                                                  std::size_t length) {
  if (!parent || offset > parent->size_ || length > parent->size_ - offset) return nullptr;
  std::shared_ptr<ByteImage> image(new ByteImage());
  image->data_ = parent->data_ + offset;
  image->size_ = length;
  image->parent_ = std::move(parent);
  return image;
}

// --- ImageInput ------------------------------------------------------------------

ImageInput::Buffer::Buffer(std::span<const uint8_t> bytes) {
  // The stream buffer interface wants char*; nothing ever writes through it
  // (there is no put area and no putback into the image is allowed).
  begin_ = const_cast<char*>(reinterpret_cast<const char*>(bytes.data()));
  end_ = begin_ + bytes.size();
  setg(begin_, begin_, end_);
}

ImageInput::Buffer::pos_type ImageInput::Buffer::seekoff(off_type offset, std::ios_base::seekdir dir,
                                                         std::ios_base::openmode which) {
  if (!(which & std::ios_base::in)) return pos_type(off_type(-1));
  const off_type size = end_ - begin_;
  off_type from = 0;
  if (dir == std::ios_base::cur)
    from = gptr() - begin_;
  else if (dir == std::ios_base::end)
    from = size;
  // Positions outside the image fail, as a file stream's seek before its
  // start does; the reader's own size checks catch positions past the end.
  if ((offset < 0 && -offset > from) || (offset > 0 && offset > size - from)) return pos_type(off_type(-1));
  const off_type target = from + offset;
  setg(begin_, begin_ + target, end_);
  return pos_type(target);
}

ImageInput::Buffer::pos_type ImageInput::Buffer::seekpos(pos_type position, std::ios_base::openmode which) {
  return seekoff(off_type(position), std::ios_base::beg, which);
}

std::streamsize ImageInput::Buffer::xsgetn(char_type* s, std::streamsize count) {
  const std::streamsize n = std::min<std::streamsize>(count, egptr() - gptr());
  if (n <= 0) return 0;
  std::memcpy(s, gptr(), static_cast<std::size_t>(n));
  setg(eback(), gptr() + n, egptr());
  return n;
}

ImageInput::ImageInput(std::shared_ptr<const ByteImage> image)
    : std::istream(nullptr),
      image_(image ? std::move(image) : ByteImage::ofBytes({})),
      buffer_(image_->bytes()) {
  rdbuf(&buffer_);
}

ImageInput::~ImageInput() = default;

}  // namespace ot
