#include <dlfcn.h>

#include <string>

#include "base/failures.h"

// Last: see the header.
#include "host/tk_library.h"

#ifndef TARNEL_TCL_SONAME
#define TARNEL_TCL_SONAME "libtcl8.6.so"
#endif
#ifndef TARNEL_TK_SONAME
#define TARNEL_TK_SONAME "libtk8.6.so"
#endif

namespace tarnel {

namespace {

std::string reason() {
  const char* text = dlerror();
  return text ? text : "unknown reason";
}

// A library opened for the table; closed again unless the whole table is found.
class Library {
 public:
  explicit Library(const char* name) : name_(name) {
    // Local: Tk reaches Tcl through the stub table of each interpreter, not by symbol.
    handle_ = dlopen(name, RTLD_LAZY | RTLD_LOCAL);
    if (!handle_) throw HostFailure(std::string("cannot load ") + name + ": " + reason());
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  ~Library() {
    if (handle_) dlclose(handle_);
  }

  template <class F>
  void find(const char* symbol, F& f) const {
    void* p = dlsym(handle_, symbol);
    if (!p) {
      throw HostFailure(std::string("cannot find ") + symbol + " in " + name_ + ": " + reason());
    }
    f = reinterpret_cast<F>(p);
  }
  // The table holds functions of the library from now on: it stays mapped.
  void keep() { handle_ = nullptr; }

 private:
  const char* name_;
  void* handle_;
};

}  // namespace

TkLibrary load_tk_library(const char* tcl_name, const char* tk_name) {
  Library tcl(tcl_name);
  Library tk(tk_name);
  TkLibrary table;
#define TARNEL_TK_FIND_TCL(name) tcl.find(#name, table.name);
#define TARNEL_TK_FIND_TK(name) tk.find(#name, table.name);
  TARNEL_TCL_FUNCTIONS(TARNEL_TK_FIND_TCL)
  TARNEL_TK_FUNCTIONS(TARNEL_TK_FIND_TK)
#undef TARNEL_TK_FIND_TCL
#undef TARNEL_TK_FIND_TK
  tcl.keep();
  tk.keep();
  return table;
}

const TkLibrary& tk_library() {
  // An initialiser that throws leaves the static to be initialised at the next call.
  static const TkLibrary table = load_tk_library(TARNEL_TCL_SONAME, TARNEL_TK_SONAME);
  return table;
}

}  // namespace tarnel
