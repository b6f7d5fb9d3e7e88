// name args, t.m args, t[i].m args: a call statement and its attribute chain.
#include <string>

#include "front/brackets.h"
#include "front/parser.h"

namespace tarnel {

Result<AST> Parser::make_func_callback() {
  AST node = named_node(NodeKind::FuncCallback);
  if (tok_ && tok_->matches({TokType::Op}, {".", "["}))
    CHECK(read_chain(node.parts().chain, /*name_after_index=*/false));
  // The arguments stay a flat run, split only when the statement runs.
  const size_t begin = idx_;
  while (tok_ && !tok_->is_terminator()) advance();
  node.set_run(slice(begin, idx_));
  return node;
}

Status Parser::read_chain(AttrChain& chain, bool name_after_index) {
  bool want_name = tok_->is(TokType::Op, ".");
  if (want_name) advance();
  while (tok_) {
    if (want_name) {
      if (!tok_->is(TokType::Id)) return fail(log_, "expected identifier", tok_->pos);
      chain.push_back(AttrEntry{true, *tok_, {}});
      want_name = false;
      advance();
    } else if (tok_->is(TokType::Op, ".")) {
      want_name = true;
      advance();
    } else if (tok_->is(TokType::Op, "[")) {
      CHECK(read_index(chain));
      advance();
      want_name = name_after_index;
    } else {
      break;  // the first argument, the parameters or the end of the statement
    }
  }
  return ok_status();
}

Status Parser::read_index(AttrChain& chain) {
  const PosRef open_pos = tok_->pos;
  advance();
  TRY(size_t end, scan_brackets(tokens_, idx_, kIndex, log_, open_pos));
  chain.push_back(AttrEntry{false, Token(), slice(idx_, end)});
  seek(end);
  return ok_status();
}

}  // namespace tarnel
