/*
 * Writes an error record as one line of text; without a position it starts at ": error: ".
 */
#include "base/log.h"

namespace tarnel {

std::string Log::as_string() const {
  std::string out;
  if (pos) {
    out += *pos->fn();
    out += ':';
    out += std::to_string(pos->ln);
    if (pos->context) {
      out += ':';
      out += pos->context->display();
    }
  }
  out += ": error: ";
  out += details;
  return out;
}

}  // namespace tarnel
