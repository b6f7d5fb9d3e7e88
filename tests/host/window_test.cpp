// The window module trngui: argument checks and widget descriptions without a display, and
// windows, labels and the event loop on an X server of the test's own (Xvfb).
#include "host/window.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/failures.h"
#include "core/display.h"
#include "core/objects.h"
#include "core/table.h"
#include "host/icon_data.h"
#include "support/call.h"
#include "support/process.h"
#include "support/scratch.h"

// Last: Xlib defines macros such as Status and None.
#include <X11/Xatom.h>
#include <tk.h>

#include "host/tk_library.h"

// The Xvfb spawn below passes this on, so the server starts with the environment of the test
// process.
extern char** environ;

namespace tarnel {
namespace {

using test::Called;

// The line number gives the token a position of its own. Tests pass different lines, such as 2 and
// 4, to tell an error or result placed at one argument from one placed at another or at the call.
Token arg(Value v, long line = 2) { return Token::of_value(std::move(v), test::at(line)); }

// No load offers the members: they are reached as built-ins of module "trngui".
Called call(std::string_view member, std::vector<Token> args) {
  return test::call("trngui", member, std::move(args));
}
std::string failure_of(std::string_view member, std::vector<Token> args) {
  return test::failure_of("trngui", member, std::move(args));
}

// Members go in through setMethod, so they are attributes and not plain entries, and a name given
// twice keeps its last value. A test that needs two members of one name must append the second to
// the table itself.
TableRef properties(std::vector<std::pair<std::string, Value>> members) {
  auto t = make_table();
  for (auto& [name, value] : members) t->setMethod(name, std::move(value));
  return t;
}

Value object(std::string name, std::shared_ptr<HostValue> value) {
  return Value(make_shared_ref<Object>(std::move(name), std::move(value)));
}

// A gui object whose window is never touched: the checks refuse the call before Tk is used.
Value idle_gui() { return object("gui", std::make_shared<Window>(nullptr)); }
// A default description, for cases where the type of the object matters and its contents do not.
Value any_widget() { return object("guiWidget", std::make_shared<WidgetDescription>()); }

// The cast to a reference throws std::bad_cast if the object holds some other host value, so a
// wrong result fails the test at once. The reference points into the object, so the token must
// stay alive while it is used.
const WidgetDescription& description(const Token& t) {
  return dynamic_cast<const WidgetDescription&>(*t.value.as_object()->value);
}

// Quotes keep a text apart from a number or an unset entry: the text 4 shows as '4', the number as
// 4, and the text none as 'none'.
std::string shown(const Value& v) {
  if (v.is_none()) return "none";
  if (v.is_str()) return "'" + v.as_str() + "'";
  return display(v);
}

// The eleven entries in their order, as key=value.
std::vector<std::string> entries(const WidgetDescription& d) {
  // The index in this list is what the tests use to name an entry, and kDefaultEntries must follow
  // the same order. Font family and size share index 5, so twelve fields give eleven entries.
  return {"widget='" + d.widget + "'",
          "anchor=" + shown(d.anchor),
          "bg=" + shown(d.bg),
          "foreground=" + shown(d.foreground),
          "bd=" + shown(d.bd),
          "font=(" + shown(d.font_family) + ", " + shown(d.font_size) + ")",
          "padx=" + shown(d.padx),
          "pady=" + shown(d.pady),
          "height=" + shown(d.height),
          "width=" + shown(d.width),
          "text=" + shown(d.text)};
}

// What a description holds when no property is set: the sizes have numbers from the start, while
// the texts, colours, anchor and border stay none.
const std::vector<std::string> kDefaultEntries = {
    "widget='label'", "anchor=none", "bg=none",  "foreground=none", "bd=none",  "font=(none, 0)",
    "padx=1",         "pady=1",      "height=0", "width=0",         "text=none"};

// Each character adds six bits to the low end of a buffer, and a byte is taken from the top of the
// held bits whenever eight are there. For "TWFu", T is 19 and W is 22, so the buffer is 1238 with
// 12 bits held; shifting by 4 gives 77, the letter M, and leaves 4 bits for the next byte.
std::string base64_decode(std::string_view text) {
  auto digit = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    return c == '+' ? 62 : c == '/' ? 63 : -1;
  };
  std::string out;
  uint32_t bits = 0;
  int held = 0;
  for (char c : text) {
    // Padding ends the data. Bits still held here are fewer than eight and are dropped: three
    // characters carry 18 bits, which make two bytes and two spare bits.
    if (c == '=') break;
    const int d = digit(c);
    if (d < 0) {
      ADD_FAILURE() << "not a base64 character: " << int(c);
      return {};
    }
    // Old bits move out of the top of the unsigned buffer without harm, because only the lowest 12
    // bits are ever read.
    bits = bits << 6 | uint32_t(d);
    held += 6;
    if (held >= 8) {
      held -= 8;
      out.push_back(char((bits >> held) & 0xff));
    }
  }
  return out;
}

// Reads four bytes, highest first, and needs at + 4 to be within the text. The cast to uint8_t
// matters where char is signed: 0xF4 would otherwise widen to a negative number and set the upper
// bits. The bytes 00 00 01 F4 give 500.
uint32_t big_endian32(std::string_view s, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v = v << 8 | uint8_t(s[at + i]);
  return v;
}

TEST(IconData, IsUnpaddedBase64OfA500By500RgbaPng) {
  // One closing "=" is left off: the stored length is 3 past a multiple of 4.
  EXPECT_EQ(ICON_DATA.size() % 4, 3u);
  EXPECT_EQ(ICON_DATA.find('='), std::string_view::npos);
  const std::string png = base64_decode(std::string(ICON_DATA) + "=");
  // 33 bytes are the 8-byte signature and the whole IHDR chunk: 4 for the length, 4 for the type,
  // 13 of data and 4 of checksum. With more than that present, the fixed offsets below are all in
  // range.
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(big_endian32(png, 8), 13u);
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  EXPECT_EQ(big_endian32(png, 16), 500u);
  EXPECT_EQ(big_endian32(png, 20), 500u);
  EXPECT_EQ(png.substr(24, 5), std::string("\x08\x06\x00\x00\x00", 5))
      << "8 bits, RGBA, standard compression and filters, not interlaced";
  // The chunks tile the data exactly and the last one is IEND.
  size_t at = 8;
  std::string last;
  // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte checksum, hence 12 plus the
  // length. IHDR at 8 with length 13 puts the next chunk at 33. The loop condition keeps the reads
  // of length and type within the data.
  while (at + 12 <= png.size()) {
    last = png.substr(at + 4, 4);
    at += 12 + big_endian32(png, at);
  }
  EXPECT_EQ(at, png.size());
  EXPECT_EQ(last, "IEND");
}

TEST(NewWidget, EmptyPropertiesGiveTheDefaultDescriptionAtTheCallPosition) {
  Called r = call("newWidget", {arg(Value::text("label")), arg(Value(make_table()), 3)});
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_EQ(r.token().type, TokType::Object);
  EXPECT_EQ(r.token().pos, r.pos);
  EXPECT_EQ(display(r.token().value), "<object guiWidget>");
  EXPECT_EQ(entries(description(r.token())), kDefaultEntries);
}

// The whole list is compared, not just the entry concerned, so a property that also changed a
// neighbour would fail. The width of thirty digits does not fit in 64 bits and must still be kept
// digit for digit.
TEST(NewWidget, EachPropertySetsOnlyItsOwnEntry) {
  struct Case {
    const char* property;
    Value value;
    size_t entry;
    const char* shows;
  } cases[] = {
      {"anchor", Value::text("nw"), 1, "anchor='nw'"},
      {"backgroundColor", Value::text("red"), 2, "bg='red'"},
      {"textColor", Value::text("#00ff00"), 3, "foreground='#00ff00'"},
      {"borderSize", Value(4), 4, "bd=4"},
      {"fontFamily", Value::text("Courier"), 5, "font=('Courier', 0)"},
      {"fontSize", Value(-12), 5, "font=(none, -12)"},
      {"paddingX", Value(7), 6, "padx=7"},
      {"paddingY", Value(0), 7, "pady=0"},
      {"height", Value(3), 8, "height=3"},
      {"width", Value(*Integer::parse("123456789012345678901234567890")), 9,
       "width=123456789012345678901234567890"},
      {"text", Value::text("hello, world"), 10, "text='hello, world'"},
  };
  for (const Case& c : cases) {
    Called r = call("newWidget",
                    {arg(Value::text("label")), arg(Value(properties({{c.property, c.value}})))});
    ASSERT_TRUE(r.ok()) << c.property << ": " << r.message();
    std::vector<std::string> want = kDefaultEntries;
    want[c.entry] = c.shows;
    EXPECT_EQ(entries(description(r.token())), want) << c.property;
  }
}

TEST(NewWidget, LaterEntriesWinAndThePropertiesTableIsLeftAsItWas) {
  auto props = properties({{"text", Value::text("first")},
                           {"fontSize", Value(9)},
                           {"fontFamily", Value::text("Serif")},
                           {"text", Value::text("second")}});
  // setMethod replaced the first text; append a second member of the same name directly.
  props->table.push_back({Value(make_shared_ref<Method>(make_text("text"))), Value::text("third")});
  // Taken after the extra member is appended, so the table now reads text, fontSize, fontFamily,
  // text. Comparing the same rendering after the call shows that reading the properties neither
  // merged nor reordered them.
  const std::string before = display(Value(props));
  Called r = call("newWidget", {arg(Value::text("label")), arg(Value(props))});
  ASSERT_TRUE(r.ok()) << r.message();
  const WidgetDescription& d = description(r.token());
  EXPECT_EQ(shown(d.text), "'third'");
  EXPECT_EQ(entries(d)[5], "font=('Serif', 9)");
  EXPECT_EQ(display(Value(props)), before);

  // Each call makes a description of its own.
  Called again = call("newWidget", {arg(Value::text("label")), arg(Value(props))});
  ASSERT_TRUE(again.ok());
  // Compares the pointers, not the contents: both descriptions hold the same values but must be
  // separate objects.
  EXPECT_NE(r.token().value.as_object()->value, again.token().value.as_object()->value);
}

TEST(NewWidget, ArgumentAndPropertyErrors) {
  // Where the error is placed. A wrong argument type is reported at the first argument even when
  // the second is at fault, and a bad property at the call itself. With no arguments there is no
  // first argument, so the call's position serves there too.
  enum Where { kCall, kKind };
  // Builds a table with an ordinary entry through set, in contrast to properties(). Even the text
  // key "anchor" must then be refused, because it is a plain key and not an attribute.
  auto plain = [](Value key, Value value) {
    auto t = make_table();
    t->set(key, std::move(value));
    return Value(t);
  };
  // The cases also pin the order of the checks on an entry: first that the value is a text or an
  // integer, then that the key is an attribute with a known name, then the type this property
  // wants. Width 2.5 fails the first check, while width "9" passes it and fails the last one.
  struct Case {
    const char* name;
    std::vector<Token> args;
    const char* message;
    Where where;
  } cases[] = {
      {"no arguments", {}, "operand type for newWidget argument #1 must be a string", kCall},
      {"kind a number",
       {arg(Value(5)), arg(Value(make_table()))},
       "operand type for newWidget argument #1 must be a string",
       kKind},
      {"kind only",
       {arg(Value::text("label"))},
       "operand type for newWidget argument #2 must be a table",
       kKind},
      {"properties a text",
       {arg(Value::text("label")), arg(Value::text("{}"), 5)},
       "operand type for newWidget argument #2 must be a table",
       kKind},
      {"decimal width",
       {arg(Value::text("label")), arg(Value(properties({{"width", Value(2.5)}})))},
       "property values must be a string or number (integer)",
       kCall},
      {"text width",
       {arg(Value::text("label")), arg(Value(properties({{"width", Value::text("9")}})))},
       "property width must be a number",
       kCall},
      {"text border size",
       {arg(Value::text("label")), arg(Value(properties({{"borderSize", Value::text("2")}})))},
       "property borderSize must be a number (integer)",
       kCall},
      {"text font size",
       {arg(Value::text("label")), arg(Value(properties({{"fontSize", Value::text("12")}})))},
       "property fontSize must be a number (integer)",
       kCall},
      {"number anchor",
       {arg(Value::text("label")), arg(Value(properties({{"anchor", Value(1)}})))},
       "property anchor must be a string",
       kCall},
      {"number text",
       {arg(Value::text("label")), arg(Value(properties({{"text", Value(7)}})))},
       "property text must be a string",
       kCall},
      {"table as a value",
       {arg(Value::text("label")), arg(Value(properties({{"text", Value(make_table())}})))},
       "property values must be a string or number (integer)",
       kCall},
      {"object as a value",
       {arg(Value::text("label")), arg(Value(properties({{"text", any_widget()}})))},
       "property values must be a string or number (integer)",
       kCall},
      {"plain entry with a text",
       {arg(Value::text("label")), arg(plain(Value(0), Value::text("hello")))},
       "property must be a attribute, not string or number",
       kCall},
      {"text key naming a property",
       {arg(Value::text("label")), arg(plain(Value::text("anchor"), Value::text("n")))},
       "property must be a attribute, not string or number",
       kCall},
      {"plain entry with a table: the value is tested first",
       {arg(Value::text("label")), arg(plain(Value(0), Value(make_table())))},
       "property values must be a string or number (integer)",
       kCall},
      {"names match exactly",
       {arg(Value::text("label")), arg(Value(properties({{"Anchor", Value::text("n")}})))},
       "invalid property 'Anchor'",
       kCall},
      {"names are not trimmed",
       {arg(Value::text("label")), arg(Value(properties({{"text ", Value::text("n")}})))},
       "invalid property 'text '",
       kCall},
      {"only the first failing entry counts",
       {arg(Value::text("label")),
        arg(Value(properties({{"colour", Value::text("red")}, {"text", Value(make_table())}})))},
       "invalid property 'colour'",
       kCall},
      {"good entries before a bad one",
       {arg(Value::text("label")),
        arg(Value(properties({{"text", Value::text("ok")}, {"paddingX", Value::text("1")}})))},
       "property paddingX must be a number (integer)",
       kCall},
  };
  for (Case& c : cases) {
    // Null is never compared here: the case without arguments expects the call's position.
    const PosRef kind_pos = c.args.empty() ? nullptr : c.args[0].pos;
    Called r = call("newWidget", c.args);
    ASSERT_FALSE(r.ok()) << c.name;
    // The error handed back must be the same one that was logged, so the message and position
    // checked below hold for both.
    EXPECT_EQ(r.result.error(), r.log) << c.name;
    EXPECT_EQ(r.message(), c.message) << c.name;
    EXPECT_EQ(r.log->pos, c.where == kCall ? r.pos : kind_pos) << c.name;
  }
}

TEST(NewWidget, AnyKindButLabelIsAHostFailureBeforeThePropertiesAreRead) {
  // These properties have an unknown name and a table as value, either of which is an error of its
  // own for a label. The message must still be about the kind, which shows that the kind is
  // settled first.
  const Value bad_properties = Value(properties({{"nonsense", Value(make_table())}}));
  for (const char* kind : {"Label", "button", "", "label "}) {
    for (const Value& props : {Value(make_table()), bad_properties}) {
      EXPECT_EQ(failure_of("newWidget", {arg(Value::text(kind)), arg(props)}),
                "unknown widget kind '" + std::string(kind) + "'");
    }
  }
}

TEST(WindowMembers, ArgumentErrorsAreReportedAtTheFirstArgument) {
  const char* gui1 = "operand type for start argument #1 must be a <object gui>";
  const char* parent1 = "operand type for setWidgetParent argument #1 must be a <object gui>";
  const char* parent2 = "operand type for setWidgetParent argument #2 must be a <object guiWidget>";
  struct Case {
    const char* name;
    const char* member;
    std::vector<Token> args;
    std::string message;
  } cases[] = {
      {"start without argument", "start", {}, gui1},
      {"start with a number", "start", {arg(Value(1))}, gui1},
      {"start with a text", "start", {arg(Value::text("gui"))}, gui1},
      {"start with a table", "start", {arg(Value(make_table()))}, gui1},
      {"start with a description",
       "start",
       {arg(any_widget())},
       std::string(gui1) + " (got <object guiWidget>)"},
      {"start with bytes",
       "start",
       {arg(object("bytes", nullptr))},
       std::string(gui1) + " (got <object bytes>)"},
      {"setWidgetParent without arguments", "setWidgetParent", {}, parent1},
      {"setWidgetParent with the window only", "setWidgetParent", {arg(idle_gui())}, parent2},
      {"setWidgetParent with a number as description",
       "setWidgetParent",
       {arg(idle_gui()), arg(Value(3), 4)},
       parent2},
      {"setWidgetParent swapped",
       "setWidgetParent",
       {arg(any_widget()), arg(idle_gui(), 4)},
       std::string(parent1) + " (got <object guiWidget>)"},
      {"setWidgetParent with the window twice",
       "setWidgetParent",
       {arg(idle_gui()), arg(idle_gui(), 4)},
       std::string(parent2) + " (got <object gui>)"},
      {"setWidgetParent with both wrong",
       "setWidgetParent",
       {arg(Value(1)), arg(Value::text("x"), 4)},
       parent1},
  };
  for (Case& c : cases) {
    Called r = call(c.member, c.args);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.message(), c.message) << c.name;
    EXPECT_EQ(r.log->pos, c.args.empty() ? r.pos : c.args[0].pos) << c.name;
  }
}

