// Shared ownership by a count kept in the object. Everything a script touches lives on the one
// interpreter thread, so the count needs none of the atomic operations of std::shared_ptr,
// which positions and contexts, copied with every token, would pay at every copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

namespace tarnel {

class RefCounted {
 public:
  RefCounted() = default;
  RefCounted(const RefCounted&) {}  // a copy is a new object, with no owners yet
  RefCounted& operator=(const RefCounted&) { return *this; }

 private:
  template <class T>
  friend struct RefCount;
  mutable uint32_t refs_ = 0;
};

// How a Ref counts its object: by the count a RefCounted keeps, unless a type keeps its count
// elsewhere and says so by a specialisation.
template <class T>
struct RefCount {
  static void retain(const T* p) { ++p->refs_; }
  static void release(T* p) {
    if (--p->refs_ == 0) free_last(p);
  }
  static uint32_t count(const T* p) { return p->refs_; }
  // Out of line: the last release is the rare one, and a delete shown in line makes the
  // compiler take later reads through other references to the object for uses after a free.
  [[gnu::noinline]] static void free_last(T* p) { delete p; }
};

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}  // NOLINT
  explicit Ref(T* p) : p_(p) { retain(); }
  Ref(const Ref& o) : p_(o.p_) { retain(); }
  Ref(Ref&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  ~Ref() { release(); }
  Ref& operator=(const Ref& o) {
    o.retain();
    release();
    p_ = o.p_;
    return *this;
  }
  Ref& operator=(Ref&& o) noexcept {
    if (this != &o) {
      release();
      p_ = o.p_;
      o.p_ = nullptr;
    }
    return *this;
  }
  Ref& operator=(std::nullptr_t) {
    reset();
    return *this;
  }
  void reset() {
    release();
    p_ = nullptr;
  }

  T* get() const { return p_; }
  // How many Refs hold the object (0 for none).
  uint32_t use_count() const { return p_ ? RefCount<T>::count(p_) : 0; }
  T& operator*() const { return *p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  friend bool operator==(const Ref& a, const Ref& b) { return a.p_ == b.p_; }
  friend bool operator==(const Ref& a, std::nullptr_t) { return a.p_ == nullptr; }

 private:
  void retain() const {
    if (p_) RefCount<T>::retain(p_);
  }
  void release() {
    if (p_) RefCount<T>::release(p_);
  }
  T* p_ = nullptr;
};

template <class T, class... Args>
Ref<T> make_ref(Args&&... args) {
  return Ref<T>(new T(std::forward<Args>(args)...));
}

// An object whose last SharedRef deletes it through this base, so that code which copies and
// drops the references (a Value) needs no more than a declaration of its type.
class Shared : public RefCounted {
 public:
  virtual ~Shared() = default;
};

// A Ref to a T derived from Shared, usable where T is only declared.
template <class T>
class SharedRef {
 public:
  SharedRef() = default;
  SharedRef(std::nullptr_t) {}  // NOLINT
  explicit SharedRef(T* p) : r_(static_cast<Shared*>(p)) {}

  T* get() const { return static_cast<T*>(r_.get()); }
  T& operator*() const { return *get(); }
  T* operator->() const { return get(); }
  explicit operator bool() const { return bool(r_); }
  uint32_t use_count() const { return r_.use_count(); }
  void reset() { r_.reset(); }
  // The object's address as its base holds it, for identity where T is only declared.
  const void* address() const { return r_.get(); }
  friend bool operator==(const SharedRef& a, const SharedRef& b) { return a.r_ == b.r_; }

 private:
  Ref<Shared> r_;
};

template <class T, class... Args>
SharedRef<T> make_shared_ref(Args&&... args) {
  return SharedRef<T>(new T(std::forward<Args>(args)...));
}

}  // namespace tarnel
