// Host values of the window module trngui: a Tk main window and a label description.
#pragma once

#include <tcl.h>

#include <string>

#include "base/value.h"

namespace tarnel {

// The main window of its own Tk instance. The interpreter is never deleted: a window stays
// open until the user closes it, whatever still refers to it.
struct Window : HostValue {
  explicit Window(Tcl_Interp* interp) : interp(interp) {}
  Tcl_Interp* interp;
  long labels = 0;  // labels made in it so far, for fresh path names
};

// What newWidget records: the values of Tk label options; none leaves Tk's default.
struct WidgetDescription : HostValue {
  std::string widget = "label";
  Value anchor;
  Value bg;
  Value foreground;
  Value bd;
  Value font_family;  // with font_size, the "font" pair
  Value font_size = Value(0);
  Value padx = Value(1);
  Value pady = Value(1);
  Value height = Value(0);
  Value width = Value(0);
  Value text;
};

}  // namespace tarnel