TEST(NewWindow, WithoutADisplayIsAHostFailure) {
  const char* saved = std::getenv("DISPLAY");
  // Copied before the environment changes, because setenv and unsetenv may invalidate the pointer
  // that getenv returned. After this, saved serves only to tell an unset variable from an empty
  // one.
  const std::string restore = saved ? saved : "";
  struct Case {
    const char* display;  // null: unset
    const char* message;
  } cases[] = {
      {nullptr, "no display name and no $DISPLAY environment variable"},
      {":65432", "couldn't connect to display \":65432\""},
  };
  for (const Case& c : cases) {
    if (c.display) {
      setenv("DISPLAY", c.display, 1);
    } else {
      unsetenv("DISPLAY");
    }
    // An equal count before and after shows that a failed newWindow leaves no half-made main
    // window behind.
    const int open_before = Tk_GetNumMainWindows();
    EXPECT_EQ(failure_of("newWindow", {}), c.message);
    EXPECT_EQ(Tk_GetNumMainWindows(), open_before);
  }
  // Window tests later in the same process depend on this. XServer sets DISPLAY once, when it is
  // first used, and would not set it again if the value were lost here.
  if (saved) {
    setenv("DISPLAY", restore.c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }
}

TEST(TkLibrary, LoadFailuresNameTheLibraryAndTheLoadersReason) {
  const std::string absent = "libtarnel-absent.so";
  const std::string cannot_open = ": cannot open shared object file: No such file or directory";
  struct Case {
    std::string tcl, tk;
    std::string starts;  // the message starts with this
    std::string holds;   // and holds this, from dlerror()
  } cases[] = {
      {absent, TARNEL_TK_SONAME, "cannot load " + absent + ": ", absent + cannot_open},
      {TARNEL_TCL_SONAME, absent, "cannot load " + absent + ": ", absent + cannot_open},
      // Each function is looked for in its own library only.
      {"libm.so.6", TARNEL_TK_SONAME,
       "cannot find Tcl_FindExecutable in libm.so.6: ", "undefined symbol: Tcl_FindExecutable"},
      {TARNEL_TCL_SONAME, TARNEL_TCL_SONAME, "cannot find Tk_Init in " TARNEL_TCL_SONAME ": ",
       "undefined symbol: Tk_Init"},
  };
  for (const Case& c : cases) {
    const std::string message =
        test::host_failure_of([&] { (void)load_tk_library(c.tcl.c_str(), c.tk.c_str()); });
    // The start and the loader's reason are checked separately, because the loader may put the
    // path of the library between them.
    EXPECT_EQ(message.substr(0, c.starts.size()), c.starts) << c.tcl << ", " << c.tk;
    EXPECT_TRUE(test::holds(message, c.holds)) << c.tcl << ", " << c.tk;
  }
}

TEST(TkLibrary, TheTableIsTheTclAndTkAlreadyInTheProcess) {
  // The tests link Tk themselves; a second copy would hold windows they cannot see.
  const TkLibrary& tk = tk_library();
  // Equal addresses mean that the table and the tests share one copy of the libraries, and so one
  // list of main windows. The counts and interpreters that the tests read directly rely on this.
  EXPECT_EQ(tk.Tcl_CreateInterp, &::Tcl_CreateInterp);
  EXPECT_EQ(tk.TclFreeObj, &::TclFreeObj);
  EXPECT_EQ(tk.Tk_Init, &::Tk_Init);
  EXPECT_EQ(tk.Tk_GetNumMainWindows, &::Tk_GetNumMainWindows);
}

TEST(Startup, AScriptThatOpensNoWindowMapsNeitherTclNorTkNorX11) {
  test::ScratchDir dir;
  std::ofstream(dir / "empty.trn").close();
  // The loader names every object it maps as "file=NAME", on standard error.
  const test::Finished run =
      test::run_piped({.args = {dir / "empty.trn"}, .env = {"LD_DEBUG=files"}});
  EXPECT_EQ(run.status, 0);
  const std::string& trace = run.err;
  std::vector<std::string> mapped;
  // Skips the five characters of "file=" and takes the name up to the next blank, tab or line end,
  // so "file=libc.so.6 [0]" gives "libc.so.6". The search then goes on from the name, so it cannot
  // find the same mark twice.
  for (size_t at = trace.find("file="); at != std::string::npos; at = trace.find("file=", at)) {
    at += 5;
    mapped.push_back(trace.substr(at, trace.find_first_of(" \t\n", at) - at));
  }
  // Without this, an empty trace would give an empty list and the loop below would pass without
  // having checked a name.
  ASSERT_TRUE(test::holds(trace, "file=libc.so")) << "no trace of the loader";
  for (const std::string& name : mapped) {
    EXPECT_FALSE(name.starts_with("libtcl")) << name;
    EXPECT_FALSE(name.starts_with("libtk")) << name;
    EXPECT_FALSE(name.starts_with("libX11")) << name;
  }
}

// An Xvfb of the test process's own, on a display number that it picks itself; it runs
// until the process ends.
class XServer {
 public:
  // The server starts at the first call and is shared by the window tests that follow; the
  // static's destructor stops it at normal exit. A failed start is kept as well, so later tests
  // report the same error instead of trying again.
  static const XServer& instance() {
    static XServer server;
    return server;
  }
  std::string error;  // why it could not start; empty once it runs

 private:
  XServer() {
    // A writable array, because mkstemp puts the real name in place of the six X characters.
    char log_path[] = "/tmp/tarnel-xvfb-XXXXXX";
    const int log = mkstemp(log_path);
    int ready[2];
    if (log < 0 || pipe(ready) != 0) {
      error = "cannot make the files to start Xvfb";
      return;
    }
    // Xvfb should inherit just the write end of the pipe. That end stays open across the exec, and
    // its number is passed as text after -displayfd.
    fcntl(ready[0], F_SETFD, FD_CLOEXEC);
    const std::string fd = std::to_string(ready[1]);
    const char* argv[] = {"Xvfb",        "-displayfd", fd.c_str(), "-screen", "0",
                          "1024x768x24", "-nolisten",  "tcp",      nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output and standard error both go to the log file, so that a failed start can be
    // explained with the server's own words.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, log, 1);
    posix_spawn_file_actions_adddup2(&actions, log, 2);
    // posix_spawnp looks for Xvfb on PATH and returns the error number instead of setting errno,
    // so the result goes straight to strerror. The cast only fits the parameter type.
    const int spawned =
        posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // This copy of the write end must be closed before reading. If Xvfb exits early, the read then
    // sees the end of the pipe at once; with a writer still open here, it would wait for the full
    // timeout.
    close(ready[1]);
    close(log);
    if (spawned != 0) {
      // The value of the pid is unspecified after a failed spawn. Setting it to -1 keeps the
      // destructor from signalling some other process.
      pid_ = -1;
      error = "Xvfb could not be started (" + std::string(strerror(spawned)) +
              "); the window tests need it: install the package xvfb, e.g. with ./setup";
    } else {
      // Xvfb writes its display number once it accepts clients.
      std::string number;
      pollfd p{ready[0], POLLIN, 0};
      // The number is read byte by byte up to the line end, with at most 30 seconds for each wait.
      // The bytes "99" and a newline lead to DISPLAY=:99.
      char c;
      while (poll(&p, 1, 30000) > 0 && read(ready[0], &c, 1) == 1 && c != '\n') number += c;
      // No digit arrived: the server exited or stayed silent. Its pid is kept, so the destructor
      // still ends and reaps it.
      if (number.empty()) {
        std::ifstream in(log_path);
        std::stringstream text;
        text << in.rdbuf();
        error = "Xvfb did not start; its output:\n" + text.str();
      } else {
        // Replaces a DISPLAY that was already set, so the windows open on the test server and not
        // on the desktop of whoever runs the tests. Programs started later, such as xwd, need the
        // same value.
        setenv("DISPLAY", (":" + number).c_str(), 1);
      }
    }
    close(ready[0]);
    // Xvfb keeps writing through its own descriptor, so the name can go at once and no file is
    // left behind.
    unlink(log_path);
  }
  ~XServer() {
    // The test for a positive pid is essential: kill with -1 would signal every process that this
    // user may signal.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid_ = -1;
};

// Callbacks that the event loop runs after a delay; those still pending go with the test.
class Timers {
 public:
  // Tcl keeps the raw address of the slot until the timer fires, so slots live on the heap behind
  // unique_ptr. They stay where they are when the vector grows, even if a running callback adds
  // another timer.
  void after(int ms, std::function<void()> f) {
    auto& slot = slots_.emplace_back(std::make_unique<Slot>());
    slot->f = std::move(f);
    slot->token = Tcl_CreateTimerHandler(ms, &Timers::fire, slot.get());
  }
  // Callbacks refer to variables of the test or its fixture, so pending ones must be withdrawn
  // before those are gone. A timer that has fired has no handler left to delete.
  ~Timers() {
    for (auto& s : slots_)
      if (!s->fired) Tcl_DeleteTimerHandler(s->token);
  }

 private:
  struct Slot {
    std::function<void()> f;
    Tcl_TimerToken token = nullptr;
    bool fired = false;
  };
  static void fire(ClientData data) {
    auto* s = static_cast<Slot*>(data);
    // Set before the callback runs, since Tcl has already used up the timer by then. The callback
    // may add timers, but this slot does not move, so the function being run stays valid.
    s->fired = true;
    s->f();
  }
  std::vector<std::unique_ptr<Slot>> slots_;
};

// Inside this namespace Window means the module's own class; the X11 type of the same name is
// written ::Window. A token that holds anything else makes the cast throw.
Tcl_Interp* interp_of(const Token& gui) {
  return dynamic_cast<const Window&>(*gui.value.as_object()->value).interp;
}

// Tk_MainWindow gives null once the main window is destroyed, while the interpreter itself can
// still be asked.
bool is_open(Tcl_Interp* interp) { return Tk_MainWindow(interp) != nullptr; }

// Looked up once and kept for the life of the process, so it is not freed.
Tcl_Encoding utf8() {
  static const Tcl_Encoding encoding = Tcl_GetEncoding(nullptr, "utf-8");
  return encoding;
}

// Tk introspection in the window's interpreter (script text of the test's own).
std::string tcl(Tcl_Interp* interp, const std::string& script) {
  const int code = Tcl_EvalEx(interp, script.c_str(), -1, TCL_EVAL_GLOBAL);
  Tcl_DString ds;
  // Tcl stores a zero character as two non-zero bytes, so its strings can be read up to the
  // terminator. The conversion turns the pair back into a real zero byte, and for that reason the
  // result is built from the stated length, not from a terminated string.
  Tcl_UtfToExternalDString(utf8(), Tcl_GetStringResult(interp), -1, &ds);
  std::string result(Tcl_DStringValue(&ds), size_t(Tcl_DStringLength(&ds)));
  Tcl_DStringFree(&ds);
  EXPECT_EQ(code, TCL_OK) << script << ": " << result;
  return result;
}

// The icon handed to the window manager: _NET_WM_ICON on the frame (Tk's wrapper) around
// the window, as width, height and the pixels.
std::vector<unsigned long> window_manager_icon(Tcl_Interp* interp) {
  // libX11 is in the process through Tk; the tests do not link it themselves.
  auto intern = reinterpret_cast<decltype(&XInternAtom)>(dlsym(RTLD_DEFAULT, "XInternAtom"));
  // decltype reads just the declared type from the Xlib header and makes no reference to the
  // function, so the tests still link without libX11.
  auto query = reinterpret_cast<decltype(&XQueryTree)>(dlsym(RTLD_DEFAULT, "XQueryTree"));
  auto get =
      reinterpret_cast<decltype(&XGetWindowProperty)>(dlsym(RTLD_DEFAULT, "XGetWindowProperty"));
  auto release = reinterpret_cast<decltype(&XFree)>(dlsym(RTLD_DEFAULT, "XFree"));
  if (!intern || !query || !get || !release) {
    ADD_FAILURE() << "libX11 is not loaded";
    return {};
  }
  Display* display = Tk_Display(Tk_MainWindow(interp));
  ::Window root, frame, *children = nullptr;
  unsigned int n_children;
  // The fourth argument receives the parent of Tk's main window, which is the wrapper that carries
  // the window manager's properties. Root and children are filled in because the call demands
  // them.
  if (!query(display, Tk_WindowId(Tk_MainWindow(interp)), &root, &frame, &children, &n_children)) {
    return {};
  }
  // Xlib allocates the list of children and the caller has to free it; it is null if there are
  // none.
  if (children) release(children);
  Atom type;
  int format;
  unsigned long count, left;
  unsigned char* data = nullptr;
  // The length limit counts 32-bit units, so 1 << 20 leaves ample room for the 250002 values of a
  // 500 by 500 icon. The first False keeps the property in place after reading.
  if (get(display, frame, intern(display, "_NET_WM_ICON", False), 0, 1 << 20, False, XA_CARDINAL,
          &type, &format, &count, &left, &data) != Success ||
      !data) {
    return {};
  }
  // Format 32 comes back as longs.
  const auto* longs = reinterpret_cast<const unsigned long*>(data);
  // count is the number of values, not of bytes. They are copied out before the buffer goes back
  // to Xlib.
  std::vector<unsigned long> out(longs, longs + count);
  release(data);
  return out;
}

struct Screenshot {
  uint32_t width = 0, height = 0;
};

// xwd's dump of one window; its header holds the size.
Screenshot screenshot(const std::string& window_id) {
  const test::Finished xwd =
      test::run_piped({.args = {"-silent", "-id", window_id}, .program = "xwd"});
  EXPECT_EQ(xwd.status, 0) << "xwd failed; it comes with the package x11-apps";
  const std::string& dump = xwd.out;
  // The header consists of big-endian 32-bit words: the file version, 7, is at offset 4, the width
  // at 16 and the height at 20. The height ends at byte 24, which sets the least size accepted.
  if (dump.size() < 24 || big_endian32(dump, 4) != 7) {
    ADD_FAILURE() << "not an X window dump (" << dump.size() << " bytes)";
    return {};
  }
  return {big_endian32(dump, 16), big_endian32(dump, 20)};
}

// How long a test lets the event loop run before it closes everything and fails.
constexpr int kGuardMs = 30000;

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const XServer& x = XServer::instance();
    // A fatal failure in SetUp makes gtest skip the test body, so without a server the window
    // tests fail with its message and do not try to open windows.
    ASSERT_TRUE(x.error.empty()) << x.error;
  }
  // Windows left open by a failed or unfinished test are closed here, because a later test expects
  // a count of exactly zero once its own are gone.
  void TearDown() override { close_all(); }

  // A new window, whose value stands at the call's position.
  Token new_window(std::vector<Token> args = {}) {
    Called r = call("newWindow", std::move(args));
    // ASSERT_TRUE needs a function returning void, so a failure here is recorded and the function
    // goes on.
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.token().pos, r.pos);
    // Registered at once, so that close_all finds the window even if the test stops early.
    opened.push_back(interp_of(r.token()));
    return r.token();
  }
  Token new_widget(std::vector<std::pair<std::string, Value>> props) {
    Called r = call("newWidget", {arg(Value::text("label")), arg(Value(properties(props)))});
    EXPECT_TRUE(r.ok()) << r.message();
    return r.token();
  }
  // Closes a window as the user would, once Tk has run what a new window leaves for idle
  // time (it would otherwise run later, in a dead interpreter, and report errors).
  void close(Tcl_Interp* interp) {
    while (Tcl_DoOneEvent(TCL_IDLE_EVENTS | TCL_DONT_WAIT)) {
    }
    tcl(interp, "destroy .");
  }
  void close_all() {
    // Tests close some windows themselves, so those already gone are skipped. Both TearDown and
    // the guard timer come through here.
    for (Tcl_Interp* interp : opened)
      if (is_open(interp)) close(interp);
  }
  // Runs start on the window, with the guard against a loop that never ends.
  Called start(const Token& gui) {
    // start returns once no window is open, so closing them all turns an endless loop into a
    // failed test. The callback holds this; if it never fires, the Timers destructor withdraws it
    // together with the fixture.
    timers.after(kGuardMs, [this] {
      ADD_FAILURE() << "the event loop was still running; closing every window";
      close_all();
    });
    return call("start", {gui});
  }

  Timers timers;
  // Interpreters noted for closing; the fixture does not own or delete them.
  std::vector<Tcl_Interp*> opened;
};

