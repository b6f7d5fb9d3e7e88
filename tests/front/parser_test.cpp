/*
 * Lexes small programs, parses them and compares the display text of the resulting nodes, or the
 * error and the index of the token it points at, with a table of expected strings. Control runs
 * from check through parsed to lex, the parser and render. The token list is held by a shared
 * source that has to outlive the nodes, because they refer to its tokens instead of copying them.
 * The last two tests look at the nodes directly to check this sharing and the later parsing of
 * bodies.
 */
#include "front/parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "front/lexer.h"

namespace tarnel {
namespace {

// A text that does not lex fails the test but still returns an empty list, so the caller goes on
// without taking a value from a failed result.
TokenList lex(std::string_view text) {
  auto r = Lexer(make_text("t.trn"), text, make_log()).make_tokens();
  EXPECT_TRUE(r.ok()) << text;
  return r.ok() ? r.take() : TokenList{};
}

// The nodes' display texts, one per line, or "error at #k: message" where k is the index of
// the token whose position the error carries.
std::string render(std::span<const Token> tokens, const Result<std::vector<AST>>& r) {
  if (!r.ok()) {
    std::string at = "?";
    // Positions are compared by identity, not by line. This finds one token because the lexer
    // gives every token a position of its own; "?" remains if the error's position belongs to none
    // of them.
    for (size_t i = 0; i < tokens.size(); ++i)
      if (tokens[i].pos == r.error()->pos) at = std::to_string(i);
    return "error at #" + at + ": " + r.error()->details;
  }
  std::string out;
  for (const AST& node : r.value()) {
    if (!out.empty()) out += "\n";
    out += display(node);
  }
  return out;
}

std::string parsed(std::string_view text) {
  // Held in a local so that the tokens stay alive until render has displayed the nodes and
  // searched the positions.
  const SourceRef source = make_source(lex(text));
  auto r = Parser(source, make_log()).make_ast();
  return render(source->tokens, r);
}

struct Case {
  const char* text;
  const char* result;
};

// A failed case prints its source text and the loop goes on, so one run shows all the wrong rows.
void check(const std::vector<Case>& cases) {
  for (const auto& c : cases) EXPECT_EQ(parsed(c.text), c.result) << c.text;
}

// In "if a $( b )\nelse $( c )" the line end after ")" finishes the if. Then else and "$(" are
// passed over, and c starts a call that takes the leftover ")" as its argument.
TEST(Parser, DispatchesOnTheFirstTokenAndPassesOverTheRest) {
  check({
      {"", ""},
      {"\n;\n;", ""},
      {"f", "func_callback: (id: f, [], [])"},
      {"f\n", "func_callback: (id: f, [], [])"},
      {"stop", "stop_statement: (key: stop)"},
      // A name followed by a comparison begins a call.
      {"f == 1", "func_callback: (id: f, [], [comp_op: ==, num: 1])"},
      // No separator is needed after skip, stop or a block's ")".
      {"skip x = 1", "skip_statement: (key: skip)\nvar_assignment: (id: x, op: =, [num: 1])"},
      {"if a $( b ) c", "if_statement: ([id: a], [id: b], [])\nfunc_callback: (id: c, [], [])"},
      {"func f $( ) g", "new_func: (id: f, [], [], [])\nfunc_callback: (id: g, [], [])"},
      // Tokens that begin no statement are passed over one at a time.
      {"1 + 2", ""},
      {"'s' ) ] , else", ""},
      {"else $( x = 1\n)", "var_assignment: (id: x, op: =, [num: 1])"},
      {"if a $( b )\nelse $( c )",
       "if_statement: ([id: a], [id: b], [])\nfunc_callback: (id: c, [], [op: )])"},
      // make_ast moves exactly one token past where a statement stopped: b is passed over.
      {"load a b c", "load_statement: ([id: a])\nfunc_callback: (id: c, [], [])"},
      {"x = 1;y", "var_assignment: (id: x, op: =, [num: 1])\nfunc_callback: (id: y, [], [])"},
  });
}

// The statements before the error are dropped as well. In the first case x, y and z are tokens 0,
// 4 and 8, each assignment but the last ending with a newline token, so the stray ")" is #10.
TEST(Parser, AnErrorAnywhereGivesNoStatements) {
  check({
      {"x = 1\ny = 2\nz = )", "error at #10: unmatched ')'"},
      {"f\nloop", "error at #2: excepted '$(' or number"},
  });
}

// The result lists the target, the operator and the value's tokens as one flat run. Line ends
// inside brackets remain in that run as newline tokens, so whatever evaluates it must expect them.
TEST(Parser, ReadsAssignments) {
  // With a single name the comma in {1, 2} is an ordinary token of the value. With several names,
  // commas split the right side: "1,, 2" gives [1], [] and [2], and the empty one counts as a
  // value. A comma that ends the name list adds no name, so "a, = 5" unpacks into one.
  check({
      {"x = 1 + 2\n", "var_assignment: (id: x, op: =, [num: 1, op: +, num: 2])"},
      {"x += 1", "var_assignment: (id: x, op: +=, [num: 1])"},
      {"x /= 'a'", "var_assignment: (id: x, op: /=, [str: 'a'])"},
      {"x =\n", "var_assignment: (id: x, op: =, [])"},
      {"x =", "var_assignment: (id: x, op: =, [])"},
      // Open brackets carry the expression over line ends and ";".
      {"x = (1 +\n2)",
       "var_assignment: (id: x, op: =, [op: (, num: 1, op: +, newline: \\n, "
       "num: 2, op: )])"},
      {"x = {1;\n2}",
       "var_assignment: (id: x, op: =, [op: {, num: 1, op: ;, newline: \\n, "
       "num: 2, op: }])"},
      {"x = 1; y = 2",
       "var_assignment: (id: x, op: =, [num: 1])\nvar_assignment: (id: y, op: =, [num: 2])"},
      {"x = {1, 2}", "var_assignment: (id: x, op: =, [op: {, num: 1, op: ,, num: 2, op: }])"},
      {"x = |f 1, 2|",
       "var_assignment: (id: x, op: =, [op: |, id: f, num: 1, op: ,, num: 2, op: |])"},
      {"x = t[1", "var_assignment: (id: x, op: =, [id: t, op: [, num: 1])"},
      {"a, b = 1, 2", "pack_vars_assignment: ([id: a, id: b], [[num: 1], [num: 2]])"},
      {"a, = 5", "pack_vars_assignment: ([id: a], [[num: 5]])"},
      {"a, b = , 1", "pack_vars_assignment: ([id: a, id: b], [[], [num: 1]])"},
      {"a, b, c = 1,, 2",
       "pack_vars_assignment: ([id: a, id: b, id: c], [[num: 1], [], [num: 2]])"},
      {"a, b = 1, (2", "pack_vars_assignment: ([id: a, id: b], [[num: 1], [op: (, num: 2]])"},
      {"a, b = (1\n), 2",
       "pack_vars_assignment: ([id: a, id: b], [[op: (, num: 1, newline: \\n, op: )], "
       "[num: 2]])"},
      {"a, a = 1, 2", "pack_vars_assignment: ([id: a, id: a], [[num: 1], [num: 2]])"},
  });
}

// A stray or mismatched closing bracket is reported at itself, an unclosed one at its opening, and
// a wrong number of values at the first name, #0.
TEST(Parser, ReportsAssignmentErrors) {
  // When unpacking, a comma splits even inside brackets or bars: "|f 1, 2|, 3" counts as the three
  // values "|f 1", "2|" and "3", and in "(1, 2)" the first value ends with its "(" still open, at
  // #4. A comma at the very end adds no value, so "1," counts as one.
  check({
      {"x = )", "error at #2: unmatched ')'"},
      {"x = 1 }", "error at #3: unmatched '}'"},
      {"x = (1}", "error at #4: closing parenthesis '}' does not match opening parenthesis '('"},
      {"x = {(1)", "error at #2: '{' has never closed"},
      {"x = (1", "error at #2: '(' has never closed"},
      {"a, b = 1", "error at #0: expected 2 values to unpack (got 1 value)"},
      {"a, b, c = 1, 2", "error at #0: expected 3 values to unpack (got 2 values)"},
      {"a, = 1, 2", "error at #0: expected 1 value to unpack (got 2 values)"},
      {"a, b =\n", "error at #0: expected 2 values to unpack (got 0 value)"},
      {"a, b = 1,", "error at #0: expected 2 values to unpack (got 1 value)"},
      {"a, b = |f 1, 2|, 3", "error at #0: expected 2 values to unpack (got 3 values)"},
      {"a, b = (1, 2)", "error at #4: '(' never closed"},
      {"a, b = 1), 2", "error at #5: unmatched ')'"},
      {"a, 5 = 1, 2", "error at #2: invalid variable declaring syntax"},
      {"a, b c = 1, 2", "error at #3: expected ','"},
      {"a, b += 1, 2", "error at #3: expected ','"},
      {"a, b\n", "error at #3: expected ','"},
      {"a, b", "error at #2: expected '='"},
  });
}

// The four parts are the first name, the chain of members and indexes after it, the parameters and
// the body. A comma may follow the last parameter.
TEST(Parser, ReadsFunctionDefinitions) {
  // The body's end is found by counting brackets, not by parsing. In "$( if x $( give (1) ) )" the
  // depth goes 1, 2, 3, 2, 1, 0, and the ")" that reaches 0 closes the body and is left out of it.
  check({
      {"func f $( )", "new_func: (id: f, [], [], [])"},
      {"func f a, b, $( give a )", "new_func: (id: f, [], [id: a, id: b], [key: give, id: a])"},
      {"func f $(\nx = 1\n)",
       "new_func: (id: f, [], [], [newline: \\n, id: x, op: =, num: 1, newline: \\n])"},
      {"func f $( if x $( give (1) ) )",
       "new_func: (id: f, [], [], [key: if, id: x, op: $(, key: give, op: (, num: 1, op: ), "
       "op: )])"},
      {"func t.m x $( )", "new_func: (id: t, [['attr', id: m]], [id: x], [])"},
      {"func t.a.b $( )", "new_func: (id: t, [['attr', id: a], ['attr', id: b]], [], [])"},
      {"func t.a[0]m $( )",
       "new_func: (id: t, [['attr', id: a], ['val', [num: 0]], ['attr', id: m]], [], [])"},
      {"func t.a[(1)]m $( )",
       "new_func: (id: t, [['attr', id: a], ['val', [op: (, num: 1, op: )]], ['attr', id: m]], "
       "[], [])"},
      {"func t[0]m $( )", "new_func: (id: t, [['val', [num: 0]], ['attr', id: m]], [], [])"},
      // The token after an index names the member, so x is no parameter.
      {"func t[0] x $( )", "new_func: (id: t, [['val', [num: 0]], ['attr', id: x]], [], [])"},
      {"func t[u[1]]m $( )",
       "new_func: (id: t, [['val', [id: u, op: [, num: 1, op: ]]], ['attr', id: m]], [], [])"},
  });
}

// When the tokens run out before a needed part, the error points at the func key, #0, as there is
// no later token to blame. A wrong token is reported at itself.
TEST(Parser, ReportsFunctionDefinitionErrors) {
  // The "[" that opens an index is not compared with what closes inside it: in t.a[1)] the ")" is
  // unmatched, not a mismatch with "[". After the index of a definition the member name follows
  // directly, so the dot in "t.a[0].m" is refused at #7. An unclosed body is reported at its "$(",
  // even when a "(" inside it is open too.
  check({
      {"func", "error at #0: excepted function name"},
      {"func 1 $( )", "error at #1: function name must be an identifier"},
      {"func f", "error at #0: excepted arguments or '$('"},
      {"func f a b $( )", "error at #3: excepted ','"},
      {"func f , a $( )", "error at #2: argument names must be an identifier"},
      {"func f if $( )", "error at #2: argument names must be an identifier"},
      {"func f\n$( )", "error at #2: argument names must be an identifier"},
      {"func f a\n$( )", "error at #3: excepted ','"},
      {"func f a, b", "error at #0: excepted '$('"},
      {"func f $( x = (1", "error at #2: '$(' never closed"},
      {"func t. $( )", "error at #3: expected identifier"},
      {"func t.a[0] $( )", "error at #7: expected identifier"},
      {"func t.a[0].m $( )", "error at #7: expected identifier"},
      {"func t.a[(1]m $( )",
       "error at #7: closing parenthesis ']' does not match opening parenthesis '('"},
      {"func t.a[{1)]m $( )",
       "error at #7: closing parenthesis ')' does not match opening parenthesis '{'"},
      {"func t.a[1)]m $( )", "error at #6: unmatched ')'"},
      {"func t.a[1}]m $( )", "error at #6: unmatched '}'"},
      {"func t.a[(1", "error at #5: '(' never closed"},
      {"func t.a[1", "error at #4: '[' never closed"},
      // Tokens ending with the chain leave nothing to define.
      {"func t.m", "error at #0: excepted arguments or '$('"},
      {"func t.", "error at #0: excepted arguments or '$('"},
  });
}

// The three parts are the name, its chain and the arguments. The arguments stay one flat run with
// the commas in it, unlike the values of a give statement, which are split.
TEST(Parser, ReadsCallStatements) {
  // Unlike in a definition, a name right after an index is an argument: "t[1] m" passes m, while
  // "t.a[1].b 5" needs the dot to reach b. Line ends inside an index belong to the index and do
  // not end the call. The last case shows that the argument run takes tokens as they come, without
  // checking that they make sense.
  check({
      {"print x\n", "func_callback: (id: print, [], [id: x])"},
      {"t.add 1, 2", "func_callback: (id: t, [['attr', id: add]], [num: 1, op: ,, num: 2])"},
      {"t[0] x", "func_callback: (id: t, [['val', [num: 0]]], [id: x])"},
      {"m.rows[2] x", "func_callback: (id: m, [['attr', id: rows], ['val', [num: 2]]], [id: x])"},
      {"t.a[1].b 5",
       "func_callback: (id: t, [['attr', id: a], ['val', [num: 1]], ['attr', id: b]], [num: 5])"},
      {"t[1][2] 5", "func_callback: (id: t, [['val', [num: 1]], ['val', [num: 2]]], [num: 5])"},
      // After an index the chain goes on only with "." or "[".
      {"t[1] m", "func_callback: (id: t, [['val', [num: 1]]], [id: m])"},
      {"t.m[] x", "func_callback: (id: t, [['attr', id: m], ['val', []]], [id: x])"},
      {"t.m[(i + 1) * 2] x",
       "func_callback: (id: t, [['attr', id: m], ['val', [op: (, id: i, op: +, num: 1, op: ), "
       "op: *, num: 2]]], [id: x])"},
      {"t.m[{1, 2}] x",
       "func_callback: (id: t, [['attr', id: m], ['val', [op: {, num: 1, op: ,, num: 2, "
       "op: }]]], [id: x])"},
      {"t.m[u[1]] x",
       "func_callback: (id: t, [['attr', id: m], ['val', [id: u, op: [, num: 1, op: ]]]], "
       "[id: x])"},
      {"t[\n1\n] x",
       "func_callback: (id: t, [['val', [newline: \\n, num: 1, newline: \\n]]], "
       "[id: x])"},
      {"t.m;", "func_callback: (id: t, [['attr', id: m]], [])"},
      {"t.m\n", "func_callback: (id: t, [['attr', id: m]], [])"},
      {"t.", "func_callback: (id: t, [], [])"},
      {"t.m 1; f 2",
       "func_callback: (id: t, [['attr', id: m]], [num: 1])\nfunc_callback: (id: f, [], [num: 2])"},
      {"f (1)", "func_callback: (id: f, [], [op: (, num: 1, op: )])"},
      {"f ) , = x", "func_callback: (id: f, [], [op: ), op: ,, op: =, id: x])"},
  });
}

// The bracket rules are those of chains in definitions, with indexes one lower for lack of a func
// token: in "t.m[(1] x" the mismatched "]" is #6. If several brackets are open at the end, as in
// "t.m[(1", the inner one is reported, here #4.
TEST(Parser, ReportsCallStatementErrors) {
  check({
      {"t.m[(1] x", "error at #6: closing parenthesis ']' does not match opening parenthesis '('"},
      {"t.m[[1} x", "error at #6: closing parenthesis '}' does not match opening parenthesis '['"},
      {"t.m[1)] x", "error at #5: unmatched ')'"},
      {"t.m[1}] x", "error at #5: unmatched '}'"},
      {"t.m[(1", "error at #4: '(' never closed"},
      {"t.m[1", "error at #3: '[' never closed"},
      {"t.5 x", "error at #2: expected identifier"},
      {"t.\n", "error at #2: expected identifier"},
      {"t..m", "error at #2: expected identifier"},
  });
}

// An if shows its condition, its block and its else block; a loop shows its count and its block. A
// missing else and an empty one look the same here, both [].
TEST(Parser, ReadsIfAndLoopStatements) {
  // The condition or count is everything up to "$(", including line ends and ";". Blocks end by
  // bracket depth, and a quoted ")" does not count because it is a string token, not an operator.
  check({
      {"if a $( b )", "if_statement: ([id: a], [id: b], [])"},
      {"if a $( b ) else $( c )", "if_statement: ([id: a], [id: b], [id: c])"},
      {"if a $( ) else $( )", "if_statement: ([id: a], [], [])"},
      {"if a $( x = (1) )", "if_statement: ([id: a], [id: x, op: =, op: (, num: 1, op: )], [])"},
      {"if a $( if b $( c ) )",
       "if_statement: ([id: a], [key: if, id: b, op: $(, id: c, op: )], [])"},
      {"if a $( print ')' )", "if_statement: ([id: a], [id: print, str: ')'], [])"},
      {"if x > 1\n; $( b )",
       "if_statement: ([id: x, comp_op: >, num: 1, newline: \\n, op: ;], [id: b], [])"},
      {"loop $( a )", "loop_statement: ([], [id: a])"},
      {"loop n + 1 $( a; b )", "loop_statement: ([id: n, op: +, num: 1], [id: a, op: ;, id: b])"},
      {"loop\n$( a )", "loop_statement: ([newline: \\n], [id: a])"},
      {"loop $( a ) )", "loop_statement: ([], [id: a])"},
  });
}

// A missing block is reported at the key that needs it: "if a b" at the if, #0, and "if a $( b )
// else" at the else, #5.
TEST(Parser, ReportsIfAndLoopErrors) {
  // In "if a $( (b) $( c )" the last ")" closes the inner "$(" and brings the depth back to 1, so
  // the outer one at #2 is named. For a loop the expected position of an unclosed block is the key
  // itself, #0.
  check({
      {"if $( b )", "error at #0: no if expression"},
      {"if", "error at #0: no if expression"},
      {"if a b", "error at #0: excepted '$('"},
      {"if a $( b", "error at #2: '$(' never closed"},
      {"if a $( (b) $( c )", "error at #2: '$(' never closed"},
      {"if a $( b ) else", "error at #5: excepted '$('"},
      {"if a $( b ) else c )", "error at #5: excepted '$('"},
      {"if a $( b ) else $(", "error at #6: '$(' never closed"},
      {"loop", "error at #0: excepted '$(' or number"},
      {"loop 3", "error at #0: excepted '$('"},
      {"loop 3 $( a", "error at #0: '$(' never closed"},
  });
}

// The key token is kept in the node, followed by a list with one token run per value.
TEST(Parser, ReadsGiveStatements) {
  // A comma at the end adds no value, but one at the front or a doubled one gives an empty run:
  // "1,, 2" becomes [1], [] and [2]. Without a comma, "1 2" is a single run of two tokens; the
  // parser does not ask whether it can be evaluated.
  check({
      {"give x\n", "give_statement: (key: give, [[id: x]])"},
      {"give", "give_statement: (key: give, [])"},
      {"give;", "give_statement: (key: give, [])"},
      {"give 1, 2, 3", "give_statement: (key: give, [[num: 1], [num: 2], [num: 3]])"},
      {"give (1 + 2) * 3",
       "give_statement: (key: give, [[op: (, num: 1, op: +, num: 2, op: ), op: *, num: 3]])"},
      {"give |f x|, |g y|",
       "give_statement: (key: give, [[op: |, id: f, id: x, op: |], [op: |, id: g, id: y, "
       "op: |]])"},
      {"give {1}", "give_statement: (key: give, [[op: {, num: 1, op: }]])"},
      {"give (1 +\n2)",
       "give_statement: (key: give, [[op: (, num: 1, op: +, newline: \\n, num: 2, op: )]])"},
      {"give 1,", "give_statement: (key: give, [[num: 1]])"},
      {"give , 1", "give_statement: (key: give, [[], [num: 1]])"},
      {"give 1,, 2", "give_statement: (key: give, [[num: 1], [], [num: 2]])"},
      {"give 1 2", "give_statement: (key: give, [[num: 1, num: 2]])"},
      {"give x; y = 1",
       "give_statement: (key: give, [[id: x]])\nvar_assignment: (id: y, op: =, [num: 1])"},
  });
}

// Commas split give values before brackets are considered, so "{1, 2}" fails: the first value is
// "{1", and its "{" at #1 is open when the comma comes. Two calls in bars pass in the test above
// because each closes its bars before the comma.
TEST(Parser, ReportsGiveErrors) {
  // A wrong closing bracket is reported here as the opening one left open: "(1}" blames "(" at #1.
  // In "( |f x)" the inner bar at #2 is blamed, not the "(" around it.
  check({
      {"give {1, 2}", "error at #1: '{' never closed"},
      {"give |f a, b|", "error at #1: '|' never closed"},
      {"give (1, 2)", "error at #1: '(' never closed"},
      {"give 1)", "error at #2: unmatched ')'"},
      {"give 1}", "error at #2: unmatched '}'"},
      {"give (1}", "error at #1: '(' never closed"},
      {"give {1)", "error at #1: '{' never closed"},
      {"give ( |f x)", "error at #2: '|' never closed"},
      {"give (1", "error at #1: '(' never closed"},
      {"give |f x\n", "error at #1: '|' never closed"},
  });
}

// An empty list is accepted, repeated names are kept, and a comma may end the list even when a
// line end follows.
TEST(Parser, ReadsLoadStatements) {
  check({
      {"load", "load_statement: ([])"},
      {"load;", "load_statement: ([])"},
      {"load\nf", "load_statement: ([])\nfunc_callback: (id: f, [], [])"},
      {"load a, b, c", "load_statement: ([id: a, id: b, id: c])"},
      {"load math, math", "load_statement: ([id: math, id: math])"},
      {"load a,\n", "load_statement: ([id: a])"},
      {"load a; load b", "load_statement: ([id: a])\nload_statement: ([id: b])"},
  });
}

// Only name tokens are taken, so a quoted name, a number or a key is refused at its own position.
// In "load a,, b" the second comma, #3, stands where a name is due.
TEST(Parser, ReportsLoadErrors) {
  check({
      {"load a,, b", "error at #3: expected identifier"},
      {"load , a", "error at #1: expected identifier"},
      {"load \"a\"", "error at #1: expected identifier"},
      {"load 1", "error at #1: expected identifier"},
      {"load if", "error at #1: expected identifier"},
  });
}

TEST(Parser, NodesHoldTheLexersTokens) {
  // Token indexes used below: t is 0, m 2, i 4, x 6, func 8, the parameter a 10, "$(" 11, give 12,
  // y 16, "=" 17, and the value runs from 18 to 20.
  const SourceRef source = make_source(lex("t.m[i] x\nfunc f a $( give a )\ny = 1 + 2"));
  const TokenList& tokens = source->tokens;
  auto r = Parser(source, make_log()).make_ast();
  ASSERT_TRUE(r.ok());
  const AST& call = r.value()[0];
  // Equal positions identify the token itself, since another token with the same text would have a
  // different position.
  EXPECT_EQ(call.name().pos, tokens[0].pos);
  EXPECT_EQ(call.chain()[0].name.pos, tokens[2].pos);
  EXPECT_EQ(call.chain()[1].index[0].pos, tokens[4].pos);
  EXPECT_EQ(call.tokens[0].pos, tokens[6].pos);
  const AST& func = r.value()[1];
  EXPECT_EQ(func.names()[0].pos, tokens[10].pos);
  // A body is the source's own tokens, not a copy of them.
  ASSERT_EQ(func.body()->tokens().size(), 2u);
  // The body begins right after "$(" and stops before ")", so it covers give and a, tokens 12 and
  // 13. Equal addresses mean that the source's list must not be changed or freed while nodes are
  // in use.
  EXPECT_EQ(func.body()->tokens().data(), &tokens[12]);
  // So are the runs: an index, the arguments and an assigned value.
  EXPECT_EQ(call.chain()[1].index.data(), &tokens[4]);
  EXPECT_EQ(call.tokens.data(), &tokens[6]);
  const AST& assign = r.value()[2];
  // Name and operator are compared by address too: they are the very tokens 16 and 17 of the list.
  EXPECT_EQ(&assign.name(), &tokens[16]);
  EXPECT_EQ(&assign.op(), &tokens[17]);
  ASSERT_EQ(assign.tokens.size(), 3u);
  EXPECT_EQ(assign.tokens.data(), &tokens[18]);
}

TEST(Parser, BodiesStayUnparsedUntilTheyRun) {
  // The error inside the body shows only when the body itself is parsed.
  const SourceRef source = make_source(lex("func f $(\na, b = 1\n)\nloop $( if $( ) )"));
  auto r = Parser(source, make_log()).make_ast();
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r.value().size(), 2u);
  auto inner = Parser(*r.value()[0].body(), make_log()).make_ast();
  // A body is a window on the same tokens, so its errors can be looked up in the full list: the
  // name a is #4 there, though it is the second token of the body, after the line end. Its line,
  // 2, is also that of the whole text.
  EXPECT_EQ(render(source->tokens, inner),
            "error at #4: expected 2 values to unpack (got 1 value)");
  EXPECT_EQ(inner.error()->pos->ln, 2);
  auto loop_body = Parser(*r.value()[1].body(), make_log()).make_ast();
  // The if inside the loop's block is token 14 and has "$(" right after it, so the missing
  // condition is reported at the if.
  EXPECT_EQ(render(source->tokens, loop_body), "error at #14: no if expression");
}

}  // namespace
}  // namespace tarnel
