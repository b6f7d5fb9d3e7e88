/*
 * Splits a flat run of tokens into statement nodes with one cursor, idx_ and tok_, that every
 * statement parser moves. make_ast picks the parser by the current token, looking one token
 * further after an identifier, and that parser stores expressions and bodies as spans instead of
 * parsing them here. Indexes count from the start of tokens_, while Source::closing counts over
 * the whole source, so base_ is added before asking it and taken off its answer.
 */
#include "front/parser.h"

namespace tarnel {

// tokens_ reads the member source_, which is declared before it and so already set; the parameter
// has been moved from by then.
Parser::Parser(SourceRef source, LogRef log)
    : source_(std::move(source)), tokens_(source_->tokens), log_(std::move(log)) {
  tok_ = tokens_.empty() ? nullptr : &tokens_[0];
}

Parser::Parser(const Body& body, LogRef log)
    : source_(body.source),
      shared_context_(body.shared_context),
      base_(body.begin),
      tokens_(body.tokens()),
      log_(std::move(log)) {
  tok_ = tokens_.empty() ? nullptr : &tokens_[0];
}

void Parser::advance() {
  // At the end idx_ stays at the size and tok_ null, so make_ast's closing move does no harm after
  // a statement that used up the tokens.
  if (idx_ < tokens_.size()) ++idx_;
  tok_ = idx_ < tokens_.size() ? &tokens_[idx_] : nullptr;
}

void Parser::seek(size_t idx) {
  idx_ = idx < tokens_.size() ? idx : tokens_.size();
  tok_ = idx_ < tokens_.size() ? &tokens_[idx_] : nullptr;
}

Run Parser::slice(size_t begin, size_t end) const { return tokens_.subspan(begin, end - begin); }

AST Parser::named_node(NodeKind kind) {
  AST node{};
  node.type = kind;
  node.set_name(*tok_);
  advance();
  return node;
}

Run Parser::read_until(std::string_view stop) {
  const size_t begin = idx_;
  while (tok_ && !tok_->is(TokType::Op, stop)) advance();
  return slice(begin, idx_);
}

Status Parser::read_values(const BracketRules& rules, std::vector<Run>& values) {
  size_t part = idx_;
  // For "give 1, 2" part starts at 1; the comma at 2 adds the run [1, 2) and sets part to 3, and
  // the end at 4 adds [3, 4).
  TRY(size_t end, scan_brackets(tokens_, idx_, rules, log_, nullptr, [&](size_t comma) {
        values.push_back(slice(part, comma));
        part = comma + 1;
        return ok_status();
      }));
  if (end > part) values.push_back(slice(part, end));
  seek(end);
  return ok_status();
}

Status Parser::read_names(TokenList& names, bool comma_first, std::string_view stop,
                          const char* not_a_name, const char* not_a_comma) {
  bool want_comma = comma_first;
  for (; tok_ && !tok_->is(TokType::Op, stop); advance()) {
    if (want_comma) {
      if (!tok_->is(TokType::Op, ",")) return fail(log_, not_a_comma, tok_->pos);
    } else {
      if (!tok_->is(TokType::Id)) return fail(log_, not_a_name, tok_->pos);
      names.push_back(*tok_);
    }
    want_comma = !want_comma;
  }
  return ok_status();
}

const Token* Parser::peak_tok() const {
  return idx_ + 1 < tokens_.size() ? &tokens_[idx_ + 1] : nullptr;
}

const Token* Parser::previous_tok() const {
  // From past the end this is the last token, so get_pack_vars still has a position to report when
  // tok_ is null.
  return idx_ >= 1 && idx_ - 1 < tokens_.size() ? &tokens_[idx_ - 1] : nullptr;
}

size_t Parser::statements_estimate() const {
  // Starts at one for a last statement without a terminator: "if a $( b; c ); d" gives 2, as the
  // jump to the ")" passes over the inner ";".
  size_t n = 1;
  for (size_t i = 0; i < tokens_.size(); ++i) {
    const Token& t = tokens_[i];
    if (t.is_terminator()) {
      ++n;
      continue;
    }
    const char c = bracket_of(t);
    if (c != '(' && c != '$') continue;
    const size_t close = source_->closing(base_ + i);
    if (close == Source::kUnclosed || close >= base_ + tokens_.size()) break;
    i = close - base_;
  }
  return n;
}

Result<std::vector<AST>> Parser::make_ast() {
  std::vector<AST> nodes;
  // Room for every node at once: a long script would otherwise hold two copies of its
  // nodes at each growth.
  nodes.reserve(statements_estimate());
  while (tok_) {
    if (tok_->is(TokType::Id)) {
      const Token* next = peak_tok();
      if (next && next->matches({TokType::Op}, {"=", "+=", "-=", "*=", "/="})) {
        TRY(AST node, make_var_assignment());
        nodes.push_back(std::move(node));
      } else if (next && next->matches({TokType::Op}, ",")) {
        TRY(AST node, get_pack_vars());
        nodes.push_back(std::move(node));
      } else {
        TRY(AST node, make_func_callback());
        nodes.push_back(std::move(node));
      }
    } else if (tok_->is(TokType::Key)) {
      const std::string& word = tok_->text();
      if (word == "if") {
        TRY(AST node, make_if());
        nodes.push_back(std::move(node));
      } else if (word == "loop") {
        TRY(AST node, make_loop());
        nodes.push_back(std::move(node));
      } else if (word == "skip" || word == "stop") {
        // Built without named_node, which would step past the word and let the closing advance
        // drop the token after it unread.
        AST node{};
        node.type = word == "skip" ? NodeKind::SkipStatement : NodeKind::StopStatement;
        node.set_name(*tok_);
        nodes.push_back(std::move(node));
      } else if (word == "func") {
        TRY(AST node, make_func());
        nodes.push_back(std::move(node));
      } else if (word == "give") {
        TRY(AST node, make_give());
        nodes.push_back(std::move(node));
      } else if (word == "load") {
        TRY(AST node, make_load());
        nodes.push_back(std::move(node));
      }
      // A stray else begins no statement.
    }
    // One move past the statement's last token, or past a token that begins no statement.
    advance();
  }
  return nodes;
}

}  // namespace tarnel