TEST_F(WindowTest, NewWindowIsTitledAndCarriesTheIcon) {
  // Arguments are ignored.
  Token gui = new_window({arg(Value(1)), arg(Value::text("x"))});
  EXPECT_EQ(gui.type, TokType::Object);
  EXPECT_EQ(display(gui.value), "<object gui>");
  Tcl_Interp* interp = interp_of(gui);
  EXPECT_EQ(tcl(interp, "wm title ."), "trngui");
  // Tk's own images live under ::tk::icons.
  const std::string own = "lsearch -all -inline -not [image names] ::tk::icons::*";
  // Fatal, because the name found next is pasted into further commands and must be a single word.
  ASSERT_EQ(tcl(interp, "llength [" + own + "]"), "1");
  const std::string image = tcl(interp, own);
  EXPECT_EQ(tcl(interp, "image type " + image), "photo");
  EXPECT_EQ(tcl(interp, "image width " + image), "500");
  EXPECT_EQ(tcl(interp, "image height " + image), "500");
  EXPECT_EQ(tcl(interp, "winfo children ."), "");
}

TEST_F(WindowTest, EveryWindowIsItsOwnTkInstance) {
  const int before = Tk_GetNumMainWindows();
  Token first = new_window(), second = new_window();
  Tcl_Interp* a = interp_of(first);
  Tcl_Interp* b = interp_of(second);
  ASSERT_NE(a, b);
  EXPECT_EQ(Tk_GetNumMainWindows(), before + 2);
  EXPECT_EQ(tcl(b, "wm title ."), "trngui");
  EXPECT_EQ(tcl(b, "image width [lsearch -inline -not [image names] ::tk::icons::*]"), "500");
  close(a);
  EXPECT_FALSE(is_open(a));
  EXPECT_TRUE(is_open(b));
  EXPECT_EQ(Tk_GetNumMainWindows(), before + 1);
}

