#include "base/position.h"

#include <algorithm>
#include <new>

namespace tarnel {

namespace {

// Blocks grow to this many records: a short text (tonum's) takes little, a long script
// allocates rarely, and a token kept after its source is gone holds no more than this.
constexpr uint32_t kLargestBlock = 4096;

}  // namespace

PositionBlock* PositionBlock::make(uint32_t capacity, Text fn) {
  void* memory = ::operator new(kPositionRecordsAt + capacity * sizeof(Position));
  return ::new (memory) PositionBlock(capacity, std::move(fn));
}

Ref<Position> PositionBlock::add(long ln) {
  const auto to_block = static_cast<uint32_t>(kPositionRecordsAt + used_ * sizeof(Position));
  Position* p = ::new (records() + used_) Position(static_cast<int32_t>(ln), to_block);
  ++used_;
  return Ref<Position>(p);
}

void PositionBlock::destroy() {
  Position* r = records();
  for (uint32_t i = 0; i < used_; ++i) r[i].~Position();
  this->~PositionBlock();
  ::operator delete(static_cast<void*>(this));
}

PosRef PositionTable::make(long ln) {
  if (!block_ || block_->full()) {
    if (block_) block_->release();
    block_ = PositionBlock::make(next_capacity_, fn_);
    block_->retain();
    next_capacity_ = std::min(next_capacity_ * 2, kLargestBlock);
  }
  return block_->add(ln);
}

}  // namespace tarnel
