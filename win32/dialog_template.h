#pragma once
// A dialog template of res/ as the system's in-memory template
// (DLGTEMPLATE with its DLGITEMTEMPLATEs), ready for the dialog functions.
// Places and sizes stay dialog units of the template's font (DS_SETFONT):
// the dialog manager converts them itself.
#include <cstdint>
#include <vector>

#include "res/templates.h"

namespace win32 {

// The template in 16-bit words; the buffer's start is aligned for the
// dialog functions and each control starts on a 4-byte boundary inside it.
std::vector<uint16_t> BuildDialogTemplate(const res::DialogTemplate& dialog);

// The window style of a control of the template (class styles, state and tab stop).
uint32_t ControlStyle(const res::ControlTemplate& control);

}  // namespace win32
