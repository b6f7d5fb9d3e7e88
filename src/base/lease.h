// Objects lent from a per-thread pool, for hot paths that would otherwise allocate each time.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace tarnel {

// A T borrowed from a per-thread pool of emptied ones, so that a hot path allocates only while
// the pool grows. One that grew past kKeep is not kept alive for the rest of the program.
template <class T, size_t kKeep>
class Lease {
 public:
  Lease() {
    if (pool_.empty()) {
      item_ = std::make_unique<T>();
    } else {
      item_ = std::move(pool_.back());
      pool_.pop_back();
      pooled_bytes_ -= bytes(*item_);
    }
  }
  ~Lease() {
    // The pool keeps at most kPoolBytes besides what is on loan: a deep recursion hands back
    // as many as it had levels, and keeping them all would hold its peak for the rest of the
    // run.
    const size_t b = bytes(*item_);
    if (item_->capacity() > kKeep || pooled_bytes_ + b > kPoolBytes) return;
    item_->clear();
    pool_.push_back(std::move(item_));
    pooled_bytes_ += b;
  }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  T& get() { return *item_; }
  const T& get() const { return *item_; }

 private:
  static constexpr size_t kPoolBytes = size_t(4) << 20;
  static size_t bytes(const T& t) { return t.capacity() * sizeof(typename T::value_type); }

  static inline thread_local std::vector<std::unique_ptr<T>> pool_;
  static inline thread_local size_t pooled_bytes_ = 0;
  std::unique_ptr<T> item_;
};

}  // namespace tarnel
