#pragma once
// The main of the GUI tests that bring up wxWidgets in the test process:
// one private X server and one wxWidgets set-up for the whole process.
#include "x_session.h"

namespace guitest {

// The X server of this test process.
XServer& TestServer();

}  // namespace guitest