TEST_F(WindowTest, SetWidgetParentCreatesOneUnplacedLabelWithTheOptions) {
  Token gui = new_window();
  Token widget = new_widget({{"anchor", Value::text("nw")},
                             {"backgroundColor", Value::text("#102030")},
                             {"textColor", Value::text("yellow")},
                             {"borderSize", Value(3)},
                             {"fontFamily", Value::text("DejaVu Sans")},
                             {"fontSize", Value(14)},
                             {"paddingX", Value(5)},
                             {"paddingY", Value(6)},
                             {"height", Value(2)},
                             {"width", Value(20)},
                             {"text", Value::text("hello")}});
  const Token window_arg = arg(gui.value, 7);
  Called r = call("setWidgetParent", {window_arg, arg(widget.value, 8)});
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_EQ(r.token().type, TokType::Num);
  EXPECT_EQ(display(r.token().value), "0");
  EXPECT_EQ(r.token().pos, window_arg.pos);

  Tcl_Interp* interp = interp_of(gui);
  // Returns a Tcl list, which can be used as a plain widget path just because the next check makes
  // sure there is one child.
  const std::string label = tcl(interp, "winfo children .");
  ASSERT_EQ(tcl(interp, "llength [winfo children .]"), "1");
  EXPECT_EQ(tcl(interp, "winfo class " + label), "Label");
  EXPECT_EQ(tcl(interp, "winfo manager " + label), "") << "the label is placed nowhere";
  const std::pair<const char*, const char*> options[] = {{"-anchor", "nw"},
                                                         {"-bg", "#102030"},
                                                         {"-foreground", "yellow"},
                                                         {"-bd", "3"},
                                                         {"-font", "{DejaVu Sans} 14"},
                                                         {"-padx", "5"},
                                                         {"-pady", "6"},
                                                         {"-height", "2"},
                                                         {"-width", "20"},
                                                         {"-text", "hello"}};
  for (const auto& [option, value] : options)
    EXPECT_EQ(tcl(interp, label + " cget " + option), value) << option;

  // The same description again makes a second label.
  ASSERT_TRUE(call("setWidgetParent", {gui, widget}).ok());
  EXPECT_EQ(tcl(interp, "llength [winfo children .]"), "2");
}

