// What the expression text's operators do with its values. A failure is recorded, the first
// one only, and the operation gives an empty value in its place.
#pragma once

#include <string>
#include <string_view>

#include "eval/exprtext.h"
#include "eval/exprtext_sources.h"

namespace tarnel::exprtext {

extern const char* const kOutOfMemory;

// The first failure of one evaluation.
class Failures {
 public:
  bool failed() const { return failed_; }
  XValue fail(std::string description) {
    if (!failed_) {
      failed_ = true;
      description_ = std::move(description);
    }
    return XValue();
  }
  std::string take() { return std::move(description_); }

 private:
  bool failed_ = false;
  std::string description_;
};

XValue add(XValue a, const XValue& b, Failures& failures);
XValue subtract(const XValue& a, const XValue& b, Failures& failures);
XValue multiply(const XValue& a, const XValue& b, Failures& failures);
XValue divide(const XValue& a, const XValue& b, Failures& failures);
// The prefix sign op (Plus or Minus) applied to v.
XValue unary(LexemeKind op, const XValue& v, Failures& failures);
// Whether an order c (-1, 0, 1) satisfies the comparison op (Eq to Ge).
bool holds(LexemeKind op, int c);
// Applies one comparison (Eq to Ge); false (and the failure recorded) when the kinds have no
// order. op_text is the operator as the failure names it.
bool compare(LexemeKind op, std::string_view op_text, const XValue& a, const XValue& b, bool& out,
             Failures& failures);

}  // namespace tarnel::exprtext
