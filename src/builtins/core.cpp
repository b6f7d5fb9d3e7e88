// The 13 core built-ins in the order the driver binds them.
#include "builtins/modules.h"
#include "builtins/running.h"
#include "builtins/values.h"

namespace tarnel {

namespace {

// Row order is the binding order, so moving a row changes it. In len's row the {} fills the fourth
// place, so that len_value and len_counts land in the fifth and sixth.
const BuiltinDef kCore[] = {
    {"print", {"object"}, execute_print},
    {"input", {"prompt"}, execute_input},
    {"exec", {"string"}, execute_exec},
    {"type", {"object"}, execute_type},
    {"error", {"object"}, execute_error},
    {"fcall", {"function", "arguments"}, execute_fcall},
    {"exit", {}, execute_exit},
    {"len", {"object"}, execute_len, {}, len_value, len_counts},
    {"id", {"object"}, execute_id},
    {"copy", {"object"}, execute_copy},
    {"encode", {"string"}, execute_encode},
    {"tostr", {"object"}, execute_tostr},
    {"tonum", {"object"}, execute_tonum},
};

}  // namespace

// The span views the static array, and takes its length from it.
std::span<const BuiltinDef> core_builtins() { return kCore; }

}  // namespace tarnel