TEST_F(WindowTest, UnsetPropertiesLeaveTkDefaults) {
  Token gui = new_window();
  Called r = call("setWidgetParent", {gui, new_widget({})});
  ASSERT_TRUE(r.ok()) << r.message();
  Tcl_Interp* interp = interp_of(gui);
  const std::string label = tcl(interp, "winfo children .");
  // These options are passed to Tk even when the script sets none of them: the sizes have defaults
  // of their own, and an unset family with size 0 becomes a font of empty family and size 0. The
  // options in the loop further down are left to Tk.
  const std::pair<const char*, const char*> given[] = {
      {"-padx", "1"}, {"-pady", "1"}, {"-height", "0"}, {"-width", "0"}, {"-font", "{} 0"}};
  for (const auto& [option, value] : given)
    EXPECT_EQ(tcl(interp, label + " cget " + option), value) << option;
  // Element 3 of a configure entry is Tk's default for the option.
  for (const char* option : {"-anchor", "-bg", "-foreground", "-bd", "-text"}) {
    EXPECT_EQ(tcl(interp, label + " cget " + option),
              tcl(interp, "lindex [" + label + " configure " + option + "] 3"))
        << option;
  }
}

TEST_F(WindowTest, TextsReachTkAsValuesNeverAsScript) {
  Token gui = new_window();
  Tcl_Interp* interp = interp_of(gui);
  tcl(interp, "set ::probe untouched");
  // Each text would break or act if it were pasted into a script: a command, a variable,
  // unbalanced braces and a line end. The last two check the encoding, with characters beyond
  // ASCII and a zero byte in the middle, which needs the explicit length of 10.
  const std::string texts[] = {"[set ::probe changed]",
                               "$::probe",
                               "a;b} {c",
                               "line\nbreak",
                               "na\xc3\xafve \xe2\x9c\x93",
                               std::string("nul\0inside", 10)};
  int made = 0;
  for (const std::string& text : texts) {
    ASSERT_TRUE(call("setWidgetParent", {gui, new_widget({{"text", Value::text(text)},
                                                          {"fontFamily", Value::text(text)}})})
                    .ok());
    // Labels are named by a counter that starts at 1 in a new window, so the paths can be
    // predicted here.
    const std::string label = ".label" + std::to_string(++made);
    // Compared as Tcl objects, not through script text.
    Tcl_Obj* words[] = {Tcl_NewStringObj(label.c_str(), -1), Tcl_NewStringObj("cget", -1),
                        Tcl_NewStringObj("-font", -1)};
    // Tcl_EvalObjv requires the caller to hold a reference to each word during the call. Releasing
    // them afterwards frees the words but not the result, which the interpreter holds.
    for (Tcl_Obj* w : words) Tcl_IncrRefCount(w);
    ASSERT_EQ(Tcl_EvalObjv(interp, 3, words, 0), TCL_OK);
    for (Tcl_Obj* w : words) Tcl_DecrRefCount(w);
    Tcl_Obj* family = nullptr;
    // The font is a list of family and size, so element 0 is the family. The element is borrowed
    // from the interpreter's result and must be read before the next command replaces that result.
    ASSERT_EQ(Tcl_ListObjIndex(interp, Tcl_GetObjResult(interp), 0, &family), TCL_OK);
    Tcl_DString ds;
    Tcl_UtfToExternalDString(utf8(), Tcl_GetString(family), -1, &ds);
    EXPECT_EQ(std::string(Tcl_DStringValue(&ds), size_t(Tcl_DStringLength(&ds))), text);
    Tcl_DStringFree(&ds);
    EXPECT_EQ(tcl(interp, label + " cget -text"), text);
  }
  EXPECT_EQ(tcl(interp, "set ::probe"), "untouched");
}

