// The Tcl and Tk functions of the window module, found in the shared libraries when the first
// window operation needs them: a run that opens no window never maps Tk, Tcl or X11, whose
// loading and relocation would otherwise dominate the start of every script.
#pragma once

// Last in every includer: Xlib, under Tk, defines macros such as Status and None.
#include <tk.h>

namespace tarnel {

#define TARNEL_TCL_FUNCTIONS(X) \
  X(Tcl_FindExecutable)         \
  X(Tcl_CreateInterp)           \
  X(Tcl_Init)                   \
  X(Tcl_DeleteInterp)           \
  X(Tcl_EvalObjv)               \
  X(Tcl_GetStringResult)        \
  X(Tcl_ResetResult)            \
  X(Tcl_GetEncoding)            \
  X(Tcl_ExternalToUtfDString)   \
  X(Tcl_UtfToExternalDString)   \
  X(Tcl_DStringFree)            \
  X(Tcl_NewObj)                 \
  X(Tcl_NewStringObj)           \
  X(Tcl_NewDoubleObj)           \
  X(Tcl_NewWideIntObj)          \
  X(Tcl_NewListObj)             \
  X(TclFreeObj)                 \
  X(Tcl_CreateTimerHandler)     \
  X(Tcl_DeleteTimerHandler)     \
  X(Tcl_DoOneEvent)

#define TARNEL_TK_FUNCTIONS(X) \
  X(Tk_Init)                   \
  X(Tk_GetNumMainWindows)

// Each field has the type and the name of the library function it points to.
struct TkLibrary {
#define TARNEL_TK_FIELD(name) decltype(&::name) name;
  TARNEL_TCL_FUNCTIONS(TARNEL_TK_FIELD)
  TARNEL_TK_FUNCTIONS(TARNEL_TK_FIELD)
#undef TARNEL_TK_FIELD

  // Tcl_DecrRefCount without its link-time reference to TclFreeObj.
  void release(Tcl_Obj* obj) const {
    if (obj->refCount-- <= 1) TclFreeObj(obj);
  }
};

// Opens the two libraries by these names and finds every function in its own library; what
// is missing is a HostFailure naming the library and the loader's reason.
TkLibrary load_tk_library(const char* tcl_name, const char* tk_name);

// The functions of the Tcl and Tk found when the build was configured, loaded at the first
// call; a failed load is tried again at the next.
const TkLibrary& tk_library();

}  // namespace tarnel
