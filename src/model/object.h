#pragma once

#include <cstdint>
#include <utility>

namespace ku {

// Reference-counted base of the large shared records (fonts, styles, glyphs,
// glyph data). The count is a plain integer: an object is used from one
// thread at a time; per-glyph work spread over threads keeps to the objects
// of its own glyph.
//
// Ownership: whoever constructs an object owns its first reference; a holder
// that keeps a pointer takes its own reference with clone() and gives it back
// with remove(); nobody deletes an Object directly. Prefer ku::Ref below to
// hand-written clone/remove pairs.
class Object {
public:
  Object() = default;
  // A copy is a new object with its own single reference.
  Object(const Object&) : count_(1) {}
  Object& operator=(const Object&) { return *this; }

  virtual std::int32_t refCount() const { return count_; }
  // Releases one reference; the last one deletes the object.
  virtual void remove();
  // Independent deep copy with count 1, or null when the kind is copied
  // through its copy constructor instead (fonts, styles, glyphs).
  virtual Object* copy() const { return nullptr; }
  // Shares the object: raises the count and returns the object itself.
  virtual Object* clone() {
    ++count_;
    return this;
  }
  virtual ~Object() = default;

private:
  std::int32_t count_ = 1;
};

// Small owning handle: its copies clone, its destructor removes.
template <class T>
class Ref {
public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  // Takes over a reference the caller already owns (e.g. a fresh `new T`).
  static Ref adopt(T* p) {
    Ref r;
    r.p_ = p;
    return r;
  }
  // Takes a new reference of its own to an object held elsewhere.
  static Ref share(T* p) {
    Ref r;
    if (p) p->clone();
    r.p_ = p;
    return r;
  }
  Ref(const Ref& o) : p_(o.p_) {
    if (p_) p_->clone();
  }
  Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  Ref& operator=(const Ref& o) {
    if (this != &o) {
      Ref tmp(o);
      std::swap(p_, tmp.p_);
    }
    return *this;
  }
  Ref& operator=(Ref&& o) noexcept {
    if (this != &o) {
      Ref tmp(std::move(o));
      std::swap(p_, tmp.p_);
    }
    return *this;
  }
  ~Ref() { reset(); }

  void reset() {
    if (T* p = std::exchange(p_, nullptr)) p->remove();
  }
  // Gives up the reference without removing it.
  T* release() { return std::exchange(p_, nullptr); }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  bool operator==(const Ref& o) const { return p_ == o.p_; }

private:
  T* p_ = nullptr;
};

}  // namespace ku
