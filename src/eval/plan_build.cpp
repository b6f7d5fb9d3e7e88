// Building plans: one walk over a run, recognising what the rendering would do with each
// token. Whatever it does not recognise becomes a hand-over to the general way.
#include "base/escapes.h"
#include "base/limits.h"
#include "eval/internal.h"
#include "eval/plan.h"
#include "front/brackets.h"

namespace tarnel::eval {

void compile_shape(Plan& plan);

namespace {

// The argument pieces as [begin, end) of the list; false where the general way reports a
// failure of the split.
bool split_arguments(std::span<const Token> values,
                     std::vector<std::pair<size_t, size_t>>& pieces) {
  auto scratch = make_log();
  size_t begin = 0;
  Result<size_t> end = scan_brackets(values, 0, kArguments, scratch, nullptr, [&](size_t comma) {
    pieces.emplace_back(begin, comma);
    begin = comma + 1;
    return ok_status();
  });
  if (!end.ok()) return false;
  if (begin < values.size()) pieces.emplace_back(begin, values.size());
  return true;
}

class Builder {
 public:
  // brackets covers the array the run views when a run around it made them; else the run
  // finds its own.
  Builder(std::span<const Token> run, int depth, const Brackets* brackets)
      : run_(run), depth_(depth) {
    if (!brackets) {
      own_brackets_ = std::make_unique<Brackets>(run);
      brackets = own_brackets_.get();
    }
    brackets_ = brackets;
  }

  void build(Plan& plan) {
    for (size_t i = 0; i < run_.size();) {
      const Token& t = run_[i];
      switch (t.type) {
        case TokType::Newline:
          ++i;
          continue;
        case TokType::Num:
          if (!t.value.is_number()) return general(plan, i);
          plan.pieces.push_back(token_piece(i, t));
          ++i;
          continue;
        case TokType::Str:
          if (!t.value.is_str()) return general(plan, i);
          plan.pieces.push_back(
              token_piece(i, t.literal ? Token::str(decode_literal(t.text()), t.pos) : t));
          ++i;
          continue;
        case TokType::CompOp:
          plan.pieces.push_back(token_piece(i, t));
          ++i;
          continue;
        case TokType::Id: {
          if (i + 1 < run_.size() && run_[i + 1].matches({TokType::Op}, {"[", "."})) {
            if (!access_site(plan, i)) return general(plan, i);
            i = plan.pieces.back().access->end;
            continue;
          }
          value_piece(plan, PlanPiece::Kind::Name, i).sym = t.sym;
          ++i;
          continue;
        }
        case TokType::Op:
          break;
        default:
          return general(plan, i);
      }
      const char op = op_char(t);
      if (op == '[' || op == '.' || op == '{') return general(plan, i);
      if (op != '|') {
        plan.pieces.push_back(token_piece(i, t));
        ++i;
        continue;
      }
      if (!call_site(plan, i)) return general(plan, i);
      i = plan.pieces.back().call->close + 1;
    }
  }

 private:
  static PlanPiece token_piece(size_t at, Token t) {
    PlanPiece p;
    p.kind = PlanPiece::Kind::Token;
    p.at = uint32_t(at);
    p.token = std::move(t);
    return p;
  }

  // A piece whose value goes to a slot of its own.
  static PlanPiece& value_piece(Plan& plan, PlanPiece::Kind kind, size_t at) {
    PlanPiece& p = plan.pieces.emplace_back();
    p.kind = kind;
    p.at = uint32_t(at);
    p.slot = plan.slots++;
    return p;
  }

  static void general(Plan& plan, size_t at) {
    PlanPiece p;
    p.kind = PlanPiece::Kind::General;
    p.at = uint32_t(at);
    plan.pieces.push_back(std::move(p));
  }

  // The closer of the bracket at i within this run, as a walk from it finds it; -1 for none.
  int64_t partner(size_t i) const {
    const size_t at = brackets_->index_of(&run_[i]);
    const uint32_t close = brackets_->close_of(at);
    if (close == Brackets::kNone || close >= at - i + run_.size()) return -1;
    return int64_t(i + (close - at));
  }

  // A run nested in this one, from begin to end of the tokens given (this run's, or a copy).
  SubRun sub_run(std::span<const Token> tokens, size_t begin, size_t end, bool copied) const {
    SubRun sub;
    sub.begin = uint32_t(begin);
    sub.end = uint32_t(end);
    sub.plan = std::make_unique<Plan>();
    std::span<const Token> part = tokens.subspan(begin, end - begin);
    if (copied) sub.plan->own.assign(part.begin(), part.end());
    if (part.size() == 1) {
      const Token& t = part.front();
      if (t.type == TokType::Id) {
        sub.plan->one = Plan::One::Name;
        sub.plan->one_name = t.sym;
      } else if (t.type == TokType::Num && t.value.is_number()) {
        sub.plan->one = Plan::One::Number;
        sub.plan->one_number = t.value;
      } else {
        sub.plan->one = Plan::One::Other;
      }
    }
    // Runs this deep take the general way, which reports the nesting where it is reached.
    if (depth_ + 1 >= kMaxExpressionNesting) {
      general(*sub.plan, 0);
      compile_shape(*sub.plan);
      return sub;
    }
    if (copied) {
      Builder(sub.plan->own, depth_ + 1, nullptr).build(*sub.plan);
    } else {
      Builder(part, depth_ + 1, brackets_).build(*sub.plan);
    }
    compile_shape(*sub.plan);
    return sub;
  }