TEST_F(WindowTest, OptionValuesTkRefusesAreHostFailures) {
  // newWidget accepts all of these values, since it tests types and names but not what Tk makes of
  // them. The refusal comes when the label is created, and its text is Tk's own. The window must
  // survive it, even with "[destroy .]" as an anchor.
  struct Case {
    const char* property;
    Value value;
    const char* message;
  } cases[] = {
      {"anchor", Value::text("middle"),
       "bad anchor \"middle\": must be n, ne, e, se, s, sw, w, nw, or center"},
      {"anchor", Value::text("[destroy .]"),
       "bad anchor \"[destroy .]\": must be n, ne, e, se, s, sw, w, nw, or center"},
      {"backgroundColor", Value::text("nocolour"), "unknown color name \"nocolour\""},
      {"width", Value(*Integer::parse("1000000000000000000000000000000")),
       "integer value too large to represent"},
  };
  Token gui = new_window();
  for (const Case& c : cases) {
    Token widget = new_widget({{c.property, c.value}});
    EXPECT_EQ(failure_of("setWidgetParent", {gui, widget}), c.message) << c.property;
  }
  EXPECT_TRUE(is_open(interp_of(gui)));
}

TEST_F(WindowTest, StartReturnsOnlyOnceEveryWindowIsClosed) {
  Token first = new_window(), second = new_window();
  std::vector<std::string> events;
  // The loop runs on the first window, which closes after 50 ms. The second closes 200 ms later,
  // so start must outlast the window it was given and return after the last one. The inner timer
  // is added while the outer callback is still running.
  timers.after(50, [&] {
    close(interp_of(first));
    events.push_back("first closed");
    timers.after(200, [&] {
      events.push_back("second closing");
      close(interp_of(second));
    });
  });
  const Token window_arg = arg(first.value, 9);
  Called r = start(window_arg);
  events.push_back("start returned");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(display(r.token().value), "0");
  EXPECT_EQ(r.token().pos, window_arg.pos);
  EXPECT_EQ(events, (std::vector<std::string>{"first closed", "second closing", "start returned"}));
  // An absolute count, so it also relies on earlier tests having closed their windows.
  EXPECT_EQ(Tk_GetNumMainWindows(), 0);

  // With nothing open the loop has nothing to wait for.
  EXPECT_TRUE(start(first).ok());
  // A closed window takes no labels: Tk's own refusal.
  Token widget = new_widget({});
  EXPECT_EQ(failure_of("setWidgetParent", {first, widget}),
            "can't invoke \"label\" command: application has been destroyed");
}

