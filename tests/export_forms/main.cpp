#include <stdlib.h>

#include "support/WindowTestMain.h"

// Under an X server (xvfb-run) with ORVEL_TEST_X11=1 the cases run on xcb, so a real Escape
// key reaches the run; otherwise those cases skip.
int main(int argc, char** argv) {
  const bool x11 = ::getenv("ORVEL_TEST_X11") && ::getenv("DISPLAY");
  return RunWindowTests(argc, argv, "export-forms", x11 ? "xcb" : nullptr);
}