  // As the rendering reads a call: the bar, the callee's name, for a table the member
  // chain, the arguments up to the next bar. False where the general way reports a failure.
  bool call_site(Plan& plan, size_t bar) {
    const size_t name = bar + 1;
    if (name >= run_.size() || run_[name].type != TokType::Id) return false;
    auto site = std::make_unique<CallSite>();
    site->name = uint32_t(name);
    site->callee = run_[name].sym;
    // The chain of a table callee, line ends not skipped: .a.b.
    size_t args_begin = name + 1;
    for (size_t k = name + 1;
         k + 1 < run_.size() && run_[k].is(TokType::Op, ".") && run_[k + 1].type == TokType::Id;
         k += 2) {
      site->members.push_back(uint32_t(k + 1));
      args_begin = k + 2;
    }
    // A chain that goes on with a "." is no chain the rendering would accept.
    site->chain_closed = !(args_begin < run_.size() && run_[args_begin].is(TokType::Op, "."));
    size_t close = args_begin;
    while (close < run_.size() && op_char(run_[close]) != '|') ++close;
    if (close >= run_.size()) return false;
    site->close = uint32_t(close);

    std::vector<Token> scratch;
    std::span<const Token> args =
        without_newlines(run_.subspan(args_begin, close - args_begin), scratch);
    std::vector<std::pair<size_t, size_t>> pieces;
    if (!split_arguments(args, pieces)) return false;
    const bool copied = !scratch.empty() && args.data() == scratch.data();
    if (copied) {
      // A copy without the line ends: every argument keeps a copy of its own part.
      for (auto [b, e] : pieces) site->args.push_back(sub_run(args, b, e, true));
    } else {
      const size_t at = size_t(args.data() - run_.data());
      for (auto [b, e] : pieces) site->args.push_back(sub_run(run_, at + b, at + e, false));
    }
    value_piece(plan, PlanPiece::Kind::Call, bar).call = std::move(site);
    return true;
  }

  // As the rendering reads an access chain after a table's name. False where it would fail.
  bool access_site(Plan& plan, size_t name) {
    auto site = std::make_unique<AccessSite>();
    site->name = uint32_t(name);
    size_t j = name + 1;
    for (;;) {
      AccessStep step;
      step.opener = uint32_t(j);
      size_t last;
      if (run_[j].is(TokType::Op, ".")) {
        if (j + 1 >= run_.size() || run_[j + 1].type != TokType::Id) return false;
        step.member = uint32_t(j + 1);
        last = j + 1;
      } else {
        const int64_t close = partner(j);
        if (close < 0 || size_t(close) >= run_.size()) return false;
        step.index = std::make_unique<SubRun>(sub_run(run_, j + 1, size_t(close), false));
        last = size_t(close);
      }
      site->steps.push_back(std::move(step));
      if (last + 1 < run_.size() && run_[last + 1].matches({TokType::Op}, {"[", "."})) {
        j = last + 1;
        continue;
      }
      site->end = uint32_t(last + 1);
      break;
    }
    value_piece(plan, PlanPiece::Kind::Access, name).access = std::move(site);
    return true;
  }