TEST_F(WindowTest, ShownWindowHasTheIconAndTheSizeOfItsScreenshot) {
  Token gui = new_window();
  ASSERT_TRUE(call("setWidgetParent", {gui, new_widget({{"text", Value::text("shown?")}})}).ok());
  Tcl_Interp* interp = interp_of(gui);
  // A fixed size, because the label is not placed and so gives the window no size of its own.
  tcl(interp, "wm geometry . 320x240");
  std::vector<unsigned long> icon;
  Screenshot shot;
  std::string size;
  // Everything has to be measured inside the event loop: the window is shown only as events are
  // handled, and start returns only after it is closed. The function hands a copy of itself to a
  // new timer every 20 ms until the window is viewable; it refers to itself and the results by
  // reference, which the enclosing test keeps alive.
  std::function<void()> when_shown = [&] {
    if (tcl(interp, "winfo viewable .") != "1") return timers.after(20, when_shown);
    icon = window_manager_icon(interp);
    size = tcl(interp, "winfo width .") + "x" + tcl(interp, "winfo height .");
    shot = screenshot(tcl(interp, "winfo id ."));
    // Closing the only window is what lets start return, so it comes after the last measurement.
    close(interp);
  };
  timers.after(0, when_shown);
  ASSERT_TRUE(start(gui).ok());

  ASSERT_GE(icon.size(), 2u) << "no _NET_WM_ICON on the window";
  EXPECT_EQ(icon[0], 500u);
  EXPECT_EQ(icon[1], 500u);
  // Two values for width and height, then one for each of the 250000 pixels.
  EXPECT_EQ(icon.size(), 2u + 500 * 500);
  EXPECT_EQ(size, "320x240");
  EXPECT_EQ(std::to_string(shot.width) + "x" + std::to_string(shot.height), size);
}

