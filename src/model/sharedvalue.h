#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <type_traits>
#include <utility>

namespace ku {

// An immutable value that its copies share. A font may point many records
// at one stored string (5 000 name records at one 60 000-byte text): each
// copy of the record holds the text once, not once per record. Assigning a
// new value replaces it for this copy alone.
template <typename T>
class SharedValue {
public:
  SharedValue() = default;
  // From anything a T is made of ("text" for a string).
  template <typename U>
    requires(std::is_constructible_v<T, U &&> && !std::is_same_v<std::remove_cvref_t<U>, SharedValue>)
  SharedValue(U&& value) : value_(std::make_shared<const T>(std::forward<U>(value))) {}

  const T& get() const { return value_ ? *value_ : emptyValue(); }
  operator const T&() const { return get(); }
  const T* operator->() const { return &get(); }

  bool empty() const { return get().empty(); }
  std::size_t size() const { return get().size(); }
  void clear() { value_.reset(); }
  // The same for copies of one value: what a cache of derived values is
  // keyed by.
  const void* identity() const { return value_.get(); }

  friend bool operator==(const SharedValue& a, const SharedValue& b) { return a.get() == b.get(); }
  friend std::ostream& operator<<(std::ostream& out, const SharedValue& value)
    requires requires(std::ostream& o, const T& v) { o << v; }
  {
    return out << value.get();
  }

private:
  static const T& emptyValue() {
    static const T kEmpty{};
    return kEmpty;
  }
  std::shared_ptr<const T> value_;
};

}  // namespace ku
