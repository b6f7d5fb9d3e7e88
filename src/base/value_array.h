// A fixed number of values made at once, the first few in place: a plan's slots, the argument
// values of a call. Most have few, and these run for every pass of a loop and every step of a
// recursion.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <span>

#include "base/value.h"

namespace tarnel {

class ValueArray {
 public:
  // n values, none of them set.
  // Inline, the rare long array out of line: a call makes one or two of these.
  [[gnu::always_inline]] explicit ValueArray(size_t n) : n_(n) {
    if (n > kInline) [[unlikely]] {
      on_heap();
      return;
    }
    Value* const values = reinterpret_cast<Value*>(inline_);
    data_ = values;
    for (size_t i = 0; i < n; ++i) new (&values[i]) Value();
  }
  [[gnu::always_inline]] ~ValueArray() {
    if (heap_) return;
    // Held apart: a value's release could change what the compiler must reread otherwise.
    Value* const values = data_;
    const size_t n = n_;
    for (size_t i = 0; i < n; ++i) values[i].~Value();
  }
  ValueArray(const ValueArray&) = delete;
  ValueArray& operator=(const ValueArray&) = delete;

  // Lets the values go unreleased: each must hold nothing counted (a number of machine size, a
  // value never set), whose release does nothing.
  void forget_uncounted() { n_ = 0; }

  size_t size() const { return n_; }
  Value& operator[](size_t i) { return data_[i]; }
  std::span<Value> span() { return {data_, n_}; }

 private:
  [[gnu::noinline]] void on_heap() {
    heap_ = std::make_unique<Value[]>(n_);
    data_ = heap_.get();
  }

  static constexpr size_t kInline = 8;
  alignas(Value) unsigned char inline_[kInline * sizeof(Value)];
  std::unique_ptr<Value[]> heap_;
  Value* data_;
  size_t n_;
};

}  // namespace tarnel
