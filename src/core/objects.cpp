/*
 * Builds a script module's display text from its name and the process's current directory,
 * throwing HostFailure when that cannot be read.
 */
#include "core/objects.h"

#include <unistd.h>

#include <algorithm>
#include <climits>

#include "base/failures.h"

namespace tarnel {

std::string working_directory() {
  std::string buf(PATH_MAX, '\0');
  if (!getcwd(buf.data(), buf.size())) throw HostFailure("cannot read the working directory");
  // Cuts the buffer at getcwd's terminating zero; the unused zeros would otherwise stay in the
  // string.
  buf.resize(std::char_traits<char>::length(buf.c_str()));
  std::replace(buf.begin(), buf.end(), '\\', '/');
  return buf;
}

std::string Module::display() const {
  return "<module " + *name + " from '" + working_directory() + "/" + *name + ".trn'";
}

}  // namespace tarnel
