#include "front/ast.h"

namespace tarnel {

std::string_view kind_name(NodeKind k) {
  switch (k) {
    case NodeKind::VarAssignment: return "var_assignment";
    case NodeKind::PackVarsAssignment: return "pack_vars_assignment";
    case NodeKind::NewFunc: return "new_func";
    case NodeKind::FuncCallback: return "func_callback";
    case NodeKind::IfStatement: return "if_statement";
    case NodeKind::LoopStatement: return "loop_statement";
    case NodeKind::GiveStatement: return "give_statement";
    case NodeKind::LoadStatement: return "load_statement";
    case NodeKind::SkipStatement: return "skip_statement";
    case NodeKind::StopStatement: return "stop_statement";
  }
  return "?";
}

}  // namespace tarnel