TEST_F(WindowTest, ConsoleInterruptEndsTheEventLoopAndLeavesTheWindowOpen) {
  Token gui = new_window();
  // Sets the flag from within the running loop, in place of a real signal. The loop must notice it
  // without any window event, throw, and clear the flag; the window it leaves open is closed by
  // TearDown.
  timers.after(50, [] { interrupt_requested.store(true); });
  EXPECT_THROW((void)start(gui), KeyboardInterrupt);
  EXPECT_FALSE(interrupt_requested.load());
  EXPECT_TRUE(is_open(interp_of(gui)));
}

// The probe is a process without Tk linked in: Tcl, Tk and X11 come with its first window.
TEST_F(WindowTest, AProcessWithoutTkLoadsItAtTheFirstWindow) {
  struct Case {
    // An entry with a value sets a variable; the bare name DISPLAY takes it out of the probe's
    // environment. In the second case the libraries are mapped all the same, because it is Tk,
    // already loaded, that finds no display.
    std::vector<std::string> env;
    const char* output;
  } cases[] = {
      {{},
       "before: none\n"
       "newWindow: <object gui>\n"
       "setWidgetParent: 0\n"
       "title: trngui\n"
       "label text: probe\n"
       "after: tcl tk X11\n"},
      {{"DISPLAY"},
       "before: none\n"
       "host failure: no display name and no $DISPLAY environment variable\n"
       "after: tcl tk X11\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env.empty() ? "DISPLAY set" : "DISPLAY unset");
    const test::Finished probe = test::run_piped({.env = c.env, .program = TARNEL_WINDOW_PROBE});
    // The output comes before the status, since it shows how far the probe got.
    EXPECT_EQ(probe.out, c.output);
    EXPECT_EQ(probe.status, 0);
  }
}

}  // namespace
}  // namespace tarnel
