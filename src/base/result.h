// Result pairs: a value, or the log that holds the error. TRY passes an error up in one line.
#pragma once

#include <optional>
#include <utility>

#include "base/log.h"

namespace tarnel {

struct Failure {
  LogRef log;
};

// Records the message in the log and gives the failure to return.
inline Failure fail(const LogRef& log, std::string message, PosRef pos) {
  log->error(std::move(message), std::move(pos));
  return Failure{log};
}

template <class T>
class [[nodiscard]] Result {
 public:
  // By reference: a by-value parameter would cost every returned value one more move.
  Result(T&& v) : value_(std::move(v)) {}          // NOLINT
  Result(const T& v) : value_(v) {}                // NOLINT
  Result(Failure f) : error_(std::move(f.log)) {}  // NOLINT
  // The value made in place from what is given for it.
  template <class... A>
  explicit Result(std::in_place_t, A&&... a) : value_(std::in_place, std::forward<A>(a)...) {}
  bool ok() const { return !error_; }
  T& value() { return *value_; }
  const T& value() const { return *value_; }
  T take() { return std::move(*value_); }
  const LogRef& error() const { return error_; }

 private:
  std::optional<T> value_;
  LogRef error_;
};

// A result without a value.
struct Unit {};
using Status = Result<Unit>;
inline Status ok_status() { return Unit{}; }

#define TARNEL_CAT2(a, b) a##b
#define TARNEL_CAT(a, b) TARNEL_CAT2(a, b)
// TRY(auto x, expr): x is the value of expr, or the enclosing function returns its failure.
#define TRY(decl, expr) TRY_IMPL(decl, expr, TARNEL_CAT(try_result_, __LINE__))
#define TRY_IMPL(decl, expr, tmp)                       \
  auto tmp = (expr);                                    \
  if (!tmp.ok()) return ::tarnel::Failure{tmp.error()}; \
  decl = tmp.take()
// CHECK(expr): returns the failure of expr, if any.
#define CHECK(expr) CHECK_IMPL(expr, TARNEL_CAT(check_result_, __LINE__))
#define CHECK_IMPL(expr, tmp)                             \
  do {                                                    \
    auto tmp = (expr);                                    \
    if (!tmp.ok()) return ::tarnel::Failure{tmp.error()}; \
  } while (0)

}  // namespace tarnel
