// A process of the interpreter's library without Tk linked in, as the tarnel binary is: it
// shows which of Tcl, Tk and X11 are mapped before and after the first window operations, and
// what the new window holds, as the window tests read it.
#include <link.h>

#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/failures.h"
#include "base/log.h"
#include "base/position.h"
#include "core/builtin.h"
#include "core/display.h"
#include "core/objects.h"
#include "core/table.h"
#include "driver/modules.h"
#include "front/token.h"
#include "host/window.h"

// Last: Xlib, under Tk, defines macros such as Status and None.
#include "host/tk_library.h"

namespace tarnel {
namespace {

std::string mapped() {
  struct Seen {
    bool tcl = false, tk = false, x11 = false;
  } seen;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto& s = *static_cast<Seen*>(data);
        std::string_view path = info->dlpi_name;
        const std::string_view file = path.substr(path.rfind('/') + 1);
        s.tcl |= file.starts_with("libtcl");
        s.tk |= file.starts_with("libtk");
        s.x11 |= file.starts_with("libX11.");
        return 0;
      },
      &seen);
  std::string out;
  if (seen.tcl) out += " tcl";
  if (seen.tk) out += " tk";
  if (seen.x11) out += " X11";
  return out.empty() ? " none" : out;
}

// The result of a Tcl command, run through the loaded functions.
std::string tcl(Tcl_Interp* interp, std::vector<std::string> words) {
  const TkLibrary& tk = tk_library();
  std::vector<Tcl_Obj*> objs;
  for (const std::string& w : words) {
    objs.push_back(tk.Tcl_NewStringObj(w.data(), int(w.size())));
    Tcl_IncrRefCount(objs.back());
  }
  const int code = tk.Tcl_EvalObjv(interp, int(objs.size()), objs.data(), TCL_EVAL_GLOBAL);
  for (Tcl_Obj* o : objs) tk.release(o);
  return (code == TCL_OK ? "" : "error: ") + std::string(tk.Tcl_GetStringResult(interp));
}

int probe() {
  ContextRef context = make_ref<Context>(make_text("main"));
  PosRef pos = make_ref<Position>(1, make_text("probe.trn"));
  pos->set_context(context);
  LogRef log = make_log();
  auto call = [&](std::string_view member, std::vector<Token> args) {
    BuiltInFunction f(make_text(member), make_text("trngui"), find_builtin("trngui", member));
    Result<Token> r = f.execute(args, log, pos, nullptr);
    if (!r.ok()) throw HostFailure("script error: " + log->details);
    return r.take();
  };

  std::cout << "before:" << mapped() << "\n";
  try {
    const Token gui = call("newWindow", {});
    std::cout << "newWindow: " << display(gui.value) << "\n";
    TableRef props = make_table();
    props->setMethod("text", Value::text("probe"));
    const Token widget = call("newWidget", {Token(TokType::Str, Value::text("label"), pos),
                                            Token(TokType::Table, Value(props), pos)});
    std::cout << "setWidgetParent: " << display(call("setWidgetParent", {gui, widget}).value)
              << "\n";
    Tcl_Interp* interp = dynamic_cast<const Window&>(*gui.value.as_object()->value).interp;
    std::cout << "title: " << tcl(interp, {"wm", "title", "."}) << "\n";
    std::cout << "label text: " << tcl(interp, {".label1", "cget", "-text"}) << "\n";
  } catch (const HostFailure& e) {
    std::cout << "host failure: " << e.what() << "\n";
  }
  std::cout << "after:" << mapped() << "\n";
  return 0;
}

}  // namespace
}  // namespace tarnel

int main() { return tarnel::probe(); }
