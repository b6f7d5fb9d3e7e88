// The window module trngui on Tk 8.6: windows with the system's title and icon, labels made
// from widget descriptions, and the event loop. Script values reach Tk only as words of a
// command (Tcl_EvalObjv), never inside script text, so no text can run Tcl commands.
#include "host/window.h"

#include <array>
#include <climits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/failures.h"
#include "core/display.h"
#include "core/objects.h"
#include "core/table.h"
#include "host/icon_data.h"
#include "host/modules.h"

// Last: Xlib, under Tk, defines macros such as Status and None.
#include "host/tk_library.h"

namespace tarnel {

namespace {

// Tcl and Tk as loaded at the first window operation; a failed load is its host failure.
const TkLibrary& tk() { return tk_library(); }

// Tcl keeps text in its own UTF-8 form (NUL as two bytes); these convert at the border.
Tcl_Encoding utf8() {
  static const Tcl_Encoding encoding = tk().Tcl_GetEncoding(nullptr, "utf-8");
  return encoding;
}

Tcl_Obj* tcl_text(std::string_view s) {
  // Tcl counts lengths in an int.
  if (s.size() > size_t(INT_MAX)) throw HostFailure("text too long for Tk");
  Tcl_DString ds;
  tk().Tcl_ExternalToUtfDString(utf8(), s.data(), int(s.size()), &ds);
  Tcl_Obj* obj = tk().Tcl_NewStringObj(Tcl_DStringValue(&ds), Tcl_DStringLength(&ds));
  tk().Tcl_DStringFree(&ds);
  return obj;
}

std::string from_tcl(const char* s) {
  Tcl_DString ds;
  tk().Tcl_UtfToExternalDString(utf8(), s, -1, &ds);
  std::string out(Tcl_DStringValue(&ds), size_t(Tcl_DStringLength(&ds)));
  tk().Tcl_DStringFree(&ds);
  return out;
}

Tcl_Obj* tcl_value(const Value& v) {
  if (v.is_str()) return tcl_text(v.as_str());
  if (v.is_dec()) return tk().Tcl_NewDoubleObj(v.as_dec());
  const Integer& i = v.as_int();
  if (i.is_small()) return tk().Tcl_NewWideIntObj(i.small());
  // Tcl reads longer digits as its own big integer.
  return tcl_text(i.to_string());
}

// Runs one Tcl command made of the given words; Tk's refusal is a host failure with its
// message.
std::string invoke(Tcl_Interp* interp, std::vector<Tcl_Obj*> words) {
  for (Tcl_Obj* w : words) Tcl_IncrRefCount(w);
  const int code = tk().Tcl_EvalObjv(interp, int(words.size()), words.data(), TCL_EVAL_GLOBAL);
  for (Tcl_Obj* w : words) tk().release(w);
  std::string result = from_tcl(tk().Tcl_GetStringResult(interp));
  tk().Tcl_ResetResult(interp);
  if (code != TCL_OK) throw HostFailure(result);
  return result;
}

// One Tcl interpreter with Tk per window; Tcl itself is loaded and set up at the first one,
// so a run that opens no window never touches Tk or the display.
Tcl_Interp* new_tk_instance() {
  const TkLibrary& tcl = tk();
  static const bool tcl_ready = [&] {
    tcl.Tcl_FindExecutable(nullptr);
    return true;
  }();
  (void)tcl_ready;
  Tcl_Interp* interp = tcl.Tcl_CreateInterp();
  if (tcl.Tcl_Init(interp) != TCL_OK || tcl.Tk_Init(interp) != TCL_OK) {
    const std::string message = from_tcl(tcl.Tcl_GetStringResult(interp));
    tcl.Tcl_DeleteInterp(interp);
    throw HostFailure(message);
  }
  // Interpreters live as long as the process (see Window); the list keeps them reachable.
  static auto* instances = new std::vector<Tcl_Interp*>;
  instances->push_back(interp);
  return interp;
}

// Checks argument #(i+1) of a window member: an Object of the given type name.
template <class Host>
Result<Host*> object_arg(const std::vector<Token>& args, size_t i, std::string_view member,
                         std::string_view kind, const LogRef& log) {
  std::string message = "operand type for " + std::string(member) + " argument #" +
                        std::to_string(i + 1) + " must be a <object " + std::string(kind) + ">";
  const Token& arg = args[i];
  if (!arg.is(TokType::Object) || !arg.value.is_object()) return fail(log, message, args[0].pos);
  const Object& object = *arg.value.as_object();
  if (object.name != kind) {
    return fail(log, message + " (got " + display(arg.value) + ")", args[0].pos);
  }
  auto* host = dynamic_cast<Host*>(object.value.get());
  if (!host) throw HostFailure("<object " + object.name + "> holds a value of another kind");
  return host;
}

TARNEL_BUILTIN(execute__trngui__newWindow) {
  Tcl_Interp* interp = new_tk_instance();
  const std::string photo =
      invoke(interp, {tcl_text("image"), tcl_text("create"), tcl_text("photo"), tcl_text("-data"),
                      tk().Tcl_NewStringObj(ICON_DATA.data(), int(ICON_DATA.size()))});
  // Without -default: the icon is this window's, not one for windows made later.
  invoke(interp, {tcl_text("wm"), tcl_text("iconphoto"), tcl_text("."), tcl_text(photo)});
  invoke(interp, {tcl_text("wm"), tcl_text("title"), tcl_text("."), tcl_text("trngui")});
  auto gui = make_shared_ref<Object>("gui", std::make_shared<Window>(interp));
  return Token(TokType::Object, Value(std::move(gui)), pos);
}

// How long one wait for events may last before a console interrupt is looked at.
constexpr int kInterruptPollMs = 100;

TARNEL_BUILTIN(execute__trngui__start) {
  TRY(Window * window, object_arg<Window>(args, 0, "start", "gui", log));
  (void)window;
  const TkLibrary& tcl = tk();
  // Tk's main loop: it serves every open window and ends when none is left.
  while (tcl.Tk_GetNumMainWindows() > 0) {
    Tcl_TimerToken wake = tcl.Tcl_CreateTimerHandler(
        kInterruptPollMs, [](ClientData) {}, nullptr);
    tcl.Tcl_DoOneEvent(TCL_ALL_EVENTS);
    tcl.Tcl_DeleteTimerHandler(wake);
    check_interrupt();
  }
  return Token::number(0, args[0].pos);
}

// Label options in the order Tk is given them; the font (no field) is the (family, size) pair.
const std::array<std::pair<const char*, Value WidgetDescription::*>, 10> kLabelOptions = {{
    {"-anchor", &WidgetDescription::anchor},
    {"-bg", &WidgetDescription::bg},
    {"-foreground", &WidgetDescription::foreground},
    {"-bd", &WidgetDescription::bd},
    {"-font", nullptr},
    {"-padx", &WidgetDescription::padx},
    {"-pady", &WidgetDescription::pady},
    {"-height", &WidgetDescription::height},
    {"-width", &WidgetDescription::width},
    {"-text", &WidgetDescription::text},
}};

TARNEL_BUILTIN(execute__trngui__setWidgetParent) {
  TRY(Window * window, object_arg<Window>(args, 0, "setWidgetParent", "gui", log));
  TRY(WidgetDescription * d,
      object_arg<WidgetDescription>(args, 1, "setWidgetParent", "guiWidget", log));
  if (d->widget == "label") {
    const std::string path = ".label" + std::to_string(++window->labels);
    std::vector<Tcl_Obj*> words{tcl_text("label"), tcl_text(path)};
    for (const auto& [option, field] : kLabelOptions) {
      Tcl_Obj* value;
      if (!field) {
        // A family of none is the empty family, which Tk reads as its default.
        Tcl_Obj* pair[2] = {
            d->font_family.is_none() ? tk().Tcl_NewObj() : tcl_value(d->font_family),
            tcl_value(d->font_size)};
        value = tk().Tcl_NewListObj(2, pair);
      } else if ((d->*field).is_none()) {
        continue;
      } else {
        value = tcl_value(d->*field);
      }
      words.push_back(tcl_text(option));
      words.push_back(value);
    }
    invoke(window->interp, std::move(words));
  }
  return Token::number(0, args[0].pos);
}

enum class Need { Text, Integer, Number };

struct Property {
  std::string_view name;
  Need need;
  Value WidgetDescription::*field;
};

const Property kProperties[] = {
    {"anchor", Need::Text, &WidgetDescription::anchor},
    {"backgroundColor", Need::Text, &WidgetDescription::bg},
    {"textColor", Need::Text, &WidgetDescription::foreground},
    {"borderSize", Need::Integer, &WidgetDescription::bd},
    {"fontFamily", Need::Text, &WidgetDescription::font_family},
    {"fontSize", Need::Integer, &WidgetDescription::font_size},
    {"paddingX", Need::Integer, &WidgetDescription::padx},
    {"paddingY", Need::Integer, &WidgetDescription::pady},
    {"height", Need::Number, &WidgetDescription::height},
    {"width", Need::Number, &WidgetDescription::width},
    {"text", Need::Text, &WidgetDescription::text},
};

TARNEL_BUILTIN(execute__trngui__newWidget) {
  if (!args[0].is(TokType::Str)) {
    return fail(log, "operand type for newWidget argument #1 must be a string", args[0].pos);
  }
  if (!args[1].is(TokType::Table)) {
    return fail(log, "operand type for newWidget argument #2 must be a table", args[0].pos);
  }
  const std::string& kind = args[0].value.as_str();
  if (kind != "label") throw HostFailure("unknown widget kind '" + kind + "'");

  auto d = std::make_shared<WidgetDescription>();
  for (const auto& e : args[1].value.as_table()->table) {
    const Value& v = e.value;
    if (!v.is_int() && !v.is_str()) {
      return fail(log, "property values must be a string or number (integer)", pos);
    }
    if (!e.key.is_method()) {
      return fail(log, "property must be a attribute, not string or number", pos);
    }
    const std::string& name = *e.key.as_method()->name;
    const Property* p = nullptr;
    for (const Property& candidate : kProperties)
      if (candidate.name == name) p = &candidate;
    if (!p) return fail(log, "invalid property '" + name + "'", pos);
    switch (p->need) {
      case Need::Text:
        if (!v.is_str()) return fail(log, "property " + name + " must be a string", pos);
        break;
      case Need::Integer:
        if (!v.is_int()) return fail(log, "property " + name + " must be a number (integer)", pos);
        break;
      case Need::Number:
        if (!v.is_number()) return fail(log, "property " + name + " must be a number", pos);
        break;
    }
    (*d).*(p->field) = v;
  }
  return Token(TokType::Object, Value(make_shared_ref<Object>("guiWidget", std::move(d))), pos);
}

const BuiltinDef kMembers[] = {
    {"newWindow", {}, execute__trngui__newWindow},
    {"start", {"gui"}, execute__trngui__start},
    {"setWidgetParent", {"gui", "guiWidget"}, execute__trngui__setWidgetParent},
    {"newWidget", {"guiWidgetName", "properties"}, execute__trngui__newWidget},
};

}  // namespace

const ModuleDef* trngui_module() {
  static const ModuleDef def{"trngui", kMembers};
  return &def;
}

}  // namespace tarnel