  std::span<const Token> run_;
  int depth_;
  const Brackets* brackets_ = nullptr;
  std::unique_ptr<Brackets> own_brackets_;
};

// The step of a program that is slot 0, then one arithmetic or comparison step with a whole
// number, as names_value does it at once; None for any other program.
Plan::NameInt name_int(const exprtext::NumberProgram& numbers, int64_t& k) {
  using Code = exprtext::NumberProgram::Code;
  using From = exprtext::NumberProgram::From;
  if (!numbers.chain || numbers.steps.size() != 2) return Plan::NameInt::None;
  const exprtext::NumberProgram::Step& x = numbers.steps[0];
  const exprtext::NumberProgram::Step& y = numbers.steps[1];
  if (x.from != From::Slot || x.slot != 0 || y.from != From::Const || y.w.dec)
    return Plan::NameInt::None;
  k = y.w.i;
  switch (y.code) {
    case Code::Add:
      return Plan::NameInt::Add;
    case Code::Subtract:
      return Plan::NameInt::Subtract;
    case Code::Multiply:
      return Plan::NameInt::Multiply;
    case Code::Compare:
      break;
    default:
      return Plan::NameInt::None;
  }
  switch (y.op) {
    case LexemeKind::Eq:
      return Plan::NameInt::Eq;
    case LexemeKind::Ne:
      return Plan::NameInt::Ne;
    case LexemeKind::Lt:
      return Plan::NameInt::Lt;
    case LexemeKind::Gt:
      return Plan::NameInt::Gt;
    case LexemeKind::Le:
      return Plan::NameInt::Le;
    case LexemeKind::Ge:
      return Plan::NameInt::Ge;
    default:
      return Plan::NameInt::None;
  }
}

}  // namespace

// The operator structure of a plan whose pieces all resolve: what the grammar reads when every
// slot holds one number or text.
void compile_shape(Plan& plan) {
  bool token_seen = false;
  for (uint32_t k = 0; k < plan.pieces.size(); ++k) {
    PlanPiece& p = plan.pieces[k];
    p.after_token = token_seen;
    if (p.kind == PlanPiece::Kind::Token)
      token_seen = true;
    else
      plan.steps.push_back(k);
  }
  std::vector<exprtext::ShapeItem> items;
  items.reserve(plan.pieces.size());
  for (const PlanPiece& p : plan.pieces) {
    if (p.kind == PlanPiece::Kind::General) {
      plan.shape.kind = exprtext::Parsed::Kind::Unsupported;
      return;
    }
    if (p.kind == PlanPiece::Kind::Token)
      items.push_back({&p.token, 0});
    else
      items.push_back({nullptr, p.slot});
  }
  plan.shape = exprtext::parse_shape(items);
  bool after_operand = false;
  bool sign_matters = false;
  for (const PlanPiece& p : plan.pieces) {
    if (p.kind != PlanPiece::Kind::Token) {
      sign_matters = sign_matters || after_operand;
      after_operand = true;
      continue;
    }
    const Token& t = p.token;
    after_operand = t.type == TokType::Num || t.type == TokType::Str || op_char(t) == ')';
  }
  plan.negatives = plan.shape.kind == exprtext::Parsed::Kind::Tree && !sign_matters &&
                   plan.shape.depth < kMaxExpressionNesting;
  if (plan.shape.kind == exprtext::Parsed::Kind::Tree)
    plan.numbers = exprtext::compile_numbers(plan.shape.tree);
  plan.names_only = plan.numbers.usable && plan.slots <= kNamesInline;
  for (uint32_t k : plan.steps)
    plan.names_only = plan.names_only && plan.pieces[k].kind == PlanPiece::Kind::Name;
  if (plan.names_only)
    for (uint32_t k : plan.steps) plan.names[plan.pieces[k].slot] = plan.pieces[k].sym;
  if (plan.names_only) plan.name_int = name_int(plan.numbers, plan.name_int_k);
}

std::unique_ptr<Plan> build_value_plan(std::span<const Token> run, int depth) {
  auto plan = std::make_unique<Plan>();
  Builder(run, depth, nullptr).build(*plan);
  compile_shape(*plan);
  return plan;
}

namespace {

// How quick_place would read a one-token argument, where that depends only on the token.
Plan::ArgToken arg_token(const Token& t) {
  switch (t.type) {
    case TokType::Id:
      return Plan::ArgToken::Name;
    case TokType::Num:
      return t.value.is_number() ? Plan::ArgToken::Held : Plan::ArgToken::Other;
    case TokType::Str:
      return t.value.is_str() && (!t.literal || t.text().find('\\') == std::string::npos)
                 ? Plan::ArgToken::Held
                 : Plan::ArgToken::Other;
    default:
      return Plan::ArgToken::Other;
  }
}

}  // namespace

std::unique_ptr<Plan> build_arguments_plan(std::span<const Token> run) {
  auto plan = std::make_unique<Plan>();
  plan->use = Plan::Use::Arguments;
  std::vector<std::pair<size_t, size_t>> pieces;
  plan->split = split_arguments(run, pieces);
  if (!plan->split) return plan;
  const Brackets brackets(run);
  for (auto [b, e] : pieces) {
    SubRun sub;
    sub.begin = uint32_t(b);
    sub.end = uint32_t(e);
    sub.plan = std::make_unique<Plan>();
    Builder(run.subspan(b, e - b), 1, &brackets).build(*sub.plan);
    compile_shape(*sub.plan);
    if (plan->args.size() < Plan::kTokenArgs && e - b == 1 && sub.plan->own.empty()) {
      plan->arg_tokens[plan->args.size()] = arg_token(run[b]);
      if (run[b].type == TokType::Id) plan->arg_names[plan->args.size()] = run[b].sym;
    }
    plan->args.push_back(std::move(sub));
  }
  return plan;
}

}  // namespace tarnel::eval
