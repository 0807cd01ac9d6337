#pragma once
// Resource numbers that the Windows resource compiler reads as well as the
// C++ code: plain macros, since it knows no C++.

// Icon 128, the program's icon: the Windows programs embed it under this
// number (res/windows_program.rc) and the window loads it from there.
#define TRMX_PROGRAM_ICON 128
