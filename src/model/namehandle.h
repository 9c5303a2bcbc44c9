#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace ku {

// A name in four bytes, for the many small records that may carry one
// (outline nodes, contours, hints). 0 is no name; the decimal text of a
// number below 2^31 written without leading zeros is held as the number
// itself, so TrueType point names need no storage; any other text is held
// once in a table shared by every thread for the rest of the run, and equal
// texts get equal handles. So two handles are equal exactly when their
// texts are, and a handle may be copied to and read on any thread.
class NameHandle {
public:
  static constexpr std::uint32_t kMaxNumber = 0x7FFFFFFF;

  NameHandle() = default;
  NameHandle(std::string_view text);  // NOLINT: names are assigned as text
  NameHandle(const std::string& text) : NameHandle(std::string_view(text)) {}
  NameHandle(const char* text) : NameHandle(std::string_view(text)) {}

  // The name whose text is n in decimal; n at most kMaxNumber.
  static NameHandle number(std::uint32_t n) { return NameHandle(kNumberTag | n); }
  // The handle of `text` when some name holds that text already (the empty
  // text gives the empty name); nothing when no name can equal it. Stores
  // nothing.
  static std::optional<NameHandle> find(std::string_view text);

  bool empty() const { return bits_ == 0; }
  std::string str() const;
  // A value that identifies the name (for hashing).
  std::uint32_t bits() const { return bits_; }

  bool operator==(const NameHandle&) const = default;
  friend bool operator==(const NameHandle& a, std::string_view text) { return find(text) == a; }
  friend bool operator==(const NameHandle& a, const std::string& text) { return a == std::string_view(text); }
  friend bool operator==(const NameHandle& a, const char* text) { return a == std::string_view(text); }

private:
  static constexpr std::uint32_t kNumberTag = 0x80000000;
  explicit NameHandle(std::uint32_t bits) : bits_(bits) {}

  std::uint32_t bits_ = 0;
};

std::ostream& operator<<(std::ostream& out, const NameHandle& name);

}  // namespace ku

template <>
struct std::hash<ku::NameHandle> {
  std::size_t operator()(const ku::NameHandle& name) const noexcept { return std::hash<std::uint32_t>()(name.bits()); }
};
