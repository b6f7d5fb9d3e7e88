// Where a token came from: file, line and the context whose name error lines show.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/context.h"
#include "base/ref.h"
#include "base/value.h"

namespace tarnel {

class PositionBlock;

// A token's own record. The records of one source are made side by side in blocks that
// hold the file name once, each block freed when the last reference into it goes: a script
// has a record per token, and an allocation with its own count and name per record would
// take three times the room. Records are made only in blocks: by a PositionTable, or one
// on its own by make_ref<Position>(ln, fn).
struct Position {
  Position(const Position&) = delete;
  Position& operator=(const Position&) = delete;

  const Text& fn() const;
  void advance(char32_t c) {
    if (c == U'\n') ++ln;
  }
  void set_context(const ContextRef& c) { context = c; }

  int32_t ln;  // no script comes near 2^31 lines: each takes a token of its own

 private:
  friend class PositionBlock;
  friend struct RefCount<Position>;
  Position(int32_t ln, uint32_t to_block) : ln(ln), to_block_(to_block) {}
  PositionBlock* block() const;

  uint32_t to_block_;  // how many bytes before the record its block begins

 public:
  ContextRef context;
};

// The head of a run of records in one allocation.
class PositionBlock {
 public:
  // A block with room for `capacity` records of the file fn, held by no one yet.
  static PositionBlock* make(uint32_t capacity, Text fn);
  // A new record in the block (which must have room), referring to it.
  Ref<Position> add(long ln);
  bool full() const { return used_ == capacity_; }

  void retain() { ++refs_; }
  void release() {
    if (--refs_ == 0) destroy();
  }

 private:
  friend struct Position;
  PositionBlock(uint32_t capacity, Text fn) : capacity_(capacity), fn_(std::move(fn)) {}
  void destroy();
  inline Position* records();

  uint32_t refs_ = 0;
  uint32_t used_ = 0;
  uint32_t capacity_;
  Text fn_;
};

// Where a block's first record begins, past its head.
inline constexpr std::size_t kPositionRecordsAt =
    (sizeof(PositionBlock) + alignof(Position) - 1) / alignof(Position) * alignof(Position);

inline Position* PositionBlock::records() {
  return reinterpret_cast<Position*>(reinterpret_cast<char*>(this) + kPositionRecordsAt);
}

inline PositionBlock* Position::block() const {
  return reinterpret_cast<PositionBlock*>(reinterpret_cast<char*>(const_cast<Position*>(this)) -
                                          to_block_);
}

inline const Text& Position::fn() const { return block()->fn_; }

// Counted on the record's block. Tokens made at run time share the record of an existing
// token, and may outlive the source it came from: the block stays as long as they do.
template <>
struct RefCount<Position> {
  static void retain(const Position* p) { p->block()->retain(); }
  static void release(const Position* p) { p->block()->release(); }
};
using PosRef = Ref<Position>;

// A record of its own, in a block of one.
template <class T, class Line, class File>
requires std::same_as<T, Position> PosRef make_ref(Line&& ln, File&& fn) {
  return PositionBlock::make(1, Text(std::forward<File>(fn)))->add(static_cast<long>(ln));
}

// Makes the records of one source's tokens, in blocks that grow with the source.
class PositionTable {
 public:
  explicit PositionTable(Text fn) : fn_(std::move(fn)) {}
  PositionTable(const PositionTable&) = delete;
  PositionTable& operator=(const PositionTable&) = delete;
  ~PositionTable() {
    if (block_) block_->release();
  }

  PosRef make(long ln);

 private:
  Text fn_;
  PositionBlock* block_ = nullptr;  // held while records are added to it
  uint32_t next_capacity_ = 8;
};

}  // namespace tarnel
